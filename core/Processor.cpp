#include "core/Processor.h"

#include "core/EngineFactory.h"
#include "core/ParameterLayout.h"
#include "core/StateFormat.h"
#include "editor/Editor.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

std::vector<float> resampleImpulseResponse (const std::vector<float>& source, double fromRate, double toRate)
{
    const auto length = static_cast<double> (source.size());
    // The count is cut to the tap limit, and is at least 1 so a tiny response never becomes empty:
    // one sample going from 96 kHz to 48 kHz gives 0.5, truncated to 0, raised to 1.
    auto count = static_cast<long long> (length * toRate / fromRate);
    count = std::clamp (count, 1LL, static_cast<long long> (kMaxImpulseLength));

    std::vector<float> out (static_cast<size_t> (count));
    const auto last = static_cast<double> (source.size() - 1);
    for (long long i = 0; i < count; ++i)
    {
        const double pos = static_cast<double> (i) * fromRate / toRate;
        // Both neighbours stop at the last sample, so the tail holds its value. With 100 samples
        // at doubled rate, output 3 reads position 1.5, halfway between samples 1 and 2, while
        // output 199 reads 99.5 and uses sample 99 twice.
        const double a = std::min (last, std::floor (pos));
        const double b = std::min (last, a + 1.0);
        const auto t = static_cast<float> (pos - std::floor (pos));
        const float sa = source[static_cast<size_t> (a)];
        const float sb = source[static_cast<size_t> (b)];
        out[static_cast<size_t> (i)] = t * (sb - sa) + sa;
    }
    return out;
}

juce::AudioProcessor::BusesProperties Processor::busesFor (int productId)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    if (familyOf (productId) != ProductFamily::Instrument)
        return juce::AudioProcessor::BusesProperties().withInput ("Input", stereo, true).withOutput ("Output", stereo, true);
    return juce::AudioProcessor::BusesProperties().withOutput ("Output", stereo, true);
}

namespace
{
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// max(peak, larger of |left[j]| and |right[j]|) over the run, with the meters' rule for a NaN:
// one on the left hides its frame, one on the right leaves the left sample to count. Four
// frames at a time where SSE2 is there: the lanes keep that rule (MAXPS returns its second
// operand when either is a NaN), and a maximum does not care in which order it is taken.
float runPeak (const float* left, const float* right, int count, float peak) noexcept
{
    int j = 0;
#if defined(__SSE2__) || defined(_M_X64)
    if (count >= 8)
    {
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 lanes = _mm_set1_ps (peak);
        for (; j + 4 <= count; j += 4)
        {
            const __m128 ax = _mm_and_ps (_mm_loadu_ps (left + j), magnitude);
            const __m128 ay = _mm_and_ps (_mm_loadu_ps (right + j), magnitude);
            lanes = _mm_max_ps (_mm_max_ps (ay, ax), lanes);
        }
        alignas (16) float each[4];
        _mm_store_ps (each, lanes);
        for (const float v : each)
            peak = peak < v ? v : peak;
    }
#endif
    for (; j < count; ++j)
    {
        const float ax = std::abs (left[j]), ay = std::abs (right[j]);
        const float frame = ax < ay ? ay : ax;
        peak = peak < frame ? frame : peak;
    }
    return peak;
}
} // namespace

Processor::Processor (int id)
    : juce::AudioProcessor (busesFor (id)),
      engine (createEngine (id)),
      analyserFifo (kAnalyserSize),
      productId (id),
      descriptor (makeDescriptor (id)),
      parameters (*this, nullptr, vornstate::kStateTag, createParameterLayout (id))
{
    // The value pointers are looked up once so the audio thread needs no search by ID. Slot k
    // matches descriptor.params[k], which is also the order the engine receives.
    for (int k = 0; k < descriptor.paramCount; ++k)
        parameterValues[static_cast<size_t> (k)] = parameters.getRawParameterValue (descriptor.params[k].id);
    bypassValue = parameters.getRawParameterValue ("bypass");
}

Processor::~Processor() = default;

const juce::String Processor::getName() const
{
    return juce::String ("Vorn ") + descriptor.name;
}

