/*
 * Runs the command line's offline audio work: rendering an audio file through an effect or a MIDI
 * score through an instrument, timing a product, saving and printing presets, and writing demo
 * files. A rendering command turns its arguments into options, builds a Processor, applies
 * parameter values, prepares it for a layout, rate and block size, and then walks a float buffer
 * block by block, the processor working in place. Bad arguments and failed file work end in
 * usageError, which does not return, so code after such a check may rely on what it tested. Audio
 * goes to a temporary file that replaces the target once it is complete, which requires the writer
 * to be destroyed before the swap.
 */
#include "app/RenderCommands.h"

#include "app/CatalogCommands.h"
#include "app/MidiRendering.h"
#include "core/EngineFactory.h"
#include "core/Processor.h"
#include "core/StateFormat.h"
#include "engines/instrument/InstrumentEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace vorntool
{
namespace
{

// One --set as typed. The parser knows no parameters, so the id and range stay unchecked until
// applySettings compares them with the product's descriptor.
struct Setting
{
    juce::String id;
    float value;
};

// Filled by parseRenderOptions for three different commands. A field whose option the command does
// not accept keeps the default given here.
struct RenderOptions
{
    int productId = 0;
    juce::Array<Setting> settings;
    bool bypass = false;
    int blockSize = 512;
    double tailSeconds = 0.0;
    // Tells an explicit "--tail 0" from no option at all: renderMidi plays 1 second after the
    // score when nothing was given, but none when 0 was asked for.
    bool tailGiven = false;
    bool autoTail = false;
    juce::String midiPath;
    double sampleRate = 48000.0;
    // Lets runRender refuse --rate for an effect even when the value typed equals the default of
    // 48000.
    bool rateGiven = false;
    double benchSeconds = 20.0;
    bool compensate = false;
    int channels = 0; // --channels: 1 or 2; 0 processes the input's own channels
    juce::String presetPath, impulsePath;
    // Arguments that are not options, in the order typed. For an effect render, element 0 is the
    // input and element 1 the output; for an instrument, element 0 is the output.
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
    // Trimming first lets "3 " pass, since strtod would stop before the trailing space and fail
    // the end check below.
    const auto s = text.trim().toStdString();
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (s.c_str(), &end);
    // strtod must have consumed the whole text: for "3x" it stops at the x, so the test fails. The
    // finite check turns away "inf", "nan" and overflows such as "1e999". The value is written
    // even when the result is false, so callers must not use it then.
    return end == s.c_str() + s.size() && std::isfinite (value);
}

// Each option branch is guarded by what the command accepts, so an option meant for another
// command falls through to the unknown-option error. A repeated option keeps its last value, while
// repeated --set entries accumulate in order. firstArgument is the index after the command words:
// 1 for render, 2 for preset save.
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
            // Split at the first '=': "mix= 0.5" gives id mix and 0.5, "mix=" fails on the empty
            // number, and "mix=1=2" fails because "1=2" does not parse as a whole.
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
            // The floor comparison refuses 512.5, yet "5.12e2" passes as 512. The upper bound also
            // keeps renderMidi's stretch size at 65536 frames or fewer.
            if (! parseFloat (value, v) || v < 1.0 || v > 65536.0 || v != std::floor (v))
                usageError (command, "--block takes a whole number of samples from 1 to 65536, got '" + value + "'");
            o.blockSize = static_cast<int> (v);
        }
        else if (allowFiles && option ("--tail"))
        {
            double v = 0.0;
            o.tailGiven = true;
            // With auto the number is never parsed, so v stays 0 and tailSeconds carries no
            // meaning; the renderers ask the processor for the length instead.
            o.autoTail = value.trim() == "auto";
            if (! o.autoTail && (! parseFloat (value, v) || v < 0.0 || v > 3600.0))
                usageError (command, "--tail takes seconds from 0 to 3600 or auto, got '" + value + "'");
            o.tailSeconds = v;
        }
        else if (allowFiles && option ("--midi"))
            o.midiPath = value;
        else if (allowFiles && option ("--rate"))
        {
            double v = 0.0;
            if (! parseFloat (value, v) || v < 8000.0 || v > 384000.0)
                usageError (command, "--rate takes a sample rate from 8000 to 384000 Hz, got '" + value + "'");
            o.sampleRate = v;
            o.rateGiven = true;
        }
        else if (set == OptionSet::bench && option ("--seconds"))
        {
            double v = 0.0;
            if (! parseFloat (value, v) || v <= 0.0 || v > 3600.0)
                usageError (command, "--seconds takes a duration from 0 to 3600, got '" + value + "'");
            o.benchSeconds = v;
        }
        else if (allowFiles && option ("--channels"))
        {
            // Compared as text, so "1.0" is refused too. After parsing, channels can be only 0, 1
            // or 2, and 0 still means the option was not given.
            const auto count = value.trim();
            if (count != "1" && count != "2")
                usageError (command, "--channels takes 1 or 2, got '" + value + "'");
            o.channels = count.getIntValue();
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

    // Checked after the loop so that --product may stand anywhere among the arguments.
    if (! haveProduct)
        usageError (command, "missing --product ID");
    // Saving a preset sets parameters and writes them out without processing audio, so a product
    // with no engine is accepted there.
    if (set != OptionSet::presetSave && ! engineAvailable (o.productId))
        usageError (command, "product " + juce::String (o.productId) + " (" + makeDescriptor (o.productId).name
                                 + ") has no DSP engine in this build yet");
    return o;
}

// Settings are applied in the order typed, so the last of two values for one id stands. Values are
// in the parameter's own units and are converted to the 0 to 1 scale that hosts use. The processor
// should already hold any preset, as values set here replace the preset's.
void applySettings (Processor& processor, const juce::Array<Setting>& settings, bool bypass,
                    const juce::String& command)
{
    const auto& d = processor.getDescriptor();
    for (const auto& s : settings)
    {
        // Stays at -1 when no descriptor entry has this id, which makes a misspelt name an error
        // instead of a setting without effect.
        int index = -1;
        for (int k = 0; k < d.paramCount; ++k)
            if (s.id == d.params[k].id)
                index = k;
        if (index < 0)
            usageError (command, "product " + juce::String (processor.getProductId()) + " has no parameter '" + s.id + "'");
        const auto& spec = d.params[index];
        // Checked in real units before the conversion, because convertTo0to1 limits its input to
        // the range and would hide a mistyped value. Both ends of the range are allowed.
        if (s.value < spec.minimum || s.value > spec.maximum)
            usageError (command, s.id + " must lie within " + juce::String (spec.minimum) + " to "
                                     + juce::String (spec.maximum) + ", got " + juce::String (s.value));
        // The pointer is used without a null test, so this relies on each id in the descriptor
        // having a parameter in the processor's state.
        auto* param = processor.getParameterState().getParameter (s.id);
        param->setValueNotifyingHost (param->convertTo0to1 (s.value));
    }
    if (bypass)
        processor.getParameterState().getParameter ("bypass")->setValueNotifyingHost (1.0f);
}

// Runs action on the processor; a message the processor would show the user (a file it cannot
// load or save) becomes a usage error instead.
template <typename Action>
void failOnMessage (Processor& processor, const juce::String& command, Action&& action)
{
    juce::String message;
    // Only messages sent while action runs are caught, and a later one replaces an earlier one.
    // The ": " makes the text non-empty even if title and body are both blank, so a message cannot
    // go unnoticed.
    processor.setMessageHandler ([&message] (const juce::String& title, const juce::String& text)
                                 { message = title + ": " + text; });
    action();
    // The handler refers to the local message, so it has to be removed before this function
    // returns; otherwise a later message would write to a dead variable.
    processor.setMessageHandler (nullptr);
    if (message.isNotEmpty())
        usageError (command, message);
}

// A preset first, so --set can override single values of it.
void applyPresetAndSettings (Processor& processor, const RenderOptions& options,
                             const juce::String& command)
{
    if (options.presetPath.isNotEmpty())
    {
        // getChildFile resolves a relative path against the working directory and takes an
        // absolute path as it is.
        const auto presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.presetPath);
        if (! presetFile.existsAsFile())
            usageError (command, "cannot find preset '" + options.presetPath + "'");
        failOnMessage (processor, command, [&] { processor.loadPresetFile (presetFile); });
    }
    applySettings (processor, options.settings, options.bypass, command);
}

