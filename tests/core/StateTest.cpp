// Saved state, preset files and impulse-response files: round trips, refusals and the limits
// that keep damaged or hostile input harmless.

#include "core/Processor.h"
#include "core/StateFormat.h"
#include "engines/colour/ColourEngine.h"
#include "tests/support/ParameterEvents.h"
#include "tests/support/ProcessorTesting.h"
#include "tests/support/StateInvariants.h"
#include "tests/support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Tests compare these bytes to decide whether a state changed, which relies on the same state
// always being written as the same bytes.
juce::MemoryBlock stateOf (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Hands saved bytes back as the host does.
void restore (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// The XML text of a state, for readable failure messages.
std::string xmlOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()).toStdString() : "(none)";
}

// Takes well-formed XML only: parseXML returns null for anything else and the result is
// dereferenced. Damaged input goes through rawBlob instead.
juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Raw wrapper bytes around any bytes, without going through the XML writer (which would
// repair what a hostile state breaks).
juce::MemoryBlock rawBlob (const std::string& bytes, juce::uint32 declaredLength,
                           juce::uint32 magic = vornstate::kXmlBinaryMagic)
{
    // Layout: four bytes of magic, four bytes of length, the text, then a zero byte. The length is
    // whatever the caller declares, independent of the text, so a case can claim more or less than
    // it holds.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (static_cast<int> (magic));
    out.writeInt (static_cast<int> (declaredLength));
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    // While writing, the stream may grow the block beyond what was written. Flushing trims it to
    // the real size before it is returned, so that tests of the size see true bytes.
    out.flush();
    return block;
}

// This overload has no magic argument, so the case with a different magic passes a std::string to
// reach the one above.
juce::MemoryBlock rawBlob (const juce::String& text, juce::uint32 declaredLength)
{
    return rawBlob (text.toStdString(), declaredLength);
}

// Reads the response held by the engine, not the stored one that the processor saves. They differ
// when the response has another rate than the host: 3 stored samples at 48 kHz are 6 taps at 96
// kHz. It suits products built on ColourEngine, and the reference is good only while that engine
// lives.
const std::vector<float>& engineTaps (Processor& p)
{
    auto* model = dynamic_cast<vornsuite::Model<vornsuite::ColourEngine>*> (p.getEngine());
    EXPECT_NE (model, nullptr);
    return model->engine.impulseResponseTaps();
}

//==============================================================================
TEST (State, EveryParameterRoundTripsThroughHostStateAndPresetFile)
{
    Processor source (51);
    const auto d = source.getDescriptor();
    // Values off the 0.001 grid's ties and away from the defaults.
    const float values[] = { 7.0f, 2.0f, -5.0f, 9.0f, 0.123f, -6.5f, 0.875f };
    // The values are in catalogue order, one for each of the seven parameters of product 51.
    // Another catalogue parameter would need another value here.
    for (int k = 0; k < d.paramCount; ++k)
        setValue (source, d.params[k].id, values[k]);
    // Bypass is not part of the descriptor, so the loop above does not reach it.
    setValue (source, "bypass", 1.0f);
    const auto blob = stateOf (source);

    TempFolder folder;
    // No extension is given here, yet the file is expected under choir.vornpreset.
    source.savePresetFile (folder.dir.getChildFile ("choir"));
    const auto presetFile = folder.dir.getChildFile ("choir.vornpreset");
    ASSERT_TRUE (presetFile.existsAsFile());
    juce::MemoryBlock fileBytes;
    presetFile.loadFileAsData (fileBytes);
    EXPECT_EQ (fileBytes, blob); // the preset file and the host blob are the same bytes

    Processor viaHost (51), viaPreset (51);
    restore (viaHost, blob);
    // The recorder has to be attached before the load. No title afterwards means that the load
    // succeeded silently.
    Messages messages (viaPreset);
    viaPreset.loadPresetFile (presetFile);
    EXPECT_TRUE (messages.titles.isEmpty());

    for (auto* restored : { &viaHost, &viaPreset })
    {
        for (int k = 0; k < d.paramCount; ++k)
            EXPECT_NEAR (valueOf (*restored, d.params[k].id), values[k], 1e-4f) << d.params[k].id;
        EXPECT_EQ (valueOf (*restored, "bypass"), 1.0f);
        // Saving a restored state must give the original bytes, so values do not drift over
        // repeated saves and loads.
        EXPECT_EQ (stateOf (*restored), blob); // saved again: byte-identical
    }
}

TEST (State, AnotherProductsStateIsRefused)
{
    Processor choir (51), rail (50);
    // Both products have this parameter. With different values on each side, a state taken by
    // mistake would turn 3 into 5.
    setValue (rail, "key", 5.0f);
    setValue (choir, "key", 3.0f);
    const auto railState = stateOf (rail);
    const auto before = stateOf (choir);

    restore (choir, railState);
    // Comparing the whole state catches a change to any saved value, not just to key.
    EXPECT_EQ (stateOf (choir), before);

    TempFolder folder;
    rail.savePresetFile (folder.dir.getChildFile ("rail.vornpreset"));
    // The same refusal by the file route: the host route is silent, while a file chosen by the
    // user has to produce exactly one message.
    Messages messages (choir);
    choir.loadPresetFile (folder.dir.getChildFile ("rail.vornpreset"));
    ASSERT_EQ (messages.titles.size(), 1);
    EXPECT_EQ (messages.titles[0], "Wrong preset");
    EXPECT_EQ (messages.texts[0], "Choose a preset for this Vorn product.");
    EXPECT_EQ (stateOf (choir), before);
}

TEST (State, StateWithoutProductRestoresButIsNoPreset)
{
    // There is no product attribute. The host route accepts such a state for either product, but a
    // preset file has to name its product, so the same bytes are refused below.
    const auto blob = blobFromXml (R"(<VornState><PARAM id="key" value="4"/><PARAM id="spread" value="0.25"/></VornState>)");
    for (const int id : { 50, 51 })
    {
        Processor p (id);
        restore (p, blob);
        EXPECT_FLOAT_EQ (valueOf (p, "key"), 4.0f) << id;
    }

    TempFolder folder;
    const auto file = folder.dir.getChildFile ("anonymous.vornpreset");
    file.replaceWithData (blob.getData(), blob.getSize());
    // A new instance still has key at its default of 0, so a value of 4 would reveal that the
    // refused preset had been applied.
    Processor p (51);
    Messages messages (p);
    p.loadPresetFile (file);
    EXPECT_EQ (messages.titles, juce::StringArray ({ "Wrong preset" }));
    EXPECT_FLOAT_EQ (valueOf (p, "key"), 0.0f);

    // Not a state at all, and a file that cannot be read: the first is refused with the
    // message, the second is ignored silently.
    file.replaceWithText ("hello");
    p.loadPresetFile (file);
    p.loadPresetFile (folder.dir.getChildFile ("missing.vornpreset"));
    // One message came from the anonymous preset and one from the text file, so the missing file
    // added none.
    EXPECT_EQ (messages.titles.size(), 2);
}

TEST (State, RestoredValuesAreClampedAndNonFiniteOnesReset)
{
    Processor p (51);
    const auto blob = blobFromXml (R"(<VornState product="51">
        <PARAM id="key" value="nan"/> <PARAM id="scale" value="inf"/> <PARAM id="interval1" value="-40"/>
        <PARAM id="interval2" value="1e39"/> <PARAM id="spread" value="-inf"/> <PARAM id="output" value="99"/>
        <PARAM id="mix" value="0.25"/> <PARAM id="bypass" value="7"/></VornState>)");
    restore (p, blob);

    struct Expected
    {
        const char* id;
        float value;
    };
    // Finite values are clamped and the others fall back to the default: -40 becomes -12, while
    // inf for scale becomes 1. The value 1e39 is finite as a double but above the float maximum of
    // about 3.4e38. It must give 12, the top of the range, so the clamp has to come before any
    // narrowing to float, which would make it an infinity and reset it.
    for (const auto& e : { Expected { "key", 0.0f }, Expected { "scale", 1.0f }, Expected { "interval1", -12.0f },
                           Expected { "interval2", 12.0f }, Expected { "spread", 0.7f }, Expected { "output", 12.0f },
                           Expected { "mix", 0.25f }, Expected { "bypass", 1.0f } })
        EXPECT_NEAR (valueOf (p, e.id), e.value, 1e-4f) << e.id;

    // And the engine runs on them.
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    audio.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (std::isfinite (audio.getSample (0, i)));
}

TEST (State, NumbersInTheStateAreReadWithoutTheFrameworksParser)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const auto inf = std::numeric_limits<double>::infinity();
    // The reader takes the leading number and ignores what follows, so "0.5abc" is 0.5, and text
    // with no number gives 0. Exponents too large for a double become a signed infinity, and those
    // too small become zero. The comparison treats -0.0 and 0.0 as equal, so the sign of such a
    // zero is left open.
    for (const auto& c : { Case { "0.25", 0.25 }, Case { " -12 ", -12.0 }, Case { "+3.5", 3.5 }, Case { "7e2", 700.0 },
                           Case { "1e39", 1e39 }, Case { "abc", 0.0 }, Case { "", 0.0 }, Case { "0.5abc", 0.5 },
                           Case { "1e99999999999", inf }, Case { "-1e99999999999", -inf }, Case { "1e-99999999999", 0.0 },
                           Case { "-1e-99999999999", 0.0 }, Case { "inf", inf } })
        EXPECT_EQ (vornstate::readStateNumber (juce::var (c.text)), c.expected) << c.text;
    // NaN is unequal to itself, so it needs its own check outside the table.
    EXPECT_TRUE (std::isnan (vornstate::readStateNumber (juce::var ("nan"))));
    EXPECT_EQ (vornstate::readStateNumber (juce::var (0.75)), 0.75);

    // Exponents long enough to overflow the framework's reader, in a whole state: the huge one is
    // no usable value (the default), the tiny one is 0.
    Processor p (51);
    const auto blob = blobFromXml (R"(<VornState product="51"><PARAM id="interval1" value="1e99999999999"/>
        <PARAM id="interval2" value="-1e-99999999999"/></VornState>)");
    restore (p, blob);
    // The overflowing text becomes an infinity and so resets to the default of 4. The tiny one
    // becomes 0, an ordinary value within the range, and is applied.
    EXPECT_EQ (valueOf (p, "interval1"), 4.0f);
    EXPECT_NEAR (valueOf (p, "interval2"), 0.0f, 1e-4f);
}