void Processor::prepareToPlay (double sampleRate, int)
{
    hostSampleRate = sampleRate;
    publishedSampleRate.exchange (sampleRate);

    int latency = 0;
    if (engine != nullptr)
    {
        engine->prepare (sampleRate);
        // The stored response keeps its own rate and is converted from that on each prepare, so
        // repeated rate changes do not pile up interpolation losses.
        if (hasCabinetImpulseResponse (productId) && ! impulseResponse.empty())
            engine->setImpulseResponse (resampleImpulseResponse (impulseResponse, irSampleRate, hostSampleRate));
        latency = engine->latencySamples();
    }
    setLatencySamples (latency);

    // One slot more than the latency, because processFrames writes a frame before it reads the
    // oldest one; the minimum of 1 keeps the ring usable at zero latency.
    const auto ringLength = static_cast<size_t> (std::max (1, latency + 1));
    dryLeft.assign (ringLength, 0.0f);
    dryRight.assign (ringLength, 0.0f);
    dryIndex = 0;

    // Smoothing starts at the current values, so playback does not open with a glide from old
    // ones.
    for (int k = 0; k < descriptor.paramCount; ++k)
        smoothedParameters[static_cast<size_t> (k)] = parameterValues[static_cast<size_t> (k)]->load();

    // One-pole smoothing with a 15 ms time constant: at 48 kHz that is 720 frames, a coefficient
    // of about 0.00139, and about 63 percent of a jump covered after those 720 frames.
    smoothingCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.015)));
    bypassGain = bypassValue->load() > 0.5f ? 0.0f : 1.0f;

    // Key tables, pedal and engine notes are reset together; a flag left over here would no longer
    // match what the engine is playing.
    heldNotes.fill (false);
    sustainedNotes.fill (false);
    sustainPedal = false;

    if (engine != nullptr)
        engine->allNotesOff();
    keyboardState.reset();
    keyboardBridge.discardPressed();
}

void Processor::releaseResources()
{
    if (engine != nullptr)
        engine->allNotesOff();
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processFrames (buffer, midi, false);
}

// Host bypass runs the same frame loop, so the engine keeps running, the dry path stays delayed
// and the switch fades instead of clicking.
void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processFrames (buffer, midi, true);
}