// Text for a peak in the reports: 1.0 gives "0.0 dBFS" and 0.5 gives "-6.0 dBFS". Zero has no
// logarithm and gets its own text. A non-zero gain under 0.00001 reads -100.0, where
// gainToDecibels has its floor.
juce::String decibels (float gain)
{
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : "-inf dBFS";
}

// The bus layout for a buffer of `channels`, then prepareToPlay, as a host does before it plays.
void prepareFor (Processor& processor, int channels, double sampleRate, int blockSize)
{
    // Input and output get the same layout, and any count but 1 is treated as stereo. The layout
    // and rate are set before prepareToPlay so that the processor can size its state from them.
    // Blocks passed later must not exceed blockSize; the last one may be shorter.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setChannelLayoutOfBus (true, 0, set);
    processor.setChannelLayoutOfBus (false, 0, set);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Frames [from, from + n) of all of source's channels, averaged into channel 0 of dest from `at` on.
void mixDown (const juce::AudioBuffer<float>& source, int from, juce::AudioBuffer<float>& dest, int at, int n)
{
    // A copy rather than an add, so whatever dest held from an earlier stretch is overwritten.
    dest.copyFrom (0, at, source, 0, from, n);
    for (int c = 1; c < source.getNumChannels(); ++c)
        dest.addFrom (0, at, source, c, from, n);
    // Scaled after summing: four channels at 0.4, 0.2, 0.0 and 0.2 add up to 0.8 and end at 0.2.
    // Float samples may pass 1.0 in between without clipping. A one-channel source is scaled by 1
    // and stays as it was.
    dest.applyGain (0, at, n, 1.0f / static_cast<float> (source.getNumChannels()));
}

// Reads the first `length` frames of the input into audio, whose channels are the ones to
// process: the file's own when the counts agree; for stereo, a mono file on both channels or the
// first two channels of a larger file; for mono, the average of all of the file's channels.
bool readInput (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio, int length)
{
    // Needs audio to have one or two channels and room for length frames. Frames beyond length are
    // left alone, so the caller must have cleared them.
    const int fileChannels = static_cast<int> (reader.numChannels);
    if (fileChannels == audio.getNumChannels())
        return reader.read (&audio, 0, length, 0, true, true);

    // A stretch at a time, so a file of many channels never has to be held whole.
    const int chunk = std::max (256, (1 << 20) / fileChannels);
    // A stretch holds about 2^20 samples over all channels: 6 channels give 174762 frames, and
    // very high counts are held at 256. The buffer gets at least one frame, so an input of length
    // 0 still makes a valid one.
    juce::AudioBuffer<float> part (fileChannels, std::min (chunk, std::max (1, length)));
    for (int start = 0; start < length; start += chunk)
    {
        const int n = std::min (chunk, length - start);
        if (! reader.read (&part, 0, n, start, true, true))
            return false;
        // For stereo, the channel index is capped at the file's last channel: a mono file supplies
        // channel 0 twice, and a 6-channel file supplies channels 0 and 1.
        if (audio.getNumChannels() == 1)
            mixDown (part, 0, audio, start, n);
        else
            for (int c = 0; c < 2; ++c)
                audio.copyFrom (c, start, part, std::min (c, fileChannels - 1), 0, n);
    }
    return true;
}

// A reader for an input file: by its extension first, as the framework goes; then, when that
// finds none (an Ogg Vorbis file named .oga, a FLAC file named .wav), every format is tried on
// the content.
std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // The second attempt opens a new stream and hands it to the format manager. The result may
    // still be null, which the caller has to test.
    if (reader == nullptr)
        reader.reset (formats.createReaderFor (file.createInputStream()));
    return reader;
}

