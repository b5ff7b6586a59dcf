#include "app/RenderCommands.h"

#include "app/CatalogCommands.h"
#include "core/EngineFactory.h"
#include "core/Processor.h"
#include "core/StateFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace vorntool
{
namespace
{

struct Setting
{
    juce::String id;
    float value;
};

struct RenderOptions
{
    int productId = 0;
    juce::Array<Setting> settings;
    bool bypass = false;
    int blockSize = 512;
    double tailSeconds = 0.0;
    double benchSeconds = 20.0;
    bool compensate = false;
    juce::String presetPath, impulsePath;
    juce::StringArray positional;
};

// Which options a command takes besides --product.
enum class OptionSet
{
    render,
    bench,
    presetSave
};

// Whole-string numeric parse: "3x" or "" are errors rather than 3 or 0.
bool parseFloat (const juce::String& text, double& value)
{
    const auto s = text.trim().toStdString();
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite (value);
}

RenderOptions parseRenderOptions (const juce::ArgumentList& args, const juce::String& command, OptionSet set,
                                  int firstArgument = 1)
{
    const bool allowFiles = set == OptionSet::render;
    const bool allowSettings = set != OptionSet::bench;
    RenderOptions o;
    bool haveProduct = false;
    for (int i = firstArgument; i < args.size(); ++i)
    {
        const auto text = args[i].text;
        juce::String value;
        const auto option = [&] (const char* name) { return optionWithValue (args, i, name, command, value); };

        if (option ("--product"))
        {
            o.productId = parseProductId (value);
            haveProduct = true;
        }
        else if (allowSettings && option ("--set"))
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto number = value.fromFirstOccurrenceOf ("=", false, false);
            double v = 0.0;
            if (! value.containsChar ('=') || id.isEmpty() || ! parseFloat (number, v))
                usageError (command, "--set takes id=value with a number, got '" + value + "'");
            o.settings.add ({ id, static_cast<float> (v) });
        }
        else if (allowFiles && option ("--block"))
        {
            double v = 0.0;
            if (! parseFloat (value, v) || v < 1.0 || v > 65536.0 || v != std::floor (v))
                usageError (command, "--block takes a whole number of samples from 1 to 65536, got '" + value + "'");
            o.blockSize = static_cast<int> (v);
        }
        else if (allowFiles && option ("--tail"))
        {
            double v = 0.0;
            if (! parseFloat (value, v) || v < 0.0 || v > 3600.0)
                usageError (command, "--tail takes seconds from 0 to 3600, got '" + value + "'");
            o.tailSeconds = v;
        }
        else if (set == OptionSet::bench && option ("--seconds"))
        {
            double v = 0.0;
            if (! parseFloat (value, v) || v <= 0.0 || v > 3600.0)
                usageError (command, "--seconds takes a duration from 0 to 3600, got '" + value + "'");
            o.benchSeconds = v;
        }
        else if (allowFiles && option ("--preset"))
            o.presetPath = value;
        else if (allowFiles && option ("--ir"))
            o.impulsePath = value;
        else if (text == "--bypass" && allowFiles)
            o.bypass = true;
        else if (text == "--compensate" && allowFiles)
            o.compensate = true;
        else if (args[i].isOption())
            usageError (command, "unknown option '" + text + "' (see vorn " + command + " --help)");
        else
            o.positional.add (text);
    }

    if (! haveProduct)
        usageError (command, "missing --product ID");
    if (set != OptionSet::presetSave && ! engineAvailable (o.productId))
        usageError (command, "product " + juce::String (o.productId) + " (" + makeDescriptor (o.productId).name
                                 + ") has no DSP engine in this build yet");
    return o;
}

void applySettings (Processor& processor, const juce::Array<Setting>& settings, bool bypass,
                    const juce::String& command)
{
    const auto& d = processor.getDescriptor();
    for (const auto& s : settings)
    {
        int index = -1;
        for (int k = 0; k < d.paramCount; ++k)
            if (s.id == d.params[k].id)
                index = k;
        if (index < 0)
            usageError (command, "product " + juce::String (processor.getProductId()) + " has no parameter '" + s.id + "'");
        const auto& spec = d.params[index];
        if (s.value < spec.minimum || s.value > spec.maximum)
            usageError (command, s.id + " must lie within " + juce::String (spec.minimum) + " to "
                                     + juce::String (spec.maximum) + ", got " + juce::String (s.value));
        auto* param = processor.getParameterState().getParameter (s.id);
        param->setValueNotifyingHost (param->convertTo0to1 (s.value));
    }
    if (bypass)
        processor.getParameterState().getParameter ("bypass")->setValueNotifyingHost (1.0f);
}

juce::String decibels (float gain)
{
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : "-inf dBFS";
}

// The bus layout for a buffer of `channels`, then prepareToPlay, as a host does before it plays.
void prepareFor (Processor& processor, int channels, double sampleRate, int blockSize)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setChannelLayoutOfBus (true, 0, set);
    processor.setChannelLayoutOfBus (false, 0, set);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

bool writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, int start, int count, double sampleRate)
{
    juce::TemporaryFile temp (target);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, static_cast<unsigned> (audio.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns the stream now
        if (! writer->writeFromAudioSampleBuffer (audio, start, count))
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace

juce::AudioBuffer<float> sungTone (int length, double sampleRate)
{
    juce::AudioBuffer<float> tone (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double f = 220.0 * std::pow (2.0, std::floor (std::fmod (t * 2.0, 8.0)) / 12.0);
        float v = 0.0f;
        for (int h = 1; h <= 6; ++h)
            v += static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * f * h * t) / h);
        tone.setSample (0, i, 0.2f * v);
        tone.setSample (1, i, 0.2f * v);
    }
    return tone;
}