//==============================================================================
juce::String cabinetState (const juce::String& irText, const juce::String& extra = {})
{
    // The arguments are pasted in unescaped, so irText must not contain a quote or markup, and
    // extra has to be complete name="value" pairs. The room parameter shows whether the rest of
    // the state was taken when the response is skipped.
    return R"(<VornState product="53" cabinetIR=")" + irText + R"(" cabinetName="Room A" )" + extra
           + R"(><PARAM id="room" value="0.5"/></VornState>)";
}

TEST (State, CabinetResponseLimits)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        bool accepted;
    };
    // The limits themselves are allowed: 2048 samples and a magnitude of 4.0 pass, and the next
    // step up fails. One bad sample rejects the whole response, as the NaN case shows: its valid
    // 0.5 is not kept.
    const Case cases[] = {
        { "2048 samples (8192 bytes)", std::vector<float> (2048, 0.01f), true },
        { "2049 samples (8196 bytes)", std::vector<float> (2049, 0.01f), false },
        { "a single 4.0", { 4.0f }, true },
        { "a single 4.0001", { 4.0001f }, false },
        { "a NaN", { 0.5f, std::numeric_limits<float>::quiet_NaN() }, false },
        { "an infinity", { -std::numeric_limits<float>::infinity() }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor p (53);
        // Preparing first gives the restore a host rate. These states name no cabinetRate, so the
        // response is taken to be at that rate, is not resampled, and the engine's taps can be
        // compared directly with the samples.
        p.prepareToPlay (48000.0, 64);
        const auto blob = blobFromXml (cabinetState (vornstate::encodeSamples (c.samples)));
        restore (p, blob);
        EXPECT_FLOAT_EQ (valueOf (p, "room"), 0.5f); // parameters are restored either way
        if (c.accepted)
        {
            EXPECT_EQ (p.getStoredImpulseResponse(), c.samples);
            EXPECT_EQ (p.getCabinetName(), "Room A");
            EXPECT_EQ (engineTaps (p), c.samples);
        }
        else
        {
            EXPECT_TRUE (p.getStoredImpulseResponse().empty());
            EXPECT_EQ (p.getCabinetName(), "Original procedural cabinet");
            EXPECT_EQ (engineTaps (p).size(), 256u); // the procedural response stays
        }
    }
}