// The file OUT's extension (in any case) asks for: 32-bit float WAV, 24-bit FLAC or 24-bit AIFF.
// No format for any other extension.
struct OutputFormat
{
    // Null means that the extension is not supported; bitsPerSample has no meaning then.
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 0;
};

OutputFormat outputFormatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return { std::make_unique<juce::WavAudioFormat>(), 32 };
    if (file.hasFileExtension ("flac"))
        return { std::make_unique<juce::FlacAudioFormat>(), 24 };
    // hasFileExtension ignores case and takes alternatives separated by semicolons.
    if (file.hasFileExtension ("aif;aiff"))
        return { std::make_unique<juce::AiffAudioFormat>(), 24 };
    return {};
}

// Refuses an OUT whose extension names no format we write; called before anything is read or
// rendered, so a long render never ends in a file that cannot be written.
void checkOutputFormat (const juce::File& file, const juce::String& argument, const juce::String& command)
{
    // The format object is made just for this test and dropped. argument is the path as the user
    // typed it, which the message repeats instead of the resolved one.
    if (outputFormatFor (file).format == nullptr)
        usageError (command, "output file '" + argument + "' must end in .wav, .flac, .aif or .aiff");
}

// A writer in the format of `target`'s extension onto `stream`, which it takes over once made.
// Null when the stream did not open or the format refuses the rate or channels.
std::unique_ptr<juce::AudioFormatWriter> createWriterFor (const juce::File& target,
                                                          std::unique_ptr<juce::OutputStream>& stream,
                                                          double sampleRate, int channels)
{
    // The stream is passed by reference because ownership moves only on success. After a null
    // result the caller still owns it and its destructor closes it.
    const auto output = outputFormatFor (target);
    if (output.format == nullptr || stream == nullptr)
        return nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer (output.format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned> (channels), output.bitsPerSample, {}, 0));
    // Letting go before this point would leak the stream when the format refuses. Not letting go
    // at all would have it deleted twice, by the writer and by the caller.
    if (writer != nullptr)
        stream.release(); // the writer owns the stream now
    return writer;
}

// Writes frames [start, start + count) of audio to target in the format of its extension. Written
// beside it first, so a failed write leaves no file and never half of one.
bool writeAudio (const juce::File& target, const juce::AudioBuffer<float>& audio, int start, int count,
                 double sampleRate)
{
    // The temporary file is made next to target, so the final step can be a replacement within one
    // folder. Its destructor removes it on the early return, and an existing target is untouched
    // until then.
    juce::TemporaryFile temp (target);
    {
        // This inner scope matters: leaving it destroys the writer, which completes the file's
        // header and closes the stream. Swapping the files earlier could put an unfinished file in
        // place.
        std::unique_ptr<juce::OutputStream> stream (temp.getFile().createOutputStream());
        const auto writer = createWriterFor (target, stream, sampleRate, audio.getNumChannels());
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, start, count))
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace

// Overwrites audio with the processor's output and returns how many frames of it count. Without a
// QuietTail that is the whole buffer. With one, rendering may stop early, and the frames past
// result.length still hold unprocessed input. result.length includes the latency, which the caller
// has to subtract. Preparing and releasing happen in here, so the same processor can be passed
// again.
RenderResult renderBuffer (Processor& processor, juce::AudioBuffer<float>& audio, double sampleRate,
                           int blockSize, bool showProgress, QuietTail* quiet, juce::int64 inputLength)
{
    const int channels = audio.getNumChannels();
    prepareFor (processor, channels, sampleRate, blockSize);

    RenderResult result;
    // Read after prepareToPlay, since latency can depend on the rate and block size just set.
    result.latency = processor.getLatencySamples();
    juce::MidiBuffer midi;
    const int total = audio.getNumSamples();
    result.length = total;
    int lastPercent = -1;
    const auto started = std::chrono::steady_clock::now();
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        // A view onto audio's own memory, not a copy, which is how the output lands in audio. For
        // 1000 frames in blocks of 512, the blocks are 512 and 488 frames long.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock (block, midi);

        // endWithin counts from the start of this block: with start 1024 and end 100 the render is
        // 1124 frames long. A null quiet gives -1, so the loop runs to the end.
        if (const int end = quiet != nullptr ? quiet->endWithin (block, n, start, inputLength) : -1; end >= 0)
        {
            result.length = start + end;
            break;
        }

        if (showProgress)
        {
            // Two percent make one column of the 50-column bar: 37 percent shows 18 marks and 32
            // dots. It is redrawn over itself with a carriage return when the column count
            // changes, and goes to stderr so that stdout holds just the report.
            const int percent = static_cast<int> (100.0 * (start + n) / total);
            if (percent / 2 != lastPercent / 2)
            {
                lastPercent = percent;
                std::cerr << "\r[" << juce::String::repeatedString ("#", percent / 2).paddedRight ('.', 50) << "] "
                          << percent << "%" << std::flush;
            }
        }
    }
    // Covers the block loop only: preparing and releasing the processor fall outside the measured
    // time.
    result.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    if (showProgress)
        std::cerr << std::endl;
    processor.releaseResources();
    return result;
}

// One second of samples at this rate. quietRun carries over from block to block, so an object
// serves a single render whose blocks arrive in order without gaps.
QuietTail::QuietTail (double sampleRate) noexcept
    : needed (static_cast<juce::int64> (std::llround (sampleRate)))
{
}

