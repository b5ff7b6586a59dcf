// A small Windows VST3 host for the Windows build of the module, run under Wine by
// `make windows-test`. It loads the module the way a Windows host does (LoadLibrary, InitDll,
// GetPluginFactory, ExitDll) and talks to it through the SDK's bare interfaces only; the framework
// serves for reading and writing audio files, never for talking to the module.
//
//     vorn_windows_module_host identity MODULE.vst3
//         the factory, its three classes, the compatibility JSON, the buses and the version
//         resource, each held to its exact value
//     vorn_windows_module_host render MODULE.vst3 IN.wav OUT.wav [--expect REFERENCE.wav]
//         processes IN in blocks of 512 as `vorn render --product 51 IN OUT` does and writes the
//         result as 32-bit float WAV; with --expect, fails unless every sample is within 1e-4 of
//         the reference
//     vorn_windows_module_host play MODULE.vst3 FILE.mid OUT.wav --expect REFERENCE.wav
//         an instrument plays the MIDI file as `vorn render --product ID --midi FILE.mid` does,
//         for as long as the reference lasts, and must match it within 1e-4
//     vorn_windows_module_host bench MODULE.vst3 SECONDS
//         prints how many times faster than real time the module processes SECONDS of the sung
//         tone `vorn bench` uses
//
// Every command takes --product ID for the module of another product than Twin Choir (51).
// Exits 0 when every check passed, 1 with one line naming the first failure otherwise, and 2 on
// bad arguments.

#include "app/MidiRendering.h"
#include "core/ProductCatalog.h"
#include "app/SungTone.h"
#include "tests/support/BareVst3Host.h"
#include "tests/support/BareVst3Playback.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace vornhost;

// ---- checks ------------------------------------------------------------------------------------

struct CheckFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The condition ends the run by exception, not by a return value: CheckFailure leaves the checks,
// render or bench and is caught in main, which returns 1. Callers build the message even when the
// check passes, so everything named in it must already be valid to read.
void check (bool ok, const std::string& what)
{
    if (! ok)
        throw CheckFailure (what);
}

// Both types must compare with == and convert to juce::String, which is used for the message
// alone. Two raw character pointers would compare by address, so callers wrap at least one side of
// a text comparison in a string object.
template <typename A, typename B>
void checkEqual (const A& actual, const B& expected, const std::string& what)
{
    if (! (actual == expected))
        throw CheckFailure (what + ": expected \"" + juce::String (expected).toStdString() + "\", got \""
                            + juce::String (actual).toStdString() + "\"");
}

// The exact code counts, not success or failure as such: kResultFalse where kResultOk is expected
// fails, and so does an error other than the expected one. Codes print as signed decimals, so
// kNoInterface, which is 0x80004002 on Windows, appears as -2147467262.
void checkResult (tresult actual, tresult expected, const std::string& what)
{
    if (actual != expected)
        throw CheckFailure (what + ": expected result " + std::to_string (expected) + ", got " + std::to_string (actual));
}

// ---- identity ------------------------------------------------------------------------------------

// The product whose module is under test: Twin Choir's unless --product names another.
int productId = 51;
const Expected& product()
{
    static const Expected expected (productId);
    return expected;
}

// The processor's ID as the bytes a Windows host stores: COM's GUID layout, first word and the
// halves of the second little-endian, then the two four-character codes in reading order.
std::vector<unsigned char> processorClassBytes()
{
    std::vector<unsigned char> bytes { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'V', 'o', 'r', 'n' };
    for (const char c : std::string (moduleIdentity (productId).pluginCode))
        bytes.push_back (static_cast<unsigned char> (c));
    return bytes;
}