TEST (State, CabinetTextThatIsNotWhatItClaimsIsSkipped)
{
    // The format is a byte count, a dot, then characters of six bits each, so 8 bytes need 11
    // characters (64 / 6, rounded up). The negative count and the text with a space both have 11,
    // which leaves the sign and the space as their only faults. "6." with 8 characters is
    // consistent in itself, but 6 bytes do not divide into 4-byte floats.
    const juce::String texts[] = {
        "",
        "8.",                               // too few characters for 8 bytes
        "8.AAAAAAAAAAAAAAAA",               // too many
        "2000000000.AAAA",                  // a count that would allocate gigabytes
        "-8.AAAAAAAAAAA",                   // a negative count
        "6.AAAAAAAA",                       // not whole samples
        "8.AAAA AAAAAA",                    // a character outside the alphabet
        "nonsense",
    };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.toStdString());
        Processor p (53);
        const auto blob = blobFromXml (cabinetState (text));
        restore (p, blob);
        EXPECT_TRUE (p.getStoredImpulseResponse().empty());
        EXPECT_FLOAT_EQ (valueOf (p, "room"), 0.5f);
    }
}

TEST (State, CabinetRateIsClampedOrTakenFromTheHost)
{
    const auto ir = vornstate::encodeSamples ({ 0.5f, 0.25f });
    struct Case
    {
        juce::String extra;
        double expectedRate;
    };
    // Finite rates are clamped to 8000..384000 Hz. A missing rate and one that is not a number
    // both fall back to the rate given to prepareToPlay, which therefore has to come before the
    // restore.
    for (const auto& c : { Case { R"(cabinetRate="1000")", 8000.0 }, Case { R"(cabinetRate="1e9")", 384000.0 },
                           Case { "", 44100.0 }, Case { R"(cabinetRate="nan")", 44100.0 },
                           Case { R"(cabinetRate="96000")", 96000.0 } })
    {
        SCOPED_TRACE (c.extra.toStdString());
        Processor p (53);
        p.prepareToPlay (44100.0, 64);
        const auto blob = blobFromXml (cabinetState (ir, c.extra));
        restore (p, blob);
        EXPECT_EQ (p.getImpulseResponseRate(), c.expectedRate);
    }
}