// Every call sits behind the instrument flag in processFrames, which includes a non-null engine,
// so the engine is used unchecked. Two-byte messages such as program change are dropped by the
// size test, and the channel is ignored, so all channels share one set of keys.
void Processor::handleMidiEvent (const juce::uint8* data, int size, bool fromHost) noexcept
{
    // Read from the raw bytes: building a framework message object per event would allocate
    // for a long system-exclusive message on the audio thread.
    if (size < 3 || (data[0] & 0x80) == 0 || data[0] >= 0xf0)
        return;

    // A data byte with its top bit set is no MIDI; taken as a note it would index past the 128
    // keys of the note tables.
    if ((data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
        return;

    const int type = data[0] & 0xf0;
    const int first = data[1];
    const int second = data[2];
    const auto key = static_cast<size_t> (first);

    // A note-on with velocity 0 is a note-off in MIDI and falls through to the next branch.
    if (type == 0x90 && second > 0)
    {
        heldNotes[key] = true;
        // A key struck again under the pedal is held by the finger once more, so lifting the pedal
        // must not end it.
        sustainedNotes[key] = false;
        engine->noteOn (first, static_cast<float> (second) / 127.0f);
    }
    else if (type == 0x80 || type == 0x90)
    {
        heldNotes[key] = false;
        // While the pedal is down the key is only marked; the engine hears of the release when the
        // pedal lifts.
        if (sustainPedal)
            sustainedNotes[key] = true;
        else
            engine->noteOff (first);
    }
    else if (type == 0xb0 && (first == 123 || first == 120))
    {
        engine->allNotesOff();
        heldNotes.fill (false);
        sustainedNotes.fill (false);
        sustainPedal = false;
    }
    else if (type == 0xe0)
    {
        // The two 7-bit halves form a 14-bit value, low half first. Bytes 0 and 64 give 8192,
        // hence no bend; the extremes give -2 and just under +2.
        engine->setPitchBend (static_cast<float> ((first | (second << 7)) - 8192) / 8192.0f * 2.0f);
    }
    else if (type == 0xb0 && first == 64)
    {
        sustainPedal = second > 63;
        if (! sustainPedal)
            for (int note = 0; note < 128; ++note)
                if (sustainedNotes[static_cast<size_t> (note)] && ! heldNotes[static_cast<size_t> (note)])
                {
                    engine->noteOff (note);
                    sustainedNotes[static_cast<size_t> (note)] = false;
                }
    }

    // The host's notes (and its all-notes-off) show on the editor's keyboard.
    const bool keyboardEvent = type == 0x90 || type == 0x80 || (type == 0xb0 && (first == 123 || first == 120));
    if (fromHost && keyboardEvent)
        keyboardBridge.played (data, size);
}

void Processor::processFrames (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassedByHost) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0)
        return;

    const bool instrument = isInstrument() && engine != nullptr;
    if (isInstrument())
        buffer.clear();

    // Keys pressed on the editor's keyboard since the last block start with this block.
    if (instrument)
        for (KeyboardBridge::Event event; keyboardBridge.nextPressed (event);)
            handleMidiEvent (event.bytes.data(), static_cast<int> (event.bytes.size()), false);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    const bool bypassed = bypassedByHost || bypassValue->load() > 0.5f;
    const float bypassTarget = bypassed ? 0.0f : 1.0f;

    std::array<float, kMaxParameters> targets {};
    for (int k = 0; k < descriptor.paramCount; ++k)
        targets[static_cast<size_t> (k)] = parameterValues[static_cast<size_t> (k)]->load();

    const int latency = engine != nullptr ? engine->latencySamples() : 0;
    const bool analyse = hasSpectrumView (productId);
    BlockPeaks peaks;

    auto midiEvent = midi.cbegin();
    const auto midiEnd = midi.cend();

    // Frame by frame while a parameter glides; once a step of the smoothers changes nothing they
    // stay put for the rest of the block, and the frames up to the next MIDI event go to the
    // engine as one run. Either way every frame sees the same values, in the same order.
    bool smoothing = true;
    for (int i = 0; i < numSamples;)
    {
        if (instrument)
            for (; midiEvent != midiEnd && (*midiEvent).samplePosition <= i; ++midiEvent)
                handleMidiEvent ((*midiEvent).data, (*midiEvent).numBytes, true);

        if (smoothing)
            smoothing = stepSmoothers (targets.data());

        int end = smoothing ? i + 1 : numSamples;
        if (instrument && midiEvent != midiEnd)
            end = std::min (end, std::max (i + 1, (*midiEvent).samplePosition));
        end = std::min (end, i + kRunLength);

        processRun (left, right, i, end - i, bypassTarget, latency, analyse, peaks);
        i = end;
    }

    // Events placed at or beyond the block's end take effect after its last frame rather than
    // never: a lost note-off would hold its voice for good.
    if (instrument)
        for (; midiEvent != midiEnd; ++midiEvent)
            handleMidiEvent ((*midiEvent).data, (*midiEvent).numBytes, true);

    inputPeak.exchange (peaks.in);
    outputPeak.exchange (peaks.out);
    reductionMeter.exchange (engine != nullptr ? engine->gainReduction() : 0.0f);
    for (int b = 0; b < 4; ++b)
        bandMeters[static_cast<size_t> (b)].exchange (engine != nullptr ? engine->bandMeter (b) : 0.0f);

    midi.clear();
}

bool Processor::stepSmoothers (const float* targets) noexcept
{
    bool moved = false;
    for (int k = 0; k < descriptor.paramCount; ++k)
    {
        auto& smoothed = smoothedParameters[static_cast<size_t> (k)];
        const float next = smoothed + (targets[k] - smoothed) * smoothingCoefficient;
        moved = moved || ! (next == smoothed);
        smoothed = next;
    }
    return moved;
}

