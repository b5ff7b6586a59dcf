#include "engines/instrument/InstrumentEngine.h"

#include <algorithm>
#include <limits>

namespace vornsuite
{

namespace
{
constexpr double defaultSampleRate = 48000.0;
constexpr double lowestSampleRate = 8000.0;
constexpr float endOfRelease = 1.0e-5f;

// The drum kit's sound for keys 35 to 59; -1 keys are not played.
constexpr int drumMap[] = { 0, 0, 1, 1, 4, 1, 5, 2, 5, 2, 5, 3, 5,
                            5, 6, 5, 6, 6, 6, -1, 6, 7, 6, -1, 6 };
constexpr int openHiHat = 3;

int drumTypeFor (int note) noexcept
{
    return note < 35 || note > 59 ? -1 : drumMap[note - 35];
}

// Position of the glide time and of the LFO rate in the product's parameters (-1: none).
int glideIndex (int productId) noexcept
{
    return productId == 56 ? 11 : (productId == 62 ? 8 : -1);
}

int lfoRateIndex (int productId) noexcept
{
    switch (productId)
    {
        case 55: return 12;
        case 58: return 10;
        case 59: return 8;
        case 60: return 18;
        default: return -1;
    }
}
} // namespace

InstrumentEngine::InstrumentEngine (int productIdToUse)
    : productId (productIdToUse),
      descriptor (makeInstrumentDescriptor (productIdToUse)),
      intake (descriptor)
{
    // Neither depends on the rate, so prepare() leaves them alone.
    for (std::size_t i = 0; i < noteFrequencies.size(); ++i)
        noteFrequencies[i] = 440.0 * std::pow (2.0, (static_cast<double> (i) - 12.0 - 69.0) / 12.0);
    if (productId == 58)
    {
        wavetables.assign (static_cast<std::size_t> (9 * wavetableLevels * wavetableStride), 0.0f);
        buildWavetables();
    }
}

void InstrumentEngine::prepare (double newSampleRate)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate >= lowestSampleRate
                     ? newSampleRate
                     : defaultSampleRate;
    sampleTime = 1.0 / sampleRate;

    for (auto& v : voices)
        freeVoice (v);

    noteStamps = {};
    noteVelocities = {};
    pitchBendSemitones = 0.0;
    bendRatio = 1.0;
    lfoPhase = 0.0;
    noteCounter = 0;
    postFilterState = {};
    noiseState = 6464791u;

    outputGain = attackStep = decayCoefficient = releaseFactor = {};
    detuneCents = -1.0f;
    glideTime = -1.0f;
    decaySlots = {};
    filterInputsChanged = true;
    kit = {};
    wavetableCutoff = {};
    wheelPhases = {};
    wheelValues = {};
    framesSinceAnchor = 0;
    wheelsAnchored = false;
    drawbarGains = {};
    prepared = true;
}

//==================================================================================================
// Notes

void InstrumentEngine::setPitchBend (float semitones) noexcept
{
    const double bend = std::isfinite (semitones)
                            ? std::clamp (static_cast<double> (semitones), -48.0, 48.0)
                            : 0.0;
    pitchBendSemitones = bend;
    bendRatio = std::exp2 (bend / 12.0);
}

void InstrumentEngine::startVoice (Voice& v, int note, float velocity, int drumType) noexcept
{
    freeVoice (v);
    v.note = note;
    v.gate = true;
    v.stage = 1;
    v.velocity = velocity;
    v.pitch = note;
    v.drumType = drumType;
    v.age = ++noteCounter;
}

int InstrumentEngine::polyphonicVoiceFor (int note) const noexcept
{
    for (int i = 0; i < voiceCount; ++i)
        if (voices[static_cast<std::size_t> (i)].note == note)
            return i;

    for (int i = 0; i < voiceCount; ++i)
        if (voices[static_cast<std::size_t> (i)].note < 0)
            return i;

    // Every voice busy: steal a released voice before a held one, the oldest of them first; on
    // equal age the lower index.
    int chosen = 0;
    for (int i = 1; i < voiceCount; ++i)
    {
        const auto& candidate = voices[static_cast<std::size_t> (i)];
        const auto& best = voices[static_cast<std::size_t> (chosen)];
        if (candidate.gate != best.gate ? ! candidate.gate : candidate.age < best.age)
            chosen = i;
    }
    return chosen;
}