TEST (State, CabinetResponseTravelsWithTheStateAndAStateWithoutOneKeepsIt)
{
    Processor source (53);
    source.prepareToPlay (48000.0, 64);
    const auto blob = blobFromXml (cabinetState (vornstate::encodeSamples ({ 1.0f, -0.5f, 0.25f }), R"(cabinetRate="48000")"));
    restore (source, blob);
    const auto saved = stateOf (source);

    Processor copy (53);
    // A different host rate from the source's, so the stored response and the engine's taps have
    // to diverge.
    copy.prepareToPlay (96000.0, 64);
    restore (copy, saved);
    EXPECT_EQ (copy.getStoredImpulseResponse(), source.getStoredImpulseResponse());
    EXPECT_EQ (copy.getImpulseResponseRate(), 48000.0);
    EXPECT_EQ (engineTaps (copy).size(), 6u); // resampled to the host's 96 kHz
    // The saved state keeps the original 3 samples and their 48 kHz, not the 6 resampled taps, so
    // moving a session between host rates does not wear the response down.
    EXPECT_EQ (stateOf (copy), saved) << xmlOf (stateOf (copy)) << "\n" << xmlOf (saved);

    // This state has no cabinetIR attribute at all, which means "no change" and not "clear the
    // response".
    const auto plain = blobFromXml (R"(<VornState product="53"><PARAM id="room" value="0.9"/></VornState>)");
    restore (copy, plain);
    EXPECT_EQ (copy.getStoredImpulseResponse(), source.getStoredImpulseResponse());
    EXPECT_EQ (copy.getCabinetName(), "Room A");
}