// Returns how many of this block's samples to keep, or -1 to go on. At 48000 Hz with 96000 input
// frames and the last loud output at frame 99999, the run reaches 48000 at frame 147999, so the
// render ends 148000 frames long. The second of quiet itself is kept.
int QuietTail::endWithin (const juce::AudioBuffer<float>& block, int numSamples, juce::int64 blockStart,
                          juce::int64 inputLength) noexcept
{
    // The framework's conversion gives 0 for anything at or below -100 dB unless told otherwise.
    const float threshold = juce::Decibels::decibelsToGain (-120.0f, -1000.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        // A frame is quiet when all channels lie strictly below 0.000001. Were the threshold 0, no
        // sample could be below it and the tail would run to its limit.
        bool quiet = true;
        for (int c = 0; c < block.getNumChannels(); ++c)
            quiet = quiet && std::abs (block.getSample (c, i)) < threshold;
        quietRun = quiet ? quietRun + 1 : 0;

        // Quiet inside the input counts towards the run but cannot end the render: a pause in the
        // music is kept, and an input that closes with a long silence can end exactly at
        // inputLength.
        if (quietRun >= needed && blockStart + i + 1 >= inputLength)
            return i + 1;
    }
    return -1;
}

namespace
{

// Plays an instrument through `audio` block by block, as a host would, from sample `start` of
// the score on; the processor must be prepared.
void playInstrument (Processor& processor, juce::AudioBuffer<float>& audio, int numSamples, MidiFeeder& feeder,
                     juce::int64 start, int blockSize)
{
    // offset is a position in audio while start + offset is one on the score's timeline. They
    // differ when renderMidi reuses one buffer for successive stretches. The feeder is asked for
    // adjoining ranges in rising order.
    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        const int n = std::min (blockSize, numSamples - offset);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), offset, n);
        processor.processBlock (block, feeder.eventsFor (start + offset, n));
    }
}

// Marked noreturn so that callers may go on as if the arguments were right.
[[noreturn]] void refuseAudioInput (int productId, const juce::String& command)
{
    usageError (command, "product " + juce::String (productId) + " (" + makeDescriptor (productId).name
                             + ") is an instrument: it takes --midi FILE.mid and one output file, no audio input");
}

// render for an instrument: the score of a MIDI file, then a tail, streamed to the output file.
void renderMidi (const RenderOptions& options, const juce::String& command)
{
    // A missing --midi or a second path looks like an effect's command line, so that case gets the
    // message about instruments. Having --midi but no output path gets the narrower message below.
    if (options.midiPath.isEmpty() || options.positional.size() > 1)
        refuseAudioInput (options.productId, command);
    if (options.positional.size() != 1)
        usageError (command, "expects one output file after --midi FILE.mid (see vorn render --help)");
    if (options.impulsePath.isNotEmpty())
        usageError (command, "--ir is for product 53 (Speaker Den) only");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File midiFile = cwd.getChildFile (options.midiPath);
    const juce::File outFile = cwd.getChildFile (options.positional[0]);
    checkOutputFormat (outFile, options.positional[0], command);
    if (! midiFile.existsAsFile())
        usageError (command, "cannot find MIDI file '" + options.midiPath + "'");
    // Tested before the score is read, so a wrong folder is reported at once and not after a long
    // render.
    if (outFile.isDirectory() || ! outFile.getParentDirectory().isDirectory())
        usageError (command, "cannot write output file '" + options.positional[0] + "'");

    // The score's times are turned into sample positions at this rate, so the processor must be
    // prepared with the same one, or the notes would drift from their places.
    const double rate = options.sampleRate;
    MidiScore score;
    juce::String error;
    if (! readMidiScore (midiFile, rate, score, error))
        usageError (command, error);

    Processor processor (options.productId);
    applyPresetAndSettings (processor, options, command);

    // An instrument always plays in stereo; --channels 1 averages the two into a mono file.
    constexpr int channels = 2;
    const int outChannels = options.channels == 1 ? 1 : 2;
    const int blockSize = options.blockSize;
    prepareFor (processor, channels, rate, blockSize);

    // auto: the tail the processor reports (10 s for the instruments), ended once it has gone
    // quiet; a note held to the end of the score may sound through all of it.
    const double tailSeconds = options.autoTail ? processor.getTailLengthSeconds()
                                                : (options.tailGiven ? options.tailSeconds : 1.0);
    // The tail is rounded up to a whole sample and counted in 64 bits. A 10 second score at 48000
    // Hz with the default tail gives 480000 + 48000 = 528000 frames. With auto this is an upper
    // bound, not the final length.
    const juce::int64 limit = score.length + static_cast<juce::int64> (std::ceil (tailSeconds * rate));

    juce::TemporaryFile temp (outFile);
    std::unique_ptr<juce::OutputStream> stream (temp.getFile().createOutputStream());
    auto writer = createWriterFor (outFile, stream, rate, outChannels);
    if (writer == nullptr)
        usageError (command, "cannot write output file '" + options.positional[0] + "'");

    // Rendered a stretch of whole blocks at a time and written out as it goes, so a long score
    // never has to fit in memory.
    const int chunk = blockSize * std::max (1, 65536 / blockSize);
    // chunk is the largest multiple of the block size up to 65536: blocks of 1000 give 65000
    // frames. As a whole multiple it keeps the processor's blocks the same as in one unbroken
    // walk, with only the very last one possibly short.
    juce::AudioBuffer<float> audio (channels, chunk), mono (1, chunk);
    // The feeder and the quiet detector live outside the loop because both follow the render
    // across stretches.
    MidiFeeder feeder (score.events);
    QuietTail quiet (rate);
    juce::int64 written = 0;
    float outPeak = 0.0f;
    double seconds = 0.0;
    for (juce::int64 start = 0; start < limit; start += chunk)
    {
        // The minimum is taken in 64 bits and then narrowed, which is fine as the result never
        // exceeds chunk.
        const auto n = static_cast<int> (std::min<juce::int64> (chunk, limit - start));
        const auto started = std::chrono::steady_clock::now();
        playInstrument (processor, audio, n, feeder, start, blockSize);
        // Adds up the processor's time alone; mixing down and writing the file do not affect the
        // reported speed.
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        // Looks at the stereo render before any mixdown, so channels that cancel each other when
        // averaged do not pass for silence. score.length stands for the input length, which keeps
        // rests in the score from ending the render.
        const int end = options.autoTail ? quiet.endWithin (audio, n, start, score.length) : -1;
        const int keep = end >= 0 ? end : n;
        if (outChannels == 1)
            mixDown (audio, 0, mono, 0, keep);
        const auto& output = outChannels == 1 ? mono : audio;
        outPeak = std::max (outPeak, output.getMagnitude (0, keep));
        if (! writer->writeFromAudioSampleBuffer (output, 0, keep))
            usageError (command, "cannot write output file '" + options.positional[0] + "'");
        written += keep;
        if (end >= 0)
            break;
    }
    processor.releaseResources();
    // Destroying the writer completes the header and closes the temporary file, which has to
    // happen before it can replace the target.
    writer.reset();
    if (! temp.overwriteTargetFileWithTemporary())
        usageError (command, "cannot write output file '" + options.positional[0] + "'");

    // Also used for the tail, written - score.length. That cannot be negative: limit is at least
    // score.length, and endWithin never ends a render before it.
    const auto length = [rate] (juce::int64 samples) { return juce::String (static_cast<double> (samples) / rate, 2) + " s"; };
    std::cout << "product   " << options.productId << " " << makeDescriptor (options.productId).name << "\n"
              << "rate      " << rate << " Hz, "
              << (outChannels == 1 ? "1 channel (the stereo render averaged)" : "2 channels") << "\n"
              << "midi      " << static_cast<int> (score.events.size()) << " events over " << length (score.length) << "\n"
              << "tail      " << length (written - score.length) << (options.autoTail ? " (auto)" : "") << "\n"
              << "peak out  " << decibels (outPeak) << "\n"
              << "speed     " << juce::String (static_cast<double> (written) / rate / std::max (seconds, 1e-9), 1)
              << "x real time\n"
              << "wrote     " << outFile.getFullPathName() << std::endl;
}

} // namespace