// The module, loaded and entered the way a Windows host does it; left and unloaded in reverse order.
class LoadedModule
{
public:
    // Looks up all three exports before calling any of them, then follows the order a VST3 module
    // requires: InitDll first, GetPluginFactory after it.
    explicit LoadedModule (const juce::File& file)
    {
        // The wide-character call takes the path as UTF-16, so a folder name outside the system
        // code page still loads.
        handle = LoadLibraryW (file.getFullPathName().toWideCharPointer());
        check (handle != nullptr, "LoadLibrary failed for " + file.getFullPathName().toStdString() + " (error "
                                      + std::to_string (GetLastError()) + ")");

        // The detour through void* keeps the compiler from warning about a cast between unrelated
        // function types, since GetProcAddress returns a generic function pointer.
        auto* init = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (handle, "InitDll")));
        exitDll = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (handle, "ExitDll")));
        auto* getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (
            reinterpret_cast<void*> (GetProcAddress (handle, "GetPluginFactory")));
        check (init != nullptr, "the module does not export InitDll");
        check (exitDll != nullptr, "the module does not export ExitDll");
        check (getFactory != nullptr, "the module does not export GetPluginFactory");

        entered = init();
        check (entered, "InitDll returned false");
        factory.reset (getFactory());
        check (factory != nullptr, "GetPluginFactory returned nothing");
    }

    // The order matters. Releasing the factory runs code inside the DLL, so it has to happen
    // before ExitDll, and FreeLibrary comes last because it unmaps that code. Every object
    // obtained from the factory must be gone by now too; the functions that use it keep theirs in
    // local variables.
    ~LoadedModule()
    {
        factory.reset();
        if (entered)
            exitDll();
        if (handle != nullptr)
            FreeLibrary (handle);
    }

    // A copy would call ExitDll and FreeLibrary a second time for the same load.
    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    // Callers borrow this by reference, so the LoadedModule must outlive whatever they do with it.
    Owned<IPluginFactory> factory;

private:
    HMODULE handle = nullptr;
    bool (*exitDll)() = nullptr;
    bool entered = false;
};

void checkFactory (IPluginFactory& factory)
{
    PFactoryInfo info;
    checkResult (factory.getFactoryInfo (&info), kResultOk, "getFactoryInfo");
    checkEqual (juce::String (info.vendor), kVendor, "factory vendor");
    checkEqual (juce::String (info.url), "", "factory URL");
    checkEqual (juce::String (info.email), "", "factory e-mail");
    check ((info.flags & PFactoryInfo::kUnicode) != 0, "the factory does not say its strings are Unicode");
    checkEqual (factory.countClasses(), 3, "class count");

    auto factory2 = query<IPluginFactory2> (factory, IPluginFactory2_iid);
    auto factory3 = query<IPluginFactory3> (factory, IPluginFactory3_iid);
    check (factory2 != nullptr, "the factory is no IPluginFactory2");
    check (factory3 != nullptr, "the factory is no IPluginFactory3");

    for (int32 index = 0; index < 3; ++index)
    {
        const auto& expected = product().classes[index];
        const juce::String name (product().name), subCategories (expected.subCategories);
        const std::string where = std::string ("class ") + std::to_string (index) + " (" + expected.category + ") ";

        PClassInfo plain;
        checkResult (factory.getClassInfo (index, &plain), kResultOk, where + "getClassInfo");
        checkEqual (hex (plain.cid), hex (expected.cid), where + "ID");
        checkEqual (juce::String (plain.category), expected.category, where + "category");
        checkEqual (juce::String (plain.name), name, where + "name");
        checkEqual (plain.cardinality, (int32) PClassInfo::kManyInstances, where + "cardinality");

        PClassInfo2 info2;
        checkResult (factory2->getClassInfo2 (index, &info2), kResultOk, where + "getClassInfo2");
        checkEqual (hex (info2.cid), hex (expected.cid), where + "ID (2)");
        checkEqual (juce::String (info2.category), expected.category, where + "category (2)");
        checkEqual (juce::String (info2.name), name, where + "name (2)");
        checkEqual (juce::String (info2.subCategories), subCategories, where + "sub-categories");
        checkEqual (juce::String (info2.vendor), kVendor, where + "vendor");
        checkEqual (juce::String (info2.version), kVersion, where + "version");
        checkEqual (juce::String (info2.sdkVersion), kVstVersionString, where + "SDK version");
        checkEqual (info2.classFlags, expected.classFlags, where + "class flags");
        checkEqual (info2.cardinality, (int32) PClassInfo::kManyInstances, where + "cardinality (2)");

        PClassInfoW infoW;
        checkResult (factory3->getClassInfoUnicode (index, &infoW), kResultOk, where + "getClassInfoUnicode");
        checkEqual (hex (infoW.cid), hex (expected.cid), where + "ID (Unicode)");
        checkEqual (juce::String (infoW.category), expected.category, where + "category (Unicode)");
        checkEqual (juce::String (narrow (infoW.name)), name, where + "name (Unicode)");
        checkEqual (juce::String (infoW.subCategories), subCategories, where + "sub-categories (Unicode)");
        checkEqual (narrow (infoW.vendor), kVendor, where + "vendor (Unicode)");
        checkEqual (narrow (infoW.version), kVersion, where + "version (Unicode)");
        checkEqual (narrow (infoW.sdkVersion), kVstVersionString, where + "SDK version (Unicode)");
        checkEqual (infoW.classFlags, expected.classFlags, where + "class flags (Unicode)");
    }
    const auto bytes = processorClassBytes();
    checkEqual (hex (product().processorClass().cid), hex (bytes.data(), bytes.size()), "processor class ID in COM byte order");

    PClassInfo2 outside;
    checkResult (factory2->getClassInfo2 (3, &outside), kInvalidArgument, "class info past the last class");
    checkResult (factory2->getClassInfo2 (-1, &outside), kInvalidArgument, "class info before the first class");
}