RenderResult renderBuffer (Processor& processor, juce::AudioBuffer<float>& audio, double sampleRate,
                           int blockSize, bool showProgress)
{
    const int channels = audio.getNumChannels();
    prepareFor (processor, channels, sampleRate, blockSize);

    RenderResult result;
    result.latency = processor.getLatencySamples();
    juce::MidiBuffer midi;
    const int total = audio.getNumSamples();
    int lastPercent = -1;
    const auto started = std::chrono::steady_clock::now();
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock (block, midi);

        if (showProgress)
        {
            const int percent = static_cast<int> (100.0 * (start + n) / total);
            if (percent / 2 != lastPercent / 2)
            {
                lastPercent = percent;
                std::cerr << "\r[" << juce::String::repeatedString ("#", percent / 2).paddedRight ('.', 50) << "] "
                          << percent << "%" << std::flush;
            }
        }
    }
    result.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    if (showProgress)
        std::cerr << std::endl;
    processor.releaseResources();
    return result;
}


void runRender (const juce::ArgumentList& args)
{
    const juce::String command = "render";
    const auto options = parseRenderOptions (args, command, OptionSet::render);
    if (options.positional.size() != 2)
        usageError (command, "expects an input file and an output .wav file (see vorn render --help)");

    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[0]);
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[1]);
    if (! inFile.existsAsFile())
        usageError (command, "cannot find input file '" + options.positional[0] + "'");
    if (outFile.isDirectory() || ! outFile.getParentDirectory().isDirectory())
        usageError (command, "cannot write output file '" + options.positional[1] + "'");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr || reader->sampleRate < 1000.0 || reader->sampleRate > 768000.0 || reader->numChannels < 1
        || reader->lengthInSamples < 0 || reader->lengthInSamples > (juce::int64) 1 << 30)
        usageError (command, "cannot read '" + options.positional[0] + "' as audio (WAV, AIFF, FLAC or Ogg)");

    const double rate = reader->sampleRate;
    Processor processor (options.productId);
    juce::String message;
    processor.setMessageHandler ([&message] (const juce::String& title, const juce::String& text)
                                 { message = title + ": " + text; });

    // A preset first, so --set can override single values of it.
    if (options.presetPath.isNotEmpty())
    {
        const auto presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.presetPath);
        if (! presetFile.existsAsFile())
            usageError (command, "cannot find preset '" + options.presetPath + "'");
        processor.loadPresetFile (presetFile);
        if (message.isNotEmpty())
            usageError (command, message);
    }
    applySettings (processor, options.settings, options.bypass, command);

    // Prepared at the file's rate and in its layout before anything else: a loaded response is
    // stored at the rate it will run at, and the latency is known before the buffer is sized.
    // Rendering prepares once more, as a host may.
    prepareFor (processor, static_cast<int> (reader->numChannels), rate, options.blockSize);

    if (options.impulsePath.isNotEmpty())
    {
        if (! hasCabinetImpulseResponse (options.productId))
            usageError (command, "--ir is for product 53 (Speaker Den) only");
        processor.loadImpulseResponseFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.impulsePath));
        if (message.isNotEmpty())
            usageError (command, message);
    }

    const int channels = static_cast<int> (reader->numChannels);
    const int inputLength = static_cast<int> (reader->lengthInSamples);
    const int tail = static_cast<int> (std::ceil (options.tailSeconds * rate));

    const int latency = options.compensate ? processor.getLatencySamples() : 0;

    juce::AudioBuffer<float> audio (channels, inputLength + tail + latency);
    audio.clear();
    if (! reader->read (&audio, 0, inputLength, 0, true, true))
        usageError (command, "cannot decode '" + options.positional[0] + "'");
    const float inPeak = audio.getMagnitude (0, inputLength);

    const auto result = renderBuffer (processor, audio, rate, options.blockSize, inputLength > rate * 60.0);
    const int outputLength = inputLength + tail;
    const float outPeak = audio.getMagnitude (latency, outputLength);
    if (! writeWav (outFile, audio, latency, outputLength, rate))
        usageError (command, "cannot write output file '" + options.positional[1] + "'");

    const double audioSeconds = audio.getNumSamples() / rate;
    std::cout << "product   " << options.productId << " " << makeDescriptor (options.productId).name << "\n"
              << "rate      " << rate << " Hz, " << channels << (channels == 1 ? " channel" : " channels") << "\n"
              << "latency   " << result.latency << " samples" << (options.compensate ? " (compensated)" : "") << "\n"
              << "peak in   " << decibels (inPeak) << "\n"
              << "peak out  " << decibels (outPeak) << "\n"
              << "speed     " << juce::String (audioSeconds / std::max (result.seconds, 1e-9), 1) << "x real time\n"
              << "wrote     " << outFile.getFullPathName() << std::endl;
}