// Plays from the score's start until audio is full, so the caller decides the tail by the size of
// the buffer. Of the result only seconds is set here; latency and length are left as RenderResult
// initialises them.
RenderResult renderInstrument (Processor& processor, juce::AudioBuffer<float>& audio,
                               const std::vector<TimedMidi>& events, double sampleRate, int blockSize)
{
    prepareFor (processor, audio.getNumChannels(), sampleRate, blockSize);
    MidiFeeder feeder (events);
    const auto started = std::chrono::steady_clock::now();
    playInstrument (processor, audio, audio.getNumSamples(), feeder, 0, blockSize);
    RenderResult result;
    result.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    processor.releaseResources();
    return result;
}

// The checks run from cheap to costly: arguments first, then paths, then opening the input, and
// only then is a Processor built. Instruments branch off first because they take different
// arguments. For an effect, preparing, loading the response, sizing the buffer and rendering must
// keep this order.
void runRender (const juce::ArgumentList& args)
{
    const juce::String command = "render";
    const auto options = parseRenderOptions (args, command, OptionSet::render);
    if (familyOf (options.productId) == ProductFamily::Instrument)
        return renderMidi (options, command);
    if (options.midiPath.isNotEmpty())
        usageError (command, "--midi is for instruments (products 55 to 62); product " + juce::String (options.productId)
                                 + " is an effect and takes an audio input");
    if (options.rateGiven)
        usageError (command, "--rate is for instruments; an effect runs at its input file's rate");
    if (options.positional.size() != 2)
        usageError (command, "expects an input file and an output file (see vorn render --help)");

    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[0]);
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[1]);
    checkOutputFormat (outFile, options.positional[1], command);
    if (! inFile.existsAsFile())
        usageError (command, "cannot find input file '" + options.positional[0] + "'");
    if (outFile.isDirectory() || ! outFile.getParentDirectory().isDirectory())
        usageError (command, "cannot write output file '" + options.positional[1] + "'");

    juce::AudioFormatManager formats;
    // Without this the manager knows no formats and openInput would find no reader for anything.
    formats.registerBasicFormats();
    const auto reader = openInput (formats, inFile);
    // The cap of 2^30 frames, over six hours at 48000 Hz, lets the length fit an int further down.
    // A length of 0 is allowed.
    if (reader == nullptr || reader->sampleRate < 1000.0 || reader->sampleRate > 768000.0 || reader->numChannels < 1
        || reader->lengthInSamples < 0 || reader->lengthInSamples > (juce::int64) 1 << 30)
        usageError (command, "cannot read '" + options.positional[0] + "' as audio (WAV, AIFF, FLAC or Ogg)");

    // The products run in mono or stereo; which two of more channels to take is the user's call.
    const int fileChannels = static_cast<int> (reader->numChannels);
    if (options.channels == 0 && fileChannels > 2)
        usageError (command, "'" + options.positional[0] + "' has " + juce::String (fileChannels)
                                 + " channels; the products take mono or stereo: add --channels 1 (all channels"
                                   " averaged) or --channels 2 (the first two)");
    // An explicit --channels wins over the file: 2 on a mono file puts it on both channels, 1 on a
    // stereo file averages them. From here on channels is 1 or 2.
    const int channels = options.channels != 0 ? options.channels : fileChannels;

    const double rate = reader->sampleRate;
    Processor processor (options.productId);
    applyPresetAndSettings (processor, options, command);

    // Prepared at the file's rate and in its layout before anything else: a loaded response is
    // stored at the rate it will run at, and the latency is known before the buffer is sized.
    // Rendering prepares once more, as a host may.
    prepareFor (processor, channels, rate, options.blockSize);

    if (options.impulsePath.isNotEmpty())
    {
        if (! hasCabinetImpulseResponse (options.productId))
            usageError (command, "--ir is for product 53 (Speaker Den) only");
        const auto irFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.impulsePath);
        failOnMessage (processor, command, [&] { processor.loadImpulseResponseFile (irFile); });
    }

    const int inputLength = static_cast<int> (reader->lengthInSamples);
    // auto: the tail the processor reports (30 s for the reverbs), ended once it has gone quiet.
    const double tailSeconds = options.autoTail ? processor.getTailLengthSeconds() : options.tailSeconds;
    const int tail = static_cast<int> (std::ceil (tailSeconds * rate));

    // Compensation lengthens the buffer by the latency and later skips as many frames at the
    // front. With 48000 input frames, a latency of 1024 and no tail, 49024 frames are processed
    // and frames 1024 to 49023 are written, 48000 in all.
    const int latency = options.compensate ? processor.getLatencySamples() : 0;

    juce::AudioBuffer<float> audio (channels, inputLength + tail + latency);
    // A new AudioBuffer's contents are undefined, and readInput fills just the first inputLength
    // frames. The rest must be silence for the tail and the delayed end of the input to come out
    // right.
    audio.clear();
    if (! readInput (*reader, audio, inputLength))
        usageError (command, "cannot decode '" + options.positional[0] + "'");
    // Measured now because rendering overwrites the input in the same buffer.
    const float inPeak = audio.getMagnitude (0, inputLength);

    QuietTail quiet (rate);
    // Progress is shown for inputs longer than a minute. The input length passed for the quiet
    // test includes the compensated latency, as the input's end appears that much later in the
    // output; so an early stop never cuts the result shorter than the input.
    const auto result = renderBuffer (processor, audio, rate, options.blockSize, inputLength > rate * 60.0,
                                      options.autoTail ? &quiet : nullptr, inputLength + latency);
    // Frames that remain after the skipped latency; without --compensate, latency is 0 and nothing
    // is skipped.
    const int outputLength = result.length - latency;
    const float outPeak = audio.getMagnitude (latency, outputLength);
    if (! writeAudio (outFile, audio, latency, outputLength, rate))
        usageError (command, "cannot write output file '" + options.positional[1] + "'");

    // Counts all frames processed, the skipped latency included, so the speed matches the work
    // that was timed.
    const double audioSeconds = result.length / rate;
    std::cout << "product   " << options.productId << " " << makeDescriptor (options.productId).name << "\n"
              << "rate      " << rate << " Hz, " << channels << (channels == 1 ? " channel" : " channels")
              << (channels != fileChannels ? " (from " + juce::String (fileChannels) + " in the file)" : juce::String())
              << "\n"
              << "latency   " << result.latency << " samples" << (options.compensate ? " (compensated)" : "") << "\n"
              << "tail      " << juce::String ((outputLength - inputLength) / rate, 2) << " s"
              << (options.autoTail ? " (auto)" : "") << "\n"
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
    // At the longest duration of 3600 seconds this is 172800000 frames, which fits an int.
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
        // A fresh copy is made outside the timed part. The walk itself works on the copy and
        // leaves source unchanged for the next run.
        auto copy = source;
        const auto started = std::chrono::steady_clock::now();
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            juce::AudioBuffer<float> block (copy.getArrayOfWritePointers(), 2, start, n);
            for (int c = 0; c < 2; ++c)
            {
                // Copied out to scratch and back, so that both reading and writing the audio's
                // memory are part of the baseline.
                scratch.copyFrom (c, 0, block, c, 0, n);
                block.copyFrom (c, 0, scratch, c, 0, n);
            }
        }
        baselineSeconds = std::min (baselineSeconds,
                                    std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    }

    // One processor serves all runs; each run prepares it and releases it again.
    Processor processor (options.productId);
    const bool instrument = familyOf (options.productId) == ProductFamily::Instrument;
    const bool drumKit = isDrumKit (options.productId);
    // An effect gets an empty list, which goes unused because the loop below calls renderBuffer
    // for it.
    const auto workload = ! instrument ? std::vector<TimedMidi>()
                                       : (drumKit ? drumBenchWorkload (rate, length)
                                                  : benchWorkload (rate, length));
    RenderResult result;
    result.seconds = 1e9;
    for (int run = 0; run < runs; ++run)
    {
        // Processing is in place, so without a new copy the second run would be fed the first
        // run's output.
        auto audio = source;
        const auto timed = instrument ? renderInstrument (processor, audio, workload, rate, blockSize)
                                      : renderBuffer (processor, audio, rate, blockSize, false);
        result.seconds = std::min (result.seconds, timed.seconds);
    }

    // Seconds of audio per second of work: 20 seconds done in 0.05 gives 400.0. The lower bound
    // avoids a division by zero.
    const auto factor = [seconds] (double spent) { return juce::String (seconds / std::max (spent, 1e-9), 1); };
    std::cout << "product   " << options.productId << " " << makeDescriptor (options.productId).name << "\n"
              << "audio     " << seconds << " s at 48000 Hz stereo, blocks of " << blockSize << ", best of "
              << runs << " runs\n"
              << (! instrument ? ""
                  : drumKit ? "playing   the kit: a two-bar pattern at 120 bpm, hi-hat on every sixteenth, kick and\n"
                              "          snare on the beats, every other key of the kit once a loop\n"
                            : "playing   16 voices: a 16-note chord held by the sustain pedal and 8 notes that steal\n"
                              "          voices from it, every 2 s\n")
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
        // Starts at index 2, as index 1 holds the word save.
        const auto options = parseRenderOptions (args, command, OptionSet::presetSave, 2);
        if (options.positional.size() != 1)
            usageError (command, "expects one preset file (see vorn preset --help)");

        Processor processor (options.productId);
        // No preset is loaded first, so parameters not named by --set are saved with the values a
        // new Processor has.
        applySettings (processor, options.settings, false, command);
        const auto file = cwd.getChildFile (options.positional[0]);
        failOnMessage (processor, command, [&] { processor.savePresetFile (file); });
        std::cout << "Wrote " << file.withFileExtension ("vornpreset").getFullPathName() << " (product "
                  << options.productId << " " << makeDescriptor (options.productId).name << ")" << std::endl;
        return;
    }

    if (action == "show")
    {
        const juce::String command = "preset show";
        // Exactly the command, the action and one path. This action does not go through
        // parseRenderOptions, so options are refused here.
        if (args.size() != 3 || args[2].isOption())
            usageError (command, "expects one preset file (see vorn preset --help)");
        const auto file = cwd.getChildFile (args[2].text);
        if (! file.existsAsFile())
            usageError (command, "cannot read '" + args[2].text + "'");
        const auto xml = vornstate::readPresetFile (file);
        if (xml == nullptr)
            usageError (command, "'" + args[2].text + "' is not a Vorn preset");

        // A preset without the attribute yields 0 and is printed as "(none)"; its parameters are
        // still listed.
        const int productId = xml->getIntAttribute ("product", 0);
        const auto d = makeDescriptor (productId);
        std::cout << "product   " << (xml->hasAttribute ("product") ? juce::String (productId) + " " + d.name : "(none)")
                  << "\n";
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            // Stays empty for an id that the descriptor does not list, and the value is then
            // printed without a unit.
            juce::String unit;
            for (int k = 0; k < d.paramCount; ++k)
                if (id == d.params[k].id)
                    unit = d.params[k].unit;
            // Values carry the host's float noise (4.999999523 for 5); the parameters' grid is 0.001.
            auto value = juce::String (vornstate::readStateNumber (param->getStringAttribute ("value")), 3);
            // Trailing zeros go first, then a bare point: "5.000" becomes "5" and "0.500" becomes
            // "0.5". The test for a point protects whole numbers, as "100" would otherwise shrink
            // to "1".
            if (value.containsChar ('.'))
                value = value.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
            // A tiny negative such as -0.0001 rounds to "-0.000" and is trimmed to "-0".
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

    // Reached only when neither action matched, since both branches above return.
    usageError ("preset", action.isEmpty() ? "missing action save or show (see vorn preset --help)"
                                           : "unknown action '" + action + "' (see vorn preset --help)");
}