void checkCompatibilityClass (IPluginFactory& factory)
{
    tresult result = kResultFalse;
    auto compatibility = create<IPluginCompatibility> (factory, product().compatibilityClass().cid, kPluginCompatibilityIid, result);
    checkResult (result, kResultOk, "creating the compatibility class");
    check (compatibility != nullptr, "the compatibility class came back empty");

    // A module that replaces nothing says [] and not a byte more.
    MemoryStream stream;
    checkResult (compatibility->getCompatibilityJSON (&stream), kResultOk, "getCompatibilityJSON");
    checkEqual (juce::String (stream.bytes), "[]", "compatibility JSON");
    checkEqual (stream.bytes.size(), size_t { 2 }, "compatibility JSON length");

    auto wrong = create<Vst::IComponent> (factory, product().compatibilityClass().cid, Vst::IComponent_iid, result);
    checkResult (result, kNoInterface, "the compatibility class asked for IComponent");
    check (wrong == nullptr, "the compatibility class handed out an interface it does not have");
}

void checkBuses (IPluginFactory& factory)
{
    tresult result = kResultFalse;
    auto component = create<Vst::IComponent> (factory, product().processorClass().cid, Vst::IComponent_iid, result);
    checkResult (result, kResultOk, "creating the processor");
    check (component != nullptr, "the processor came back empty");
    checkResult (component->initialize (nullptr), kResultOk, "initialising the processor without a host context");

    // An effect has one stereo bus in and one out; an instrument takes notes on an event bus and
    // has no audio input at all.
    const bool instrument = product().instrument;
    checkEqual (component->getBusCount (Vst::kEvent, Vst::kInput), instrument ? 1 : 0, "event input bus count");
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        const std::string where = direction == Vst::kInput ? "input bus " : "output bus ";
        const bool none = instrument && direction == Vst::kInput;
        checkEqual (component->getBusCount (Vst::kAudio, direction), none ? 0 : 1, where + "count");
        if (none)
            continue;
        Vst::BusInfo bus {};
        checkResult (component->getBusInfo (Vst::kAudio, direction, 0, bus), kResultOk, where + "info");
        checkEqual (bus.channelCount, 2, where + "channels");
    }
    checkResult (component->terminate(), kResultOk, "terminating the processor");
}