void runBench (const juce::ArgumentList& args)
{
    const juce::String command = "bench";
    auto options = parseRenderOptions (args, command, OptionSet::bench);
    if (! options.positional.isEmpty())
        usageError (command, "unexpected argument '" + options.positional[0] + "'");
    const double seconds = options.benchSeconds;
    const double rate = 48000.0;
    const int blockSize = 512;
    const int length = static_cast<int> (seconds * rate);

    const auto source = sungTone (length, rate);

    // Each measurement is the best of several runs over the same audio, so page faults on first
    // touch and other processes' noise do not decide the figure.
    constexpr int runs = 5;

    // Baseline: the same block walk with a plain copy in place of the processor.
    double baselineSeconds = 1e9;
    juce::AudioBuffer<float> scratch (2, blockSize);
    for (int run = 0; run < runs; ++run)
    {
        auto copy = source;
        const auto started = std::chrono::steady_clock::now();
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            juce::AudioBuffer<float> block (copy.getArrayOfWritePointers(), 2, start, n);
            for (int c = 0; c < 2; ++c)
            {
                scratch.copyFrom (c, 0, block, c, 0, n);
                block.copyFrom (c, 0, scratch, c, 0, n);
            }
        }
        baselineSeconds = std::min (baselineSeconds,
                                    std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    }

    Processor processor (options.productId);
    RenderResult result;
    result.seconds = 1e9;
    for (int run = 0; run < runs; ++run)
    {
        auto audio = source;
        const auto timed = renderBuffer (processor, audio, rate, blockSize, false);
        result.seconds = std::min (result.seconds, timed.seconds);
    }

    const auto factor = [seconds] (double spent) { return juce::String (seconds / std::max (spent, 1e-9), 1); };
    std::cout << "product   " << options.productId << " " << makeDescriptor (options.productId).name << "\n"
              << "audio     " << seconds << " s at 48000 Hz stereo, blocks of " << blockSize << ", best of "
              << runs << " runs\n"
              << "speed     " << factor (result.seconds) << "x real time\n"
              << "baseline  " << factor (baselineSeconds) << "x real time (plain copy through the same block walk)"
              << std::endl;
}