void InstrumentEngine::noteOn (int note, float velocity) noexcept
{
    if (note < 0 || note > 127 || ! std::isfinite (velocity))
        return;

    if (velocity <= 0.0f)
        return noteOff (note);

    velocity = std::min (velocity, 1.0f);
    const auto key = static_cast<std::size_t> (note);

    if (isMonophonic (productId))
    {
        noteStamps[key] = ++noteCounter;
        noteVelocities[key] = velocity;

        // Legato: while a key is still down the voice changes its note and glides there; only a
        // voice that is free or releasing starts over.
        auto& v = voices[0];
        if (v.note >= 0 && v.gate)
        {
            v.note = note;
            v.age = noteCounter;
        }
        else
        {
            startVoice (v, note, velocity, 0);
        }
        v.velocity = velocity;
        return;
    }

    int drumType = 0;
    if (productId == 61)
    {
        drumType = drumTypeFor (note);
        if (drumType < 0)
            return;

        // The closed and pedal hi-hats cut an open hi-hat short, at once.
        if (note == 42 || note == 44)
            for (auto& v : voices)
                if (v.note >= 0 && v.drumType == openHiHat)
                    freeVoice (v);
    }

    auto& chosen = voices[static_cast<std::size_t> (polyphonicVoiceFor (note))];
    startVoice (chosen, note, velocity, drumType);
}

void InstrumentEngine::noteOff (int note) noexcept
{
    if (note < 0 || note > 127 || productId == 61)
        return;   // drum voices end by themselves

    if (isMonophonic (productId))
    {
        noteStamps[static_cast<std::size_t> (note)] = 0;
        auto& v = voices[0];
        if (v.note != note)
            return;

        // The most recently pressed key still down takes over without a new attack.
        std::size_t latest = 0;
        for (std::size_t k = 1; k < noteStamps.size(); ++k)
            if (noteStamps[k] > noteStamps[latest])
                latest = k;

        if (noteStamps[latest] != 0)
        {
            v.note = static_cast<int> (latest);
            v.velocity = noteVelocities[latest];
        }
        else
        {
            v.gate = false;
            v.stage = 4;
        }
        return;
    }

    for (auto& v : voices)
    {
        if (v.note == note)
        {
            v.gate = false;
            v.stage = 4;
        }
    }
}

void InstrumentEngine::allNotesOff() noexcept
{
    for (auto& v : voices)
        freeVoice (v);

    noteStamps = {};
    noteVelocities = {};
    noteCounter = 0;
    postFilterState = {};
}

//==================================================================================================
// Frame

namespace
{
// tan(x) for 0 <= x < pi/2 as the rational form x + x^3 P(x^2) / Q(x^2) on [0, pi/4] and the
// cotangent of pi/2 - x above, within two units in the last place of double. The subtractive
// voices need one per voice and frame while their envelope moves, where the library call was a
// sixth of their cost.
double tangent (double x) noexcept
{
    const auto rational = [] (double t)
    {
        const double z = t * t;
        const double p = (-1.30936939181383777646e4 * z + 1.15351664838587416140e6) * z
                         - 1.79565251976484877988e7;
        const double q = (((z + 1.36812963470692954678e4) * z - 1.32089234440210967447e6) * z
                          + 2.50083801823357915839e7) * z - 5.38695755929454629881e7;
        return t + t * (z * p / q);
    };

    constexpr double quarterPi = 0.78539816339744830962;
    return x <= quarterPi ? rational (x) : 1.0 / rational (2.0 * quarterPi - x);
}
} // namespace

float InstrumentEngine::lowpassCoefficient (double cutoffHz) const noexcept
{
    const double fc = std::min (std::max (cutoffHz, 10.0), 0.42 * sampleRate);
    return static_cast<float> (tangent (3.14159265358979323846 * fc / sampleRate));
}

void InstrumentEngine::setDecay (int slot, float tau) noexcept
{
    auto& s = decaySlots[static_cast<std::size_t> (slot)];
    s.changed = s.tau != tau;
    if (s.changed)
    {
        s.tau = tau;
        s.factor = std::exp (-sampleTime / static_cast<double> (tau));
    }
}