//==============================================================================
TEST (ImpulseResponseFile, LongStereoFileIsCutAndLevelKept)
{
    TempFolder folder;
    // 100000 frames are far above the limit of 2048. A file that is too long is shortened, whereas
    // a saved state with too many samples has its response rejected.
    const auto file = folder.writeWav ("long.wav", 2, 100000, 48000.0,
                                       [] (int c, int i) { return c == 0 ? 0.5f : (i % 2 == 0 ? 0.25f : -0.25f); });
    Processor p (53);
    p.prepareToPlay (48000.0, 64);
    Messages messages (p);
    p.loadImpulseResponseFile (file);
    EXPECT_TRUE (messages.titles.isEmpty());
    const auto& ir = p.getStoredImpulseResponse();
    ASSERT_EQ (ir.size(), 2048u);
    EXPECT_FLOAT_EQ (ir[0], 0.375f); // (0.5 + 0.25) / 2, not normalised
    EXPECT_FLOAT_EQ (ir[1], 0.125f);
    EXPECT_EQ (p.getCabinetName(), "long.wav");
    EXPECT_EQ (p.getImpulseResponseRate(), 48000.0);
    // File and host rates are equal, so the engine holds exactly what was stored.
    EXPECT_EQ (engineTaps (p), ir);
}

TEST (ImpulseResponseFile, SixChannelsAreReadAsTheFirstTwoAveraged)
{
    TempFolder folder;
    const auto file = folder.writeWav ("surround.wav", 6, 300, 48000.0,
                                       [] (int c, int) { return 0.1f * static_cast<float> (c + 1); });
    Processor p (53);
    p.prepareToPlay (48000.0, 64);
    p.loadImpulseResponseFile (file);
    ASSERT_EQ (p.getStoredImpulseResponse().size(), 300u);
    // Channels hold 0.1, 0.2 and so on up to 0.6. The first two average 0.15, while an average
    // over all six would be 0.35.
    EXPECT_FLOAT_EQ (p.getStoredImpulseResponse()[10], 0.15f);
}

TEST (ImpulseResponseFile, ResampledToTheHostRate)
{
    TempFolder folder;
    const auto file = folder.writeWav ("ramp.wav", 1, 1000, 96000.0, [] (int, int i) { return 0.001f * static_cast<float> (i); });
    Processor p (53);
    p.prepareToPlay (48000.0, 64);
    p.loadImpulseResponseFile (file);
    // 1000 samples at 96 kHz become 500 at 48 kHz, and output sample 100 falls on source sample
    // 200, which is 0.2. A file is stored already resampled to the host rate, unlike a response
    // from a saved state, which is stored at its own rate and resampled for the engine.
    ASSERT_EQ (p.getStoredImpulseResponse().size(), 500u);
    EXPECT_NEAR (p.getStoredImpulseResponse()[100], 0.2f, 1e-6f);
}