void runPreset (const juce::ArgumentList& args)
{
    const juce::String action = args.size() > 1 ? args[1].text : juce::String();
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (action == "save")
    {
        const juce::String command = "preset save";
        const auto options = parseRenderOptions (args, command, OptionSet::presetSave, 2);
        if (options.positional.size() != 1)
            usageError (command, "expects one preset file (see vorn preset --help)");

        Processor processor (options.productId);
        applySettings (processor, options.settings, false, command);
        juce::String message;
        processor.setMessageHandler ([&message] (const juce::String& title, const juce::String& text)
                                     { message = title + ": " + text; });
        const auto file = cwd.getChildFile (options.positional[0]);
        processor.savePresetFile (file);
        if (message.isNotEmpty())
            usageError (command, message);
        std::cout << "Wrote " << file.withFileExtension ("vornpreset").getFullPathName() << " (product "
                  << options.productId << " " << makeDescriptor (options.productId).name << ")" << std::endl;
        return;
    }

    if (action == "show")
    {
        const juce::String command = "preset show";
        if (args.size() != 3 || args[2].isOption())
            usageError (command, "expects one preset file (see vorn preset --help)");
        const auto file = cwd.getChildFile (args[2].text);
        if (! file.existsAsFile())
            usageError (command, "cannot read '" + args[2].text + "'");
        const auto xml = vornstate::readPresetFile (file);
        if (xml == nullptr)
            usageError (command, "'" + args[2].text + "' is not a Vorn preset");

        const int productId = xml->getIntAttribute ("product", 0);
        const auto d = makeDescriptor (productId);
        std::cout << "product   " << (xml->hasAttribute ("product") ? juce::String (productId) + " " + d.name : "(none)")
                  << "\n";
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            juce::String unit;
            for (int k = 0; k < d.paramCount; ++k)
                if (id == d.params[k].id)
                    unit = d.params[k].unit;
            // Values carry the host's float noise (4.999999523 for 5); the parameters' grid is 0.001.
            auto value = juce::String (vornstate::readStateNumber (param->getStringAttribute ("value")), 3);
            if (value.containsChar ('.'))
                value = value.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
            if (value == "-0")
                value = "0";
            std::cout << "  " << id.paddedRight (' ', 12) << " " << value
                      << (unit.isNotEmpty() ? " " + unit : juce::String()) << "\n";
        }
        if (xml->hasAttribute ("cabinetName"))
            std::cout << "cabinet   " << xml->getStringAttribute ("cabinetName") << " at "
                      << xml->getStringAttribute ("cabinetRate") << " Hz\n";
        std::cout << std::flush;
        return;
    }

    usageError ("preset", action.isEmpty() ? "missing action save or show (see vorn preset --help)"
                                           : "unknown action '" + action + "' (see vorn preset --help)");
}