// One value of the module's version resource, read as any Windows program reads it.
juce::String versionString (const std::vector<char>& data, const wchar_t* name)
{
    // The folder name joins language and code page in hexadecimal: 0409 is US English and 04E4 is
    // 1252, the same pair that checkVersionResource expects in the translation list. A string
    // table under another pair is not found here.
    const auto path = juce::String ("\\StringFileInfo\\040904E4\\") + juce::String (name);
    void* value = nullptr;
    UINT length = 0;
    // The placeholder goes into the comparison like a real value, so an absent entry fails with a
    // message that says what was expected and that nothing was there.
    if (! VerQueryValueW (data.data(), path.toWideCharPointer(), &value, &length) || value == nullptr)
        return "(missing)";
    return juce::String (static_cast<const wchar_t*> (value));
}

juce::String dottedVersion (DWORD high, DWORD low)
{
    return juce::String (HIWORD (high)) + "." + juce::String (LOWORD (high)) + "." + juce::String (HIWORD (low)) + "."
           + juce::String (LOWORD (low));
}

void checkVersionResource (const juce::File& module)
{
    const auto path = module.getFullPathName();
    DWORD ignored = 0;
    const auto size = GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored);
    check (size > 0, "the module has no version resource");
    std::vector<char> data (size);
    check (GetFileVersionInfoW (path.toWideCharPointer(), 0, size, data.data()) != 0, "GetFileVersionInfo failed");

    // The string table is US English in code page 1252, and says so in its translation list.
    struct Translation
    {
        WORD language, codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    check (VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations), &length)
               && length >= sizeof (Translation),
           "the version resource lists no translation");
    checkEqual ((int) translations[0].language, 0x0409, "version resource language");
    checkEqual ((int) translations[0].codePage, 1252, "version resource code page");

    checkEqual (versionString (data, L"CompanyName"), kVendor, "version resource CompanyName");
    checkEqual (versionString (data, L"FileDescription"), juce::String (product().name), "version resource FileDescription");
    checkEqual (versionString (data, L"ProductName"), juce::String (product().name), "version resource ProductName");
    checkEqual (versionString (data, L"FileVersion"), kVersion, "version resource FileVersion");
    checkEqual (versionString (data, L"ProductVersion"), kVersion, "version resource ProductVersion");

    VS_FIXEDFILEINFO* fixed = nullptr;
    check (VerQueryValueW (data.data(), L"\\", reinterpret_cast<void**> (&fixed), &length) && fixed != nullptr,
           "the version resource has no fixed file info");
    checkEqual (dottedVersion (fixed->dwFileVersionMS, fixed->dwFileVersionLS), "0.4.0.0", "fixed file version");
    checkEqual (dottedVersion (fixed->dwProductVersionMS, fixed->dwProductVersionLS), "0.0.0.0", "fixed product version");
}

// ---- audio ---------------------------------------------------------------------------------------

constexpr int kBlockSize = 512; // `vorn render`'s default

// `count` samples of `input` from `start` into `output` through the running processor (an
// effect, so no MIDI); no allocation here.
tresult processBlock (RunningProcessor& running, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                      int start, int count)
{
    static const std::vector<MidiAt> noMidi;
    const int last = input.getNumChannels() - 1;
    const float* in[] = { input.getReadPointer (0, start), input.getReadPointer (last, start) };
    float* out[] = { output.getWritePointer (0, start), output.getWritePointer (last, start) };
    return running.process (in, out, count, noMidi);
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // The true argument makes the format delete the stream if it cannot open it as WAV; otherwise
    // the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    check (reader != nullptr, "cannot read " + file.getFullPathName().toStdString() + " as WAV");
    check (reader->numChannels == 1 || reader->numChannels == 2,
           file.getFileName().toStdString() + " has " + std::to_string (reader->numChannels) + " channels, not 1 or 2");
    // The limit keeps the casts to int below exact and leaves room for block arithmetic: 2^30 plus
    // one block of 512 is still far under the int maximum of 2^31 - 1.
    check (reader->lengthInSamples < (1 << 30), file.getFileName().toStdString() + " is too long");
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    check (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true),
           "cannot read the samples of " + file.getFileName().toStdString());
    sampleRate = reader->sampleRate;
    return audio;
}