namespace
{

// "Twin Choir" becomes "twin-choir": the product's part of a demo file name.
juce::String fileNameOf (int productId)
{
    juce::String name;
    for (auto c : juce::String (makeDescriptor (productId).name).toLowerCase())
        name += juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-");
    // Repeated because one pass does not suffice: "a---b" becomes "a--b" and only then "a-b".
    while (name.contains ("--"))
        name = name.replace ("--", "-");
    return name.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
}

// The demo of an instrument: a phrase written as a MIDI file, then played from that file.
void runInstrumentDemo (int productId, const juce::File& outDir, const juce::String& command)
{
    const double rate = 48000.0;
    // Chooses both the phrase that is written and the text that describes it at the end.
    const bool monophonic = vornsuite::InstrumentEngine::isMonophonic (productId);
    const auto midiFile = outDir.getChildFile ("demo-phrase.mid");
    {
        juce::TemporaryFile temp (midiFile);
        auto stream = temp.getFile().createOutputStream();
        // The null test comes first, so a stream that failed to open is never written to; both
        // failures lead to the same error below.
        const bool written = stream != nullptr && demoPhrase (monophonic).writeTo (*stream, 1);
        // Closes the file before it replaces the target.
        stream.reset();
        if (! written || ! temp.overwriteTargetFileWithTemporary())
            usageError (command, "cannot write '" + midiFile.getFullPathName() + "'");
    }

    MidiScore score;
    juce::String error;
    if (! readMidiScore (midiFile, rate, score, error))
        usageError (command, error);

    // Two seconds beyond the score, 96000 frames, leave room for the last notes to die away.
    const int length = static_cast<int> (score.length + static_cast<juce::int64> (2.0 * rate));
    juce::AudioBuffer<float> audio (2, length);
    Processor processor (productId);
    const auto result = renderInstrument (processor, audio, score.events, rate, 512);
    const auto outputFile = outDir.getChildFile ("demo-" + fileNameOf (productId) + ".wav");
    if (! writeAudio (outputFile, audio, 0, length, rate))
        usageError (command, "cannot write '" + outputFile.getFullPathName() + "'");

    std::cout << "Wrote " << midiFile.getFullPathName() << "\n"
              << "      " << (monophonic ? "a legato line in C major ending in a pitch-bend swoop"
                                          : "a melody over C, Am, F and G chords with the sustain pedal")
              << ", " << juce::String (static_cast<double> (score.length) / rate, 1) << " s\n"
              << "Wrote " << outputFile.getFullPathName() << "\n"
              << "      the phrase played by Vorn " << makeDescriptor (productId).name
              << " with default settings, stereo, 48 kHz, rendered at "
              << juce::roundToInt (length / rate / std::max (result.seconds, 1e-9)) << "x real time" << std::endl;
}

} // namespace