TEST (ImpulseResponseFile, UnusableFilesGiveTheMessageAndKeepTheResponse)
{
    // A loaded response at the limit still travels with the state.
    {
        TempFolder folder;
        Processor loud (53);
        loud.prepareToPlay (48000.0, 64);
        // The peak of exactly 4.0 is the largest magnitude that a saved state accepts, so the file
        // loader and the state reader have to agree on the limit.
        loud.loadImpulseResponseFile (folder.writeWav ("edge.wav", 1, 64, 48000.0, [] (int, int i) { return i == 5 ? 4.0f : 0.1f; }));
        ASSERT_EQ (loud.getStoredImpulseResponse().size(), 64u);
        juce::MemoryBlock state;
        loud.getStateInformation (state);
        Processor restored (53);
        restored.prepareToPlay (48000.0, 64);
        restore (restored, state);
        EXPECT_EQ (restored.getStoredImpulseResponse(), loud.getStoredImpulseResponse());
    }

    TempFolder folder;
    Processor p (53);
    p.prepareToPlay (48000.0, 64);
    // A valid response is loaded first, so each failure below has something to preserve.
    p.loadImpulseResponseFile (folder.writeWav ("good.wav", 1, 64, 48000.0, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; }));
    const auto good = p.getStoredImpulseResponse();
    ASSERT_EQ (good.size(), 64u);

    const auto text = folder.dir.getChildFile ("notes.wav");
    text.replaceWithText ("definitely not audio");
    const auto empty = folder.writeWav ("empty.wav", 1, 0, 48000.0, [] (int, int) { return 0.0f; });
    // A header that claims a sample rate of zero.
    auto zeroRate = folder.writeWav ("zero-rate.wav", 1, 100, 48000.0, [] (int, int) { return 0.1f; });
    {
        juce::MemoryBlock bytes;
        zeroRate.loadFileAsData (bytes);
        const auto* begin = static_cast<const char*> (bytes.getData());
        const char tag[] = "fmt ";
        // The rate is found relative to the chunk tag: 4 bytes of tag, 4 of size, 2 of format and
        // 2 of channel count put it at offset 12. The search covers the four letters without the
        // string's terminator.
        const auto fmt = std::search (begin, begin + bytes.getSize(), tag, tag + 4) - begin;
        // If the tag is not found, fmt equals the file size and the test ends here, before memset
        // could write past the block.
        ASSERT_LT (fmt + 16, static_cast<long> (bytes.getSize()));
        std::memset (static_cast<char*> (bytes.getData()) + fmt + 12, 0, 4); // the rate field
        zeroRate.replaceWithData (bytes.getData(), bytes.getSize());
    }
    // The too-short file holds one sample at 192 kHz, which is a quarter of a sample at the host's
    // 48 kHz. The others fail on content, length, header rate, existence or level.
    const juce::File files[] = { text, empty, zeroRate, folder.dir.getChildFile ("missing.wav"),
                                 folder.writeWav ("too-short.wav", 1, 1, 192000.0, [] (int, int) { return 0.1f; }),
                                 // Louder than a saved state may hold: it would vanish on the next load.
                                 folder.writeWav ("too-loud.wav", 1, 64, 48000.0, [] (int, int i) { return i == 5 ? 4.5f : 0.1f; }) };
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        // A new recorder for each file, so each one has to produce exactly one message of its own.
        Messages messages (p);
        p.loadImpulseResponseFile (file);
        EXPECT_EQ (messages.titles, juce::StringArray ({ "IR load failed" }));
        EXPECT_EQ (messages.texts, juce::StringArray ({ "Choose a valid WAV, AIFF or FLAC impulse response." }));
        EXPECT_EQ (p.getStoredImpulseResponse(), good);
        EXPECT_EQ (p.getCabinetName(), "good.wav");
    }
}

//==============================================================================
TEST (PresetFile, TypedExtensionIsReplacedAndSavingNeverLeavesHalfAFile)
{
    TempFolder folder;
    Processor p (51);
    Messages messages (p);

    p.savePresetFile (folder.dir.getChildFile ("bright.txt"));
    EXPECT_TRUE (folder.dir.getChildFile ("bright.vornpreset").existsAsFile());
    EXPECT_FALSE (folder.dir.getChildFile ("bright.txt").exists());
    p.savePresetFile (folder.dir.getChildFile ("bright.vornpreset"));
    // The second save replaces the first file, and nothing else, such as a temporary file, may
    // remain beside it.
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A folder we may not write: the message, and the old file untouched.
    const auto locked = folder.dir.getChildFile ("locked");
    locked.createDirectory();
    const auto old = locked.getChildFile ("keep.vornpreset");
    old.replaceWithText ("previous");
    locked.setReadOnly (true);
    old.setReadOnly (true);
    const bool canStillWrite = locked.getChildFile ("probe").create().wasOk(); // root may ignore modes
    // Where the probe could be created, permissions are not enforced for this user and the save
    // would succeed, so the check is skipped. The directory case below still covers a failing
    // save.
    if (! canStillWrite)
    {
        p.savePresetFile (old);
        EXPECT_EQ (messages.titles, juce::StringArray ({ "Save failed" }));
        EXPECT_EQ (messages.texts, juce::StringArray ({ "Cannot write this preset." }));
        EXPECT_EQ (old.loadFileAsString(), "previous");
    }

    // A target that cannot be a file at all fails the same way, as root too.
    messages.titles.clear();
    // Creating a file inside it makes taken.vornpreset a directory, so the path that the save
    // resolves to cannot be replaced by a file.
    folder.dir.getChildFile ("taken.vornpreset").getChildFile ("inside").create();
    p.savePresetFile (folder.dir.getChildFile ("taken"));
    EXPECT_EQ (messages.titles, juce::StringArray ({ "Save failed" }));
}