void runDemo (const juce::ArgumentList& args)
{
    const juce::String command = "demo";
    juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile ("out");
    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i].text == "--out" && i + 1 < args.size())
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i].text);
        else
            usageError (command, "unexpected argument '" + args[i].text + "' (see vorn demo --help)");
    }
    if (! outDir.createDirectory())
        usageError (command, "cannot create '" + outDir.getFullPathName() + "'");

    const double rate = 48000.0;
    // C major melody (MIDI notes), each held for half a second with a breath between phrases.
    const int melody[] = { 60, 62, 64, 65, 67, 67, 69, 67, 65, 64, 62, 60, 64, 67, 72, 0 };
    const double noteSeconds = 0.5;
    const int length = static_cast<int> (rate * noteSeconds * std::size (melody));
    juce::AudioBuffer<float> voice (1, length);
    voice.clear();

    // A band-limited pulse-like source (harmonics below Nyquist, falling 1/h) with slight
    // vibrato, shaped by two vowel formants ("ah": 800 Hz and 1150 Hz).
    double phase = 0.0;
    const double formants[2][2] = { { 800.0, 80.0 }, { 1150.0, 90.0 } };
    double state[2][2] = {};
    for (int i = 0; i < length; ++i)
    {
        const int noteIndex = static_cast<int> (i / (rate * noteSeconds));
        const int note = melody[noteIndex];
        const double inNote = i / (rate * noteSeconds) - noteIndex;
        if (note == 0)
            continue;
        const double t = i / rate;
        const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0) * (1.0 + 0.004 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * t));
        phase += f0 / rate;
        phase -= std::floor (phase);
        double source = 0.0;
        for (int h = 1; h * f0 < rate * 0.45; ++h)
            source += std::sin (2.0 * juce::MathConstants<double>::pi * h * phase) / h;

        double shaped = 0.0;
        for (int k = 0; k < 2; ++k)
        {
            const double r = std::exp (-juce::MathConstants<double>::pi * formants[k][1] / rate);
            const double w = 2.0 * juce::MathConstants<double>::pi * formants[k][0] / rate;
            const double y = (1.0 - r) * source + 2.0 * r * std::cos (w) * state[k][0] - r * r * state[k][1];
            state[k][1] = state[k][0];
            state[k][0] = y;
            shaped += y;
        }
        const double envelope = std::min ({ 1.0, inNote * 20.0, (1.0 - inNote) * 10.0 });
        voice.setSample (0, i, static_cast<float> (0.25 * envelope * (0.3 * source + shaped)));
    }
    voice.applyGain (0.5f / std::max (voice.getMagnitude (0, 0, length), 1e-6f));

    const auto inputFile = outDir.getChildFile ("demo-melody.wav");
    const auto outputFile = outDir.getChildFile ("demo-twin-choir.wav");
    if (! writeWav (inputFile, voice, 0, length, rate))
        usageError (command, "cannot write '" + inputFile.getFullPathName() + "'");

    juce::AudioBuffer<float> stereo (2, length);
    stereo.copyFrom (0, 0, voice, 0, 0, length);
    stereo.copyFrom (1, 0, voice, 0, 0, length);
    Processor processor (51);
    const auto result = renderBuffer (processor, stereo, rate, 512, false);
    if (! writeWav (outputFile, stereo, 0, length, rate))
        usageError (command, "cannot write '" + outputFile.getFullPathName() + "'");

    std::cout << "Wrote " << inputFile.getFullPathName() << "\n"
              << "      a sung-like C-major melody, " << juce::String (length / rate, 1) << " s, mono, 48 kHz\n"
              << "Wrote " << outputFile.getFullPathName() << "\n"
              << "      the same melody through Vorn Twin Choir with default settings (C major, voices +4\n"
              << "      and +7 snapped to the scale, spread 0.7, mix 0.5), stereo, latency "
              << result.latency << " samples, rendered at "
              << juce::roundToInt (length / rate / std::max (result.seconds, 1e-9)) << "x real time" << std::endl;
}

} // namespace vorntool