void Processor::processRun (float* left, float* right, int start, int count, float bypassTarget, int latency,
                            bool analyse, BlockPeaks& peaks) noexcept
{
    float* const l = left + start;
    float* const r = right != nullptr ? right + start : runMonoRight.data();
    const size_t ringLength = dryLeft.size();
    float inPeak = peaks.in, outPeak = peaks.out;

    // The dry path: the run's frames as they came (a mono layout feeds its one channel to both
    // engine inputs), and with latency each frame into the ring and its delayed pair out instead.
    // Without latency the ring (one frame long) is never read, so it is left alone.
    if (right == nullptr)
        std::copy (l, l + count, r);
    std::copy (l, l + count, runDryLeft.data());
    std::copy (r, r + count, runDryRight.data());
    inPeak = runPeak (l, r, count, inPeak);
    if (latency != 0 && ringLength != 0)
        for (int j = 0; j < count; ++j)
        {
            dryLeft[dryIndex] = l[j];
            dryRight[dryIndex] = r[j];
            const size_t next = dryIndex + 1 == ringLength ? 0 : dryIndex + 1;
            runDryLeft[static_cast<size_t> (j)] = dryLeft[next];
            runDryRight[static_cast<size_t> (j)] = dryRight[next];
            dryIndex = next;
        }

    if (engine != nullptr)
        engine->processRun (l, r, count, smoothedParameters.data());

    // The crossfade with the dry pair, and the guard against what is not a finite number. The
    // right channel of a mono layout is worked out too (into the scratch channel), for the peak
    // and the analyser. Once the bypass gain has settled its step is a no-op, so the frames no
    // longer wait on each other.
    const auto crossfaded = [] (float dry, float wet, float gain)
    {
        const float out = dry + (wet - dry) * gain;
        return std::abs (out) <= kLargestFloat ? out : 0.0f;
    };
    float gain = bypassGain;
    const bool gliding = ! (gain + (bypassTarget - gain) * smoothingCoefficient == gain);
    for (int j = 0; j < count; ++j)
    {
        if (gliding)
            gain += (bypassTarget - gain) * smoothingCoefficient;
        l[j] = crossfaded (runDryLeft[static_cast<size_t> (j)], l[j], gain);
        r[j] = crossfaded (runDryRight[static_cast<size_t> (j)], r[j], gain);
    }
    bypassGain = gain;
    // The crossfade leaves no NaN, so the input meter's rule is the plain maximum here.
    outPeak = runPeak (l, r, count, outPeak);

    if (analyse)
        for (int j = 0; j < count; ++j)
        {
            const auto written = analyserWriteCount.load (std::memory_order_relaxed);
            if (written - analyserReadCount.load (std::memory_order_acquire) <= kAnalyserSize - 1)
            {
                analyserFifo[written & (kAnalyserSize - 1)] = { l[j], r[j] };
                analyserWriteCount.store (written + 1, std::memory_order_release);
            }
        }

    // Every eighth left output sample, counted across blocks.
    for (int j = 7 - static_cast<int> (waveformCounter % 8); j < count; j += 8)
    {
        const auto index = waveformIndex.load (std::memory_order_relaxed);
        waveform[index & 255u].store (l[j], std::memory_order_relaxed);
        waveformIndex.store ((index + 1) & 255u, std::memory_order_relaxed);
    }
    waveformCounter += static_cast<juce::uint32> (count);

    peaks.in = inPeak;
    peaks.out = outPeak;
}

double Processor::getTailLengthSeconds() const
{
    // The ID range is tested before the family, so it overrides the 10 and 0 second defaults.
    if (productId >= 31 && productId <= 40)
        return 30.0;
    return isInstrument() ? 10.0 : 0.0;
}

bool Processor::acceptsMidi() const
{
    return isInstrument();
}

juce::AudioProcessorParameter* Processor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    if (isInstrument())
        return true;
    // Effects need equal input and output layouts, so mono to stereo is refused.
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    // Effects never pass MIDI to handleMidiEvent, so only instruments have played notes to show.
    if (isInstrument())
        keyboardBridge.startShowingPlayedNotes();
    return new Editor (*this);
}