TEST (PresetFile, DefaultResetsEveryCatalogParameterInItsOwnGestureAndLeavesBypass)
{
    Processor p (51);
    const auto d = p.getDescriptor();
    // The maximum of each range is used so that a reset has something to undo.
    for (int k = 0; k < d.paramCount; ++k)
        setValue (p, d.params[k].id, d.params[k].maximum);
    setValue (p, "bypass", 1.0f);

    // Attached after the values are set, so the recording contains the reset alone.
    ParameterEvents recorder (p);
    p.resetToDefaults();

    // The expected list is built from paramCount, which leaves bypass out: an event for bypass
    // would fail here even if its value ended up the same.
    EXPECT_EQ (recorder.events, gesturesInOrder (d.paramCount));
    for (int k = 0; k < d.paramCount; ++k)
        EXPECT_NEAR (valueOf (p, d.params[k].id), d.params[k].defaultValue, 1e-4f) << d.params[k].id;
    EXPECT_EQ (valueOf (p, "bypass"), 1.0f);
}

//==============================================================================
TEST (HostileState, WrapperAndXmlLimits)
{
    Processor p (51);
    setValue (p, "key", 3.0f);
    const auto before = stateOf (p);
    // If taken, this text changes key from 3 to 9, so a damaged variant that gets through shows up
    // as a changed state.
    const auto good = juce::String (R"(<VornState product="51"><PARAM id="key" value="9"/></VornState>)");

    const auto deep = juce::String::repeatedString ("<a>", 100000);

    // Broken UTF-8 (lead bytes with no continuation) inside an attribute.
    const std::string brokenText = R"(<VornState product="51"><PARAM id="key" value=")" + std::string (60, '\xd0')
                                   + R"("/></VornState>)";
    // Each entry damages one layer: the header, the declared length, the XML structure or the text
    // encoding. The cut of 12 characters is the length of the closing tag, so that case holds a
    // complete PARAM inside an unclosed root.
    const juce::MemoryBlock cases[] = {
        rawBlob (good, 0xFFFFFFF0u),                            // length far beyond the data
        rawBlob (deep, static_cast<juce::uint32> (deep.length())), // would recurse 100000 levels
        rawBlob (good.replace ("VornState", "OtherState"), 80), // wrong tag
        rawBlob (good, 10),                                     // cut after the root's name
        rawBlob (good, static_cast<juce::uint32> (good.length() - 12)), // cut before the root closes
        juce::MemoryBlock (7, true),                            // shorter than the header
        juce::MemoryBlock (2 << 20, true),                      // zeros, and far too large
        rawBlob (brokenText, static_cast<juce::uint32> (brokenText.size())),
        rawBlob (good.toStdString(), static_cast<juce::uint32> (good.length()), 0x12345678u), // not the wrapper
        // A processing instruction among the children, followed by text: the framework's parser
        // never returns from this one.
        rawBlob (good.replace ("/></VornState>", "/>x<?pi?>}}</VornState>"), 90),
        rawBlob (good.replace ("<PARAM", "<!-- note --><PARAM"), 90),
    };
    for (const auto& blob : cases)
    {
        SCOPED_TRACE (&blob - cases);
        restore (p, blob);
        EXPECT_EQ (stateOf (p), before) << xmlOf (stateOf (p)) << "\n" << xmlOf (before);
    }
    // A host may have nothing to hand back, so a null pointer with size 0 has to leave the state
    // alone.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (stateOf (p), before);

    // The same good text without a terminating zero inside its declared length still restores.
    auto noZero = rawBlob (good, static_cast<juce::uint32> (good.length()));
    noZero.setSize (noZero.getSize() - 1);
    restore (p, noZero);
    // This also shows that the good text itself is acceptable, so the refusals above are due to
    // the damage done to it.
    EXPECT_FLOAT_EQ (valueOf (p, "key"), 9.0f);
}