double InstrumentEngine::glideCoefficient (float glideSeconds) noexcept
{
    if (glideSeconds != glideTime)
    {
        glideTime = glideSeconds;
        glideStep = 1.0 - std::exp (-1.0 / (static_cast<double> (glideSeconds) * sampleRate));
    }
    return glideStep;
}

InstrumentEngine::EnvelopeRates InstrumentEngine::envelopeRates (const float* p) noexcept
{
    // The per-frame steps of the envelope laws, redone only when their time changes.
    const auto steps = [this] (float seconds) { return sampleRate * double (seconds); };
    EnvelopeRates rates;
    rates.attackStep = cached (attackStep, p[1], [&steps] (float a)
                               { return static_cast<float> (1.0 / steps (a)); });
    rates.decayCoefficient = cached (decayCoefficient, p[2], [&steps] (float d)
                                     { return float (1.0 - std::exp (-6.0 / steps (d))); });
    rates.releaseFactor = cached (releaseFactor, p[4], [&steps] (float r)
                                  { return static_cast<float> (std::exp (-9.0 / steps (r))); });
    rates.sustain = p[3];
    return rates;
}

inline bool InstrumentEngine::advanceEnvelope (Voice& v, const EnvelopeRates& rates) noexcept
{
    switch (v.stage)
    {
        case 1:
            v.level += rates.attackStep;
            if (v.level >= 1.0f)
            {
                v.level = 1.0f;
                v.stage = 2;
            }
            break;

        case 2:
        {
            const float next = v.level + (rates.sustain - v.level) * rates.decayCoefficient;
            // In single precision the step stops moving the level once it is below half a unit
            // in the last place: with a long decay that happens well before 1e-5 from the
            // sustain level (8e-5 from 0.7 with 0.35 s at 48 kHz), and the voice would decay
            // towards it for good. A step that changes nothing has arrived as well.
            if (std::abs (next - rates.sustain) < endOfRelease || next == v.level)
            {
                v.level = rates.sustain;
                v.stage = 3;
            }
            else
            {
                v.level = next;
            }
            break;
        }

        case 3:
            v.level = rates.sustain;
            break;

        case 4:
            v.level *= rates.releaseFactor;
            if (v.level < endOfRelease)
            {
                freeVoice (v);
                return false;
            }
            break;

        default:
            break;
    }

    return true;
}

void InstrumentEngine::beginFrame (const float* p) noexcept
{
    // The subtractive voices' filters: cutoff, resonance and the envelope's reach (and the key
    // tracking of 55) decide the coefficients, which the voices keep while these and their
    // level hold still.
    const auto filterFrame = [this, p] (float tracking)
    {
        const std::array<float, 3> inputs { p[8], p[10], tracking };
        filterInputsChanged = filterInputsChanged || inputs != filterInputs;
        filterInputs = inputs;
        filterDamping = 2.0f - 1.85f * p[9];
    };

    switch (productId)
    {
        case 55:
        {
            const double lfo = std::sin (2.0 * 3.14159265358979323846 * lfoPhase);
            vibratoRatio = std::exp2 (lfo * p[13] / 12.0);
            if (p[6] != detuneCents)
            {
                detuneCents = p[6];
                detuneRatio = std::exp2 (static_cast<double> (p[6]) / 2400.0);
                detuneBelow = 1.0 / detuneRatio;
            }
            filterFrame (p[11]);
            break;
        }

        case 56:
            filterFrame (0.0f);
            break;

        case 57:
            setDecay (0, p[14]);
            break;

        case 60:
            setDecay (0, p[16]);
            advanceWheels();
            break;

        case 62:
            setDecay (0, p[7]);
            setDecay (1, 0.004f);
            break;

        case 59:
        {
            setDecay (0, p[2]);
            setDecay (1, p[2] / 1.8f);
            setDecay (2, 1.0f / 6.0f);
            const double swing = 0.5 * std::sin (2.0 * 3.14159265358979323846 * lfoPhase) + 0.5;
            tremoloGain = 1.0f - static_cast<float> (swing) * p[9];
            break;
        }

        default:
            break;
    }
}

void InstrumentEngine::process (float& left, float& right, const float* parameters) noexcept
{
    processFrame (left, right, parameters);
}