// The file is complete once this function returns, because destroying the writer finishes the
// header.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // JUCE's output streams append to an existing file, so an old result would otherwise stay in
    // front of the new one.
    file.deleteFile();
    auto stream = file.createOutputStream();
    check (stream != nullptr, "cannot write " + file.getFullPathName().toStdString());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned> (audio.getNumChannels()), 32, {}, 0));
    check (writer != nullptr, "cannot write a 32-bit float WAV");
    stream.release(); // the writer owns it now
    check (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()), "writing the output failed");
}

int compareWithReference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected);

int render (IPluginFactory& factory, const juce::File& inputFile, const juce::File& outputFile, const juce::File& reference)
{
    double rate = 0.0;
    const auto input = readWav (inputFile, rate);
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    output.clear();
    {
        RunningProcessor running (factory, product(), input.getNumChannels(), rate, kBlockSize);
        check (running.error.empty(), running.error);
        for (int start = 0; start < input.getNumSamples(); start += kBlockSize)
        {
            const int count = std::min (kBlockSize, input.getNumSamples() - start);
            checkResult (processBlock (running, input, output, start, count), kResultOk,
                         "process at sample " + std::to_string (start));
        }
    }
    writeWav (outputFile, output, rate);
    std::cout << "rendered " << input.getNumSamples() << " samples x " << input.getNumChannels() << " channels at "
              << rate << " Hz into " << outputFile.getFullPathName() << "\n";

    if (reference == juce::File())
        return 0;

    double referenceRate = 0.0;
    const auto expected = readWav (reference, referenceRate);
    checkEqual (referenceRate, rate, "reference sample rate");
    return compareWithReference (output, expected);
}

int compareWithReference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected)
{
    checkEqual (expected.getNumChannels(), output.getNumChannels(), "reference channel count");
    checkEqual (expected.getNumSamples(), output.getNumSamples(), "reference length");
    float largest = 0.0f;
    int where = 0;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            if (const auto d = std::abs (output.getSample (c, i) - expected.getSample (c, i)); ! (d <= largest))
            {
                largest = d; // NaN compares false and lands here too
                where = i;
            }
    std::cout << "largest difference from the reference: " << largest << " (sample " << where << ")\n";
    check (largest <= 1.0e-4f, "the output differs from the reference by " + std::to_string (largest) + " at sample "
                                   + std::to_string (where));
    check (output.getMagnitude (0, output.getNumSamples()) > 0.01f, "the output is silent");
    return 0;
}