// Tens of thousands of mutations of real states: whatever the bytes, the processor neither
// crashes nor takes a value outside its ranges, and it still processes finite audio.
TEST (HostileState, MutatedRealStatesNeverHurt)
{
    // Index 0 belongs to product 51 and index 1 to product 53. The loop picks both seed and target
    // by the parity of i, which keeps them matched; otherwise the product check would refuse the
    // states before their contents were tested.
    std::vector<juce::MemoryBlock> seeds;
    {
        Processor choir (51);
        setValue (choir, "interval1", -7.0f);
        seeds.push_back (stateOf (choir));
        Processor cabinet (53);
        const auto withIr = blobFromXml (cabinetState (vornstate::encodeSamples (std::vector<float> (300, 0.1f)),
                                                       R"(cabinetRate="44100")"));
        restore (cabinet, withIr);
        seeds.push_back (stateOf (cabinet));
    }

    // A fixed seed gives the same mutations on each run, so a failure can be repeated.
    juce::Random random (20261214);
    Processor choir (51), cabinet (53);
    choir.prepareToPlay (48000.0, 32);
    cabinet.prepareToPlay (48000.0, 32);
    // What each processor's state was after its previous restore: nothing else in the loop sets
    // parameters or the response, so a difference is the work of the latest restore.
    juce::MemoryBlock lastState[2] = { stateOf (choir), stateOf (cabinet) };
    // Violations are tallied and checked once after the loop, which keeps one fault from printing
    // thousands of messages.
    int changed = 0, unchanged = 0, badValues = 0, badTaps = 0, badSamples = 0;
    juce::AudioBuffer<float> tone (2, 32);
    for (int f = 0; f < 32; ++f)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, f, 0.5f * std::sin (0.3f * static_cast<float> (f)));
    for (int i = 0; i < 30000; ++i)
    {
        // A copy of the seed, so damage does not build up from one iteration to the next and each
        // blob stays within eight edits of a real state.
        auto blob = seeds[static_cast<size_t> (i % 2)];
        const int edits = 1 + random.nextInt (8);
        for (int e = 0; e < edits; ++e)
        {
            // Pointer and size are fetched again for each edit, because an earlier one may have
            // resized the block.
            auto* bytes = static_cast<juce::uint8*> (blob.getData());
            const int size = static_cast<int> (blob.getSize());
            // The edits below need more than the 8 header bytes: one indexes bytes 0 to 7, and
            // another draws from size - 8, which must be positive.
            if (size <= 8)
                break;
            switch (random.nextInt (5))
            {
                case 0: bytes[random.nextInt (size)] ^= static_cast<juce::uint8> (1 << random.nextInt (8)); break;
                case 1: bytes[random.nextInt (size)] = static_cast<juce::uint8> (random.nextInt (256)); break;
                case 2: bytes[random.nextInt (8)] = static_cast<juce::uint8> (random.nextInt (256)); break; // header
                // Characters that matter to XML and to numbers reach deeper into the readers than
                // random bytes would. The string has 18 of them, so its terminator is not drawn.
                case 3: bytes[8 + random.nextInt (size - 8)] = static_cast<juce::uint8> ("<>\"=/.0123456789e-"[random.nextInt (18)]); break;
                // Cuts the block to between 1 byte and its full length, so the declared length may
                // then exceed the data.
                default: blob.setSize (static_cast<size_t> (random.nextInt (size) + 1)); break;
            }
        }

        auto& target = (i % 2 == 0) ? choir : cabinet;
        restore (target, blob);

        // Saved before any audio is processed, so the comparison reflects the restore alone.
        auto now = stateOf (target);
        auto& last = lastState[i % 2];
        if (now == last)
            ++unchanged;
        else
            ++changed;
        last = std::move (now);

        badValues += stateinvariants::parametersOutOfRange (target);
        badTaps += stateinvariants::unsafeStoredTaps (target);
        if (i % 64 == 0)
            badSamples += stateinvariants::nonFiniteAfterProcessing (target, tone);
    }
    // Both must happen, or the mutations miss what they are for: some damaged states are taken, so
    // the range checks above saw restored values, and some leave the state as it was (refused, or
    // changing nothing that is kept).
    EXPECT_GT (changed, 0);
    EXPECT_GT (unchanged, 0);
    EXPECT_EQ (badValues, 0);
    EXPECT_EQ (badTaps, 0);
    EXPECT_EQ (badSamples, 0);
}

} // namespace