void InstrumentEngine::processRun (float* left, float* right, int frames, const float* parameters) noexcept
{
    for (int i = 0; i < frames; ++i)
        processFrame (left[i], right[i], parameters);
}

inline __attribute__ ((always_inline)) void InstrumentEngine::processFrame (float& left, float& right,
    const float* parameters) noexcept
{
    left = 0.0f;
    right = 0.0f;

    if (! prepared || descriptor.paramCount == 0)
        return;

    const float* p = intake.take (parameters);

    if (const int rate = lfoRateIndex (productId); rate >= 0)
    {
        lfoPhase += p[rate] / sampleRate;
        lfoPhase -= std::floor (lfoPhase);
    }

    beginFrame (p);

    // Pitch and envelope of every sounding voice first, then the product's algorithm over all
    // of them, then the pan law, in voice order.
    const int glideAt = glideIndex (productId);
    const double highestFrequency = 0.44 * sampleRate;
    const EnvelopeRates rates = envelopeRates (p);
    active.count = 0;

    for (auto& v : voices)
    {
        if (v.note < 0)
            continue;

        double f = 0.0;
        if (glideAt >= 0)
        {
            const float glideSeconds = p[glideAt];
            if (glideSeconds > 0.0f)
                v.pitch += (v.note - v.pitch) * glideCoefficient (glideSeconds);
            else
                v.pitch = v.note;
            f = 440.0 * std::exp2 ((v.pitch + pitchBendSemitones - 69.0) / 12.0);
        }
        else
        {
            v.pitch = v.note;
            f = noteFrequencies[static_cast<std::size_t> (v.note + 12)] * bendRatio;
        }

        // The drum kit's voices carry their own envelopes and end by themselves: the frame's
        // envelope stays at 1 for them.
        if (productId == 61)
            v.level = 1.0f;
        else if (! advanceEnvelope (v, rates))
            continue;

        const auto k = static_cast<std::size_t> (active.count++);
        active.voice[k] = &v;
        active.frequency[k] = std::min (f, highestFrequency);
    }

    switch (productId)
    {
        case 55: renderClassicThrone (p); break;
        case 56: renderSoloLine (p); break;
        case 57: renderPhaseBrass (p); break;
        case 58: renderSpectralVista (p); break;
        case 59: renderTinePlush (p); break;
        case 60: renderDrawbarManor (p); break;
        case 61: renderKitCurrent (p); break;
        case 62: renderFloorDrop (p); break;
        default:
            active.sample.fill (0.0f);
            active.pan.fill (0.0f);
            break;
    }

    float sumLeft = 0.0f, sumRight = 0.0f;
    // Voices given the same pan share its gains: the organ pans every voice alike, every frame.
    float sharedPan = std::numeric_limits<float>::quiet_NaN(), sharedLeft = 0.0f, sharedRight = 0.0f;
    for (std::size_t k = 0; k < static_cast<std::size_t> (active.count); ++k)
    {
        Voice& v = *active.voice[k];
        const float sample = active.sample[k] * v.level * v.velocity;
        const double time = v.time;
        v.time += sampleTime;

        if (const float pan = active.pan[k]; pan != v.pan)
        {
            if (pan != sharedPan)
            {
                sharedPan = pan;
                sharedLeft = panLeftGain (pan);
                sharedRight = panRightGain (pan);
            }
            v.pan = pan;
            v.panLeft = sharedLeft;
            v.panRight = sharedRight;
        }
        sumLeft += v.panLeft * sample;
        sumRight += v.panRight * sample;

        // A drum sound ends after the frame whose time passed its length.
        if (productId == 61 && time > kit.end)
            freeVoice (v);
    }

    filterInputsChanged = false;

    if (productId == 57 || productId == 62)
    {
        // A fixed gentle lowpass on the sum, the same coefficient at every rate.
        sumLeft = flushedOnePole (postFilterState[0], sumLeft, 0.89585245f);
        sumRight = flushedOnePole (postFilterState[1], sumRight, 0.89585245f);
    }

    const float gain = cachedGain (outputGain, p[0]) * (isMonophonic (productId) ? 0.8f : 0.35f);
    left = sumLeft * gain;
    right = sumRight * gain;
}

} // namespace vornsuite