// Works without arguments: product 51 and the folder out in the working directory. An effect demo
// writes its melody and the processed version of it, an instrument demo a MIDI phrase and its
// rendering.
void runDemo (const juce::ArgumentList& args)
{
    const juce::String command = "demo";
    juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile ("out");
    int productId = 51;
    for (int i = 1; i < args.size(); ++i)
    {
        juce::String value;
        if (optionWithValue (args, i, "--out", command, value))
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (optionWithValue (args, i, "--product", command, value))
            productId = parseProductId (value);
        else
            usageError (command, "unexpected argument '" + args[i].text + "' (see vorn demo --help)");
    }
    if (! engineAvailable (productId))
        usageError (command, "product " + juce::String (productId) + " (" + makeDescriptor (productId).name
                                 + ") has no DSP engine in this build yet");
    // Comes after the engine check, so a refused product leaves no new folder behind. An existing
    // folder counts as success.
    if (! outDir.createDirectory())
        usageError (command, "cannot create '" + outDir.getFullPathName() + "'");

    if (familyOf (productId) == ProductFamily::Instrument)
        return runInstrumentDemo (productId, outDir, command);

    const double rate = 48000.0;
    // C major melody (MIDI notes), each held for half a second with a breath between phrases.
    const int melody[] = { 60, 62, 64, 65, 67, 67, 69, 67, 65, 64, 62, 60, 64, 67, 72, 0 };
    const double noteSeconds = 0.5;
    // Sixteen entries of half a second make 8 seconds, or 384000 frames. The 0 at the end of the
    // melody is a rest, not a note.
    const int length = static_cast<int> (rate * noteSeconds * std::size (melody));
    juce::AudioBuffer<float> voice (1, length);
    // The loop skips rests without writing, so their silence comes from this clear.
    voice.clear();

    // A band-limited pulse-like source (harmonics below Nyquist, falling 1/h) with slight
    // vibrato, shaped by two vowel formants ("ah": 800 Hz and 1150 Hz).
    double phase = 0.0;
    const double formants[2][2] = { { 800.0, 80.0 }, { 1150.0, 90.0 } };
    // For each formant, the last output and the one before it. They carry over between notes, so
    // the filters ring on without a jump.
    double state[2][2] = {};
    for (int i = 0; i < length; ++i)
    {
        // At i = 30000 the quotient with 24000 is 1.25, so noteIndex is 1 and inNote is 0.25. The
        // largest i gives just under 16, so the index stays within the array.
        const int noteIndex = static_cast<int> (i / (rate * noteSeconds));
        const int note = melody[noteIndex];
        const double inNote = i / (rate * noteSeconds) - noteIndex;
        if (note == 0)
            continue;
        const double t = i / rate;
        // Equal temperament around note 69 at 440 Hz, so note 60 is about 261.6 Hz. The sine moves
        // the pitch by 0.4 percent either way, 5.5 times a second.
        const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0) * (1.0 + 0.004 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * t));
        // The phase is accumulated instead of computed from t, so it stays continuous while the
        // pitch changes. Dropping whole cycles keeps the number small and is inaudible, since h is
        // an integer and h whole cycles change no sine.
        phase += f0 / rate;
        phase -= std::floor (phase);
        double source = 0.0;
        // Stops at 45 percent of the rate, 21600 Hz, so nothing folds back: a note at 261.6 Hz
        // gets 82 harmonics.
        for (int h = 1; h * f0 < rate * 0.45; ++h)
            source += std::sin (2.0 * juce::MathConstants<double>::pi * h * phase) / h;

        double shaped = 0.0;
        for (int k = 0; k < 2; ++k)
        {
            // r sets how fast the resonance decays from the formant's bandwidth, about 0.995 for
            // 80 Hz. It stays below 1, which keeps the feedback below stable. w is the formant's
            // frequency as an angle per sample.
            const double r = std::exp (-juce::MathConstants<double>::pi * formants[k][1] / rate);
            const double w = 2.0 * juce::MathConstants<double>::pi * formants[k][0] / rate;
            const double y = (1.0 - r) * source + 2.0 * r * std::cos (w) * state[k][0] - r * r * state[k][1];
            // The older value is shifted before the newer one is overwritten; the other way round
            // both would hold y.
            state[k][1] = state[k][0];
            state[k][0] = y;
            shaped += y;
        }
        // Rises over the first twentieth of a note (25 ms) and falls over the last tenth (50 ms),
        // reaching zero at note boundaries so that pitch changes do not click.
        const double envelope = std::min ({ 1.0, inNote * 20.0, (1.0 - inNote) * 10.0 });
        voice.setSample (0, i, static_cast<float> (0.25 * envelope * (0.3 * source + shaped)));
    }
    // Brings the peak to 0.5, about -6 dBFS. The lower bound guards the division against a silent
    // buffer.
    voice.applyGain (0.5f / std::max (voice.getMagnitude (0, 0, length), 1e-6f));

    const auto inputFile = outDir.getChildFile ("demo-melody.wav");
    const auto outputFile = outDir.getChildFile ("demo-" + fileNameOf (productId) + ".wav");
    if (! writeAudio (inputFile, voice, 0, length, rate))
        usageError (command, "cannot write '" + inputFile.getFullPathName() + "'");

    // Rendering happens in place, so the mono melody is copied to two channels and voice itself
    // stays unprocessed.
    juce::AudioBuffer<float> stereo (2, length);
    stereo.copyFrom (0, 0, voice, 0, 0, length);
    stereo.copyFrom (1, 0, voice, 0, 0, length);
    Processor processor (productId);
    // The buffer is exactly as long as the melody, so there is no extra tail, and the latency is
    // reported below but not removed.
    const auto result = renderBuffer (processor, stereo, rate, 512, false);
    if (! writeAudio (outputFile, stereo, 0, length, rate))
        usageError (command, "cannot write '" + outputFile.getFullPathName() + "'");

    std::cout << "Wrote " << inputFile.getFullPathName() << "\n"
              << "      a sung-like C-major melody, " << juce::String (length / rate, 1) << " s, mono, 48 kHz\n"
              << "Wrote " << outputFile.getFullPathName() << "\n"
              << (productId == 51 ? juce::String ("      the same melody through Vorn Twin Choir with default settings (C major, voices +4\n"
                                                  "      and +7 snapped to the scale, spread 0.7, mix 0.5), stereo, latency ")
                                  : "      the same melody through Vorn " + juce::String (makeDescriptor (productId).name)
                                        + " with default settings, stereo, latency ")
              << result.latency << " samples, rendered at "
              << juce::roundToInt (length / rate / std::max (result.seconds, 1e-9)) << "x real time" << std::endl;
}

} // namespace vorntool