// An instrument plays a MIDI file through the module, in blocks of 512, as `vorn render --product
// ID --midi FILE` does on Linux, for as long as the reference rendering lasts, and must match it
// within 1e-4.
int play (IPluginFactory& factory, const juce::File& midiFile, const juce::File& outputFile, const juce::File& reference)
{
    double rate = 0.0;
    const auto expected = readWav (reference, rate);
    vorntool::MidiScore score;
    juce::String error;
    check (vorntool::readMidiScore (midiFile, rate, score, error), "cannot play " + midiFile.getFileName().toStdString()
                                                                        + ": " + error.toStdString());
    const int length = expected.getNumSamples();
    juce::AudioBuffer<float> silence (2, length), output (2, length);
    silence.clear();
    output.clear();
    {
        RunningProcessor running (factory, product(), 2, rate, kBlockSize);
        check (running.error.empty(), running.error);
        std::vector<MidiAt> midi;
        midi.reserve (256);
        size_t next = 0;
        for (int start = 0; start < length; start += kBlockSize)
        {
            const int count = std::min (kBlockSize, length - start);
            midiOfBlock (score.events, next, start, count, midi);
            const float* in[] = { silence.getReadPointer (0, start), silence.getReadPointer (1, start) };
            float* out[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
            checkResult (running.process (in, out, count, midi), kResultOk, "process at sample " + std::to_string (start));
        }
    }
    writeWav (outputFile, output, rate);
    return compareWithReference (output, expected);
}

// The measurement of `vorn bench --product ID`, through the module: the same sung tone, stereo at
// 48 kHz in blocks of 512 (for an instrument the same 16-voice workload of chords, pedal and
// stealing), the best of five runs, each on a freshly activated processor.
int bench (IPluginFactory& factory, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int runs = 5;
    const int length = static_cast<int> (seconds * rate);
    const bool instrument = product().instrument;
    auto input = vorntool::sungTone (length, rate);
    if (instrument)
        input.clear();
    const auto workload = instrument ? (isDrumKit (productId) ? vorntool::drumBenchWorkload (rate, length)
                                                              : vorntool::benchWorkload (rate, length))
                                     : std::vector<vorntool::TimedMidi> {};
    juce::AudioBuffer<float> output (2, length);
    std::vector<MidiAt> midi;
    midi.reserve (256);

    double best = 1.0e9;
    for (int run = 0; run < runs; ++run)
    {
        RunningProcessor running (factory, product(), 2, rate, kBlockSize);
        check (running.error.empty(), running.error);
        size_t next = 0;
        const auto started = std::chrono::steady_clock::now();
        for (int start = 0; start < length; start += kBlockSize)
        {
            const int count = std::min (kBlockSize, length - start);
            midiOfBlock (workload, next, start, count, midi);
            const float* in[] = { input.getReadPointer (0, start), input.getReadPointer (1, start) };
            float* out[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
            checkResult (running.process (in, out, count, midi), kResultOk, "process at sample " + std::to_string (start));
        }
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    }
    check (output.getMagnitude (0, length) > 0.01f, "the output is silent");
    std::cout << "audio     " << seconds << " s at 48000 Hz stereo, blocks of " << kBlockSize << ", best of " << runs
              << " runs\n"
              << "speed     " << juce::String (seconds / std::max (best, 1.0e-9), 1) << "x real time\n";
    return 0;
}

int usage()
{
    std::cerr << "usage: vorn_windows_module_host identity MODULE | render MODULE IN OUT [--expect REF]\n"
                 "           | play MODULE FILE.mid OUT --expect REF | bench MODULE SECONDS   [--product ID]\n";
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args (argv + 1, argc - 1);
    // --product ID, anywhere after the command, names the product whose module this is.
    if (const int at = args.indexOf ("--product"); at >= 1 && at + 1 < args.size())
    {
        productId = args[at + 1].getIntValue();
        args.removeRange (at, 2);
        if (moduleIdentity (productId).name.empty())
            return usage();
    }
    if (args.size() < 2)
        return usage();
    const auto command = args[0];
    const juce::File module (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    try
    {
        if (command == "identity" && args.size() == 2)
        {
            LoadedModule loaded (module);
            checkFactory (*loaded.factory);
            checkCompatibilityClass (*loaded.factory);
            checkBuses (*loaded.factory);
            checkVersionResource (module);
            std::cout << "identity: factory, three classes, compatibility JSON, buses and version resource as expected\n";
            return 0;
        }
        if (command == "render" && (args.size() == 4 || (args.size() == 6 && args[4] == "--expect")))
        {
            const auto cwd = juce::File::getCurrentWorkingDirectory();
            LoadedModule loaded (module);
            return render (*loaded.factory, cwd.getChildFile (args[2]), cwd.getChildFile (args[3]),
                           args.size() == 6 ? cwd.getChildFile (args[5]) : juce::File());
        }
        if (command == "play" && args.size() == 6 && args[4] == "--expect" && product().instrument)
        {
            const auto cwd = juce::File::getCurrentWorkingDirectory();
            LoadedModule loaded (module);
            return play (*loaded.factory, cwd.getChildFile (args[2]), cwd.getChildFile (args[3]), cwd.getChildFile (args[5]));
        }
        if (command == "bench" && args.size() == 3 && args[2].getDoubleValue() > 0.0)
        {
            LoadedModule loaded (module);
            return bench (*loaded.factory, args[2].getDoubleValue());
        }
    }
    catch (const CheckFailure& failure)
    {
        std::cerr << "FAILED: " << failure.what() << "\n";
        return 1;
    }
    return usage();
}
