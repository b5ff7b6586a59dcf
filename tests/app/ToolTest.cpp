// Runs the built `vorn` tool as a user would and checks what it prints and how it exits.

#include "core/ProductCatalog.h"
#include "editor/PanelLayout.h"
#include "tests/support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

struct Result
{
    int exitCode;
    juce::String output; // stdout and stderr together
};

Result runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { VORN_TOOL_PATH };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " VORN_TOOL_PATH };
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return { static_cast<int> (process.getExitCode()), output };
}

TEST (Tool, CatalogJsonListsEveryProduct)
{
    const auto result = runTool ({ "catalog", "--json" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto json = juce::JSON::parse (result.output);
    const auto* products = json.getArray();
    ASSERT_NE (products, nullptr);
    ASSERT_EQ (products->size(), kProductCount);

    int previousId = 0;
    for (const auto& product : *products)
    {
        const int id = product["id"];
        EXPECT_GT (id, previousId);
        previousId = id;

        const auto d = makeDescriptor (id);
        EXPECT_EQ (product["name"].toString(), d.name);
        EXPECT_EQ (product["subtitle"].toString(), d.subtitle);
        EXPECT_EQ (static_cast<int> (product["paramCount"]), d.paramCount);
        const auto* params = product["params"].getArray();
        ASSERT_NE (params, nullptr);
        ASSERT_EQ (params->size(), d.paramCount);
        for (int i = 0; i < d.paramCount; ++i)
        {
            const auto& p = params->getReference (i);
            EXPECT_EQ (p["id"].toString(), d.params[i].id);
            EXPECT_EQ (p["unit"].toString(), d.params[i].unit);
            EXPECT_EQ (static_cast<float> (static_cast<double> (p["minimum"])), d.params[i].minimum);
            EXPECT_EQ (static_cast<float> (static_cast<double> (p["defaultValue"])), d.params[i].defaultValue);
        }
    }

    const auto& twinChoir = products->getReference (51 - kFirstProductId);
    EXPECT_EQ (twinChoir["family"].toString(), "Colour");
    EXPECT_EQ (twinChoir["accentColour"].toString(), "0xFFC8BEA5");
    EXPECT_EQ (products->getReference (0)["family"].toString(), "Dynamics");
    EXPECT_EQ (products->getReference (0)["accentColour"].toString(), "0xFF404650");

    // Numbers are written as the short decimals of the catalog, not float noise.
    EXPECT_TRUE (result.output.contains ("\"defaultValue\": 0.7")) << "spread default";
    EXPECT_FALSE (result.output.contains ("0.699999"));
}

TEST (Tool, LayoutJsonOfTwinChoir)
{
    const auto result = runTool ({ "layout", "--json", "51" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto json = juce::JSON::parse (result.output);
    EXPECT_EQ (static_cast<int> (json["height"]), 752);
    EXPECT_EQ (static_cast<int> (json["designHeight"]), 797);
    ASSERT_EQ (json["sections"].size(), 3);
    EXPECT_EQ (json["sections"][1]["title"].toString(), "HARMONY VOICES");
    EXPECT_EQ (juce::JSON::toString (json["sections"][1]["rect"], true), "[405, 270, 400, 186]");
    ASSERT_EQ (json["knob"].size(), 7);
    ASSERT_EQ (json["label"].size(), 7);
    EXPECT_EQ (juce::JSON::toString (json["knob"][6], true), "[831, 634, 208, 108]");
    EXPECT_EQ (juce::JSON::toString (json["label"][3], true), "[605, 302, 192, 34]");
}

TEST (Tool, BadArgumentsFailWithOneLineAndExitCodeTwo)
{
    const juce::StringArray cases[] = {
        {},
        { "frobnicate" },
        { "catalog", "--yaml" },
        { "catalog", "extra" },
        { "layout", "--json" },
        { "layout", "--json", "64" },
        { "layout", "--json", "1" },
        { "layout", "--json", "-3" },
        { "layout", "--json", "5x" },
        { "layout", "--json", "99999999999999999999" },
        { "layout", "51", "52" },
        { "snapshot" },
        { "snapshot", "--product", "51" },
        { "snapshot", "--product", "51", "a.png", "b.png" },
        { "snapshot", "--product", "51", "--width", "500", "a.png" },
        { "snapshot", "--product", "51", "--width", "1100px", "a.png" },
        { "snapshot", "--all", "--product", "51", "dir" },
        { "snapshot", "--product", "1", "a.png" },
        { "snapshot", "--product", "51", "a.png", "--width" },
        { "bench", "--paint" },
        { "bench", "--product", "77" },
        { "render", "--product", "51", "--irx", "in.wav", "out.wav" },
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        const auto result = runTool (args);
        EXPECT_EQ (result.exitCode, 2);
        const auto text = result.output.trimEnd();
        EXPECT_TRUE (text.startsWith ("vorn")) << text;
        EXPECT_FALSE (text.containsChar ('\n')) << text;
    }
}

TEST (ToolSnapshot, DrawsEveryPanelAtItsDesignSizeAndAtOtherWidths)
{
    TempFolder scratch;
    // A folder that does not exist yet, so the tool has to make it.
    const auto folder = scratch.dir.getChildFile ("panels");
    const auto all = runTool ({ "snapshot", "--all", folder.getFullPathName() });
    ASSERT_EQ (all.exitCode, 0) << all.output;

    juce::PNGImageFormat png;
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        const auto file = folder.getChildFile ("vorn-" + juce::String (id).paddedLeft ('0', 2) + ".png");
        juce::FileInputStream stream (file);
        const auto image = png.decodeImage (stream);
        ASSERT_TRUE (image.isValid()) << file.getFullPathName();
        const auto d = makeDescriptor (id);
        EXPECT_EQ (image.getWidth(), 1100) << id;
        EXPECT_EQ (image.getHeight(), designHeightFor (id, buildPanelLayout (id, d))) << id;
    }
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.png").size(), kProductCount);

    const auto wide = folder.getChildFile ("wide.png");
    // Options take their value after "=" as well, as they do for render.
    const auto widest = runTool ({ "snapshot", "--product=51", "--width=1650", wide.getFullPathName() });
    ASSERT_EQ (widest.exitCode, 0) << widest.output;
    juce::FileInputStream stream (wide);
    const auto image = png.decodeImage (stream);
    EXPECT_EQ (image.getWidth(), 1650);
    EXPECT_EQ (image.getHeight(), 1195);
}

// An instrument's snapshot holds a C major chord (60, 64, 67): its keys are drawn down, the others
// not. The keyboard band fills (50, H - 105, 1000, 75) with 36 white keys from C2 (36); C4, E4 and
// G4 are white keys 14, 16 and 18, sampled below the black keys.
TEST (ToolSnapshot, InstrumentPanelShowsTheHeldChordOnTheKeyboard)
{
    TempFolder scratch;
    const auto file = scratch.dir.getChildFile ("instrument.png");
    const auto result = runTool ({ "snapshot", "--product", "55", file.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::PNGImageFormat png;
    juce::FileInputStream stream (file);
    const auto image = png.decodeImage (stream);
    ASSERT_TRUE (image.isValid());

    const int y = image.getHeight() - 105 + 65;
    const auto keyColour = [&] (int whiteKey)
    { return image.getPixelAt (50 + static_cast<int> ((whiteKey + 0.5) * 1000.0 / 36.0), y); };

    // Keys of one state match to within the drawing's shading; the two states differ clearly.
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue());
    };
    const auto up = keyColour (15);   // D4
    for (const int held : { 14, 16, 18 })
    {
        EXPECT_GT (distance (keyColour (held), up), 60) << held;
        EXPECT_LT (distance (keyColour (held), keyColour (14)), 12) << held;
    }
    for (const int free : { 0, 13, 17, 19, 35 })
        EXPECT_LT (distance (keyColour (free), up), 12) << free;
}

TEST (Tool, HelpDescribesEveryCommandAndOption)
{
    const auto overall = runTool ({ "--help" });
    EXPECT_EQ (overall.exitCode, 0);
    EXPECT_TRUE (overall.output.contains ("catalog"));
    EXPECT_TRUE (overall.output.contains ("layout"));

    const auto catalog = runTool ({ "catalog", "--help" });
    EXPECT_EQ (catalog.exitCode, 0);
    EXPECT_TRUE (catalog.output.contains ("--json"));

    const auto layout = runTool ({ "layout", "--help" });
    EXPECT_EQ (layout.exitCode, 0);
    EXPECT_TRUE (layout.output.contains ("designHeight"));

    // Every option render takes has a line of its own, and the output formats are named.
    const auto render = runTool ({ "render", "--help" });
    EXPECT_EQ (render.exitCode, 0);
    for (const auto* option : { "--product", "--set", "--bypass", "--block", "--tail", "--midi", "--rate",
                                "--compensate", "--channels", "--preset", "--ir", "--help" })
        EXPECT_TRUE (render.output.contains (juce::String ("\n  ") + option + " ")) << option;
    for (const auto* extension : { ".wav", ".flac", ".aif", ".aiff" })
        EXPECT_TRUE (render.output.contains (extension)) << extension;
}

TEST (Tool, CatalogTableHasOneLinePerProduct)
{
    const auto result = runTool ({ "catalog" });
    ASSERT_EQ (result.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (result.output.trim());
    ASSERT_EQ (lines.size(), kProductCount + 1);
    EXPECT_TRUE (lines[50].startsWith ("51"));
    EXPECT_TRUE (lines[50].contains ("Twin Choir"));
    EXPECT_TRUE (lines[50].contains ("KEY-AWARE DUAL HARMONY"));
}

// A scratch folder for the tool's inputs and outputs.
struct RenderFixture : TempFolder
{
    // A short 24-bit test file, the same tone on every channel.
    juce::File writeInput (const juce::String& fileName, int channels, int samples, double rate)
    {
        return writeWav (fileName, channels, samples, rate,
                         [] (int, int i) { return 0.5f * std::sin (0.06f * static_cast<float> (i)); }, 24);
    }

    // A reader of the framework's choosing for the file's extension.
    static std::unique_ptr<juce::AudioFormatReader> read (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    // The first `frames` frames of `channels` channels of an audio file. A file that cannot be read
    // fails the test here and gives an empty buffer, which callers check before indexing, so one
    // broken render cannot take the whole test binary down.
    static juce::AudioBuffer<float> readFrames (const juce::File& file, int channels, int frames)
    {
        const auto reader = read (file);
        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read " << file.getFullPathName();
            return {};
        }
        juce::AudioBuffer<float> audio (channels, frames);
        reader->read (&audio, 0, frames, 0, true, true);
        return audio;
    }
};

// How far apart two renders get on one channel over the frames [from, to).
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    float difference = 0.0f;
    for (int i = from; i < to; ++i)
        difference = std::max (difference, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return difference;
}

TEST (ToolRender, OutputKeepsLengthRateAndChannels)
{
    RenderFixture f;
    struct Case
    {
        int channels;
        double rate;
        juce::StringArray extra;
        int expectedLength;
    };
    // 44.1 kHz: latency 1323 samples.
    const Case cases[] = {
        { 2, 48000.0, {}, 6000 },
        { 1, 44100.0, {}, 6000 },
        { 2, 44100.0, { "--tail", "0.5" }, 6000 + 22050 },
        { 2, 44100.0, { "--compensate", "--block", "17" }, 6000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extra.joinIntoString (" ").toStdString());
        const auto in = f.writeInput ("in.wav", c.channels, 6000, c.rate);
        const auto out = f.dir.getChildFile ("out.wav");
        juce::StringArray args { "render", "--product", "51" };
        args.addArray (c.extra);
        args.addArray ({ in.getFullPathName(), out.getFullPathName() });
        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("latency"));
        EXPECT_TRUE (result.output.contains ("real time"));

        const auto reader = RenderFixture::read (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ (static_cast<int> (reader->numChannels), c.channels);
        EXPECT_EQ (reader->lengthInSamples, c.expectedLength);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
    }
}

TEST (ToolRender, CompensateRemovesTheLatencyFromTheStart)
{
    RenderFixture f;
    const auto in = f.writeInput ("in.wav", 2, 4800, 48000.0);
    const auto plain = f.dir.getChildFile ("plain.wav");
    const auto aligned = f.dir.getChildFile ("aligned.wav");
    ASSERT_EQ (runTool ({ "render", "--product", "51", "--set", "mix=0", in.getFullPathName(), plain.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (runTool ({ "render", "--product", "51", "--set", "mix=0", "--compensate", in.getFullPathName(), aligned.getFullPathName() }).exitCode, 0);

    const auto a = RenderFixture::readFrames (plain, 2, 4800);
    const auto b = RenderFixture::readFrames (aligned, 2, 4800);
    const auto source = RenderFixture::readFrames (in, 2, 4800);
    if (a.getNumSamples() == 0 || b.getNumSamples() == 0 || source.getNumSamples() == 0)
        return; // already reported as unreadable; there is nothing to index
    EXPECT_EQ (a.getSample (0, 1439), 0.0f);
    EXPECT_NEAR (a.getSample (0, 1440 + 100), source.getSample (0, 100), 1e-6f);
    EXPECT_NEAR (b.getSample (0, 100), source.getSample (0, 100), 1e-6f);
    EXPECT_NEAR (b.getSample (1, 4799), source.getSample (1, 4799), 1e-6f);
}

// Every dynamics and EQ product renders through the tool and changes the test tone, except the
// de-esser, which leaves a tone far below its band alone, and the equalizers whose defaults are
// flat (every gain at 0 dB).
class ToolRenderDynamics : public testing::TestWithParam<int> {};

TEST_P (ToolRenderDynamics, RendersAndChangesTheAudio)
{
    RenderFixture f;
    const auto in = f.writeInput ("in.wav", 2, 9600, 48000.0);
    const auto out = f.dir.getChildFile ("out.wav");
    const auto result = runTool ({ "render", "--product", juce::String (GetParam()), "--compensate", in.getFullPathName(),
                                   out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto source = RenderFixture::readFrames (in, 2, 9600);
    const auto rendered = RenderFixture::readFrames (out, 2, 9600);
    if (source.getNumSamples() == 0 || rendered.getNumSamples() == 0)
        return; // already reported as unreadable
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9600; ++i)
            ASSERT_TRUE (std::isfinite (rendered.getSample (c, i))) << c << " " << i;
    const float difference = maxAbsDifference (source, rendered, 0, 0, 9600);
    const int id = GetParam();
    if (id == 8 || id == 11 || id == 13 || id == 15 || id == 16 || id == 18)
        EXPECT_LT (difference, 1.0e-3f);
    else
        EXPECT_GT (difference, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Products, ToolRenderDynamics, testing::Range (2, 21));

// --tail auto renders the tail the processor reports (30 s for the reverbs) but ends it once the
// output has stayed below -120 dBFS for one second: the file ends with that quiet second, and the
// sample before it is still above the floor. A product that reports no tail gets none.
class ToolRenderAutoTail : public testing::TestWithParam<int> {};

TEST_P (ToolRenderAutoTail, EndsOneQuietSecondAfterTheOutputFallsBelowTheFloor)
{
    RenderFixture f;
    const int inputLength = 9600, second = 48000;
    const auto in = f.writeInput ("in.wav", 2, inputLength, 48000.0);
    const auto out = f.dir.getChildFile ("out.wav");
    const auto result = runTool ({ "render", "--product", juce::String (GetParam()), "--tail", "auto",
                                   in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("(auto)")) << result.output;

    const auto reader = RenderFixture::read (out);
    ASSERT_NE (reader, nullptr);
    const auto length = static_cast<int> (reader->lengthInSamples);
    ASSERT_GT (length, inputLength + second);
    EXPECT_LT (length, inputLength + 30 * second);

    const auto audio = RenderFixture::readFrames (out, 2, length);
    if (audio.getNumSamples() == 0)
        return; // already reported as unreadable
    const auto peakDb = [&audio] (int from, int count)
    { return juce::Decibels::gainToDecibels (audio.getMagnitude (from, count), -1000.0f); };
    EXPECT_LT (peakDb (length - second, second), -120.0f);
    EXPECT_GE (peakDb (length - second - 1, 1), -120.0f);
}

INSTANTIATE_TEST_SUITE_P (Reverbs, ToolRenderAutoTail, testing::Values (31, 32, 33, 34, 35, 40));

TEST (ToolRender, AutoTailOfAProductWithoutTailAddsNothing)
{
    RenderFixture f;
    const auto in = f.writeInput ("in.wav", 2, 6000, 48000.0);
    const auto out = f.dir.getChildFile ("out.wav");
    ASSERT_EQ (runTool ({ "render", "--product", "2", "--tail", "auto", in.getFullPathName(), out.getFullPathName() }).exitCode, 0);
    const auto reader = RenderFixture::read (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 6000);
}

TEST (ToolRender, BadInputFailsCleanlyWithoutOutput)
{
    RenderFixture f;
    const auto in = f.writeInput ("in.wav", 2, 1000, 48000.0).getFullPathName();
    const auto garbage = f.dir.getChildFile ("garbage.wav");
    garbage.replaceWithText ("not audio at all");
    const auto out = f.dir.getChildFile ("out.wav");
    const auto outPath = out.getFullPathName();

    const juce::StringArray cases[] = {
        { "render", "--product", "51", f.dir.getChildFile ("missing.wav").getFullPathName(), outPath },
        { "render", "--product", "51", garbage.getFullPathName(), outPath },
        { "render", "--product", "77", in, outPath },
        { "render", "--product", "51", "--tail", "automatic", in, outPath },
        { "render", "--product", "51", "--set", "nothing=1", in, outPath },
        { "render", "--product", "51", "--set", "mix=lots", in, outPath },
        { "render", "--product", "51", "--set", "mix=2", in, outPath },
        { "render", "--product", "51", "--set", "mix", in, outPath },
        { "render", "--product", "51", "--block", "0", in, outPath },
        { "render", "--product", "51", "--tail", "-1", in, outPath },
        { "render", "--product", "51", "--channels", "0", in, outPath },
        { "render", "--product", "51", "--channels", "3", in, outPath },
        { "render", "--product", "51", "--channels", "stereo", in, outPath },
        { "render", "--product", "51", in },
        { "render", in, outPath },
        { "render", "--product", "51", in, f.dir.getChildFile ("no/such/dir/out.wav").getFullPathName() },
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        const auto result = runTool (args);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_FALSE (result.output.trimEnd().containsChar ('\n')) << result.output;
        EXPECT_FALSE (out.exists());
    }
    EXPECT_EQ (f.dir.getNumberOfChildFiles (juce::File::findFiles), 2); // nothing left behind
}

TEST (ToolPreset, SaveShowAndRenderWithAPreset)
{
    RenderFixture f;
    const auto typed = f.dir.getChildFile ("wide.txt").getFullPathName();
    const auto saved = runTool ({ "preset", "save", "--product", "51", "--set", "spread=1", "--set", "interval1=-5", typed });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    const auto preset = f.dir.getChildFile ("wide.vornpreset");
    ASSERT_TRUE (preset.existsAsFile());

    const auto shown = runTool ({ "preset", "show", preset.getFullPathName() });
    ASSERT_EQ (shown.exitCode, 0) << shown.output;
    EXPECT_TRUE (shown.output.contains ("51 Twin Choir"));
    EXPECT_TRUE (shown.output.contains ("interval1    -5 st")) << shown.output;
    EXPECT_TRUE (shown.output.contains ("spread       1\n")) << shown.output;
    EXPECT_TRUE (shown.output.contains ("output       0 dB")) << shown.output;

    // With spread 1 and mix 1 the right channel carries only voice 2; the preset's spread is what
    // makes the difference between these two renders.
    const auto in = f.writeInput ("in.wav", 2, 9600, 48000.0);
    const auto withPreset = f.dir.getChildFile ("a.wav");
    const auto without = f.dir.getChildFile ("b.wav");
    ASSERT_EQ (runTool ({ "render", "--product", "51", "--preset", preset.getFullPathName(), "--set", "mix=1",
                          in.getFullPathName(), withPreset.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (runTool ({ "render", "--product", "51", "--set", "mix=1", in.getFullPathName(), without.getFullPathName() }).exitCode, 0);
    const auto a = RenderFixture::readFrames (withPreset, 2, 9600);
    const auto b = RenderFixture::readFrames (without, 2, 9600);
    if (a.getNumSamples() == 0 || b.getNumSamples() == 0)
        return; // already reported as unreadable; there is nothing to compare
    EXPECT_GT (maxAbsDifference (a, b, 1, 4800, 9600), 0.01f);
}

TEST (ToolPreset, ForeignOrBrokenPresetsFailWithTheirWording)
{
    RenderFixture f;
    ASSERT_EQ (runTool ({ "preset", "save", "--product", "50", f.dir.getChildFile ("rail").getFullPathName() }).exitCode, 0);
    const auto in = f.writeInput ("in.wav", 2, 1000, 48000.0);
    const auto out = f.dir.getChildFile ("out.wav");

    const auto refused = runTool ({ "render", "--product", "51", "--preset", f.dir.getChildFile ("rail.vornpreset").getFullPathName(),
                                    in.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_EQ (refused.output.trim(), "vorn render: Wrong preset: Choose a preset for this Vorn product.");
    EXPECT_FALSE (out.exists());

    const auto junk = f.dir.getChildFile ("junk.vornpreset");
    junk.replaceWithText ("not a preset");
    const juce::StringArray cases[] = {
        { "preset", "show", junk.getFullPathName() },
        { "preset", "show", f.dir.getChildFile ("missing.vornpreset").getFullPathName() },
        { "preset", "save", "--product", "51", "--set", "mix=3", f.dir.getChildFile ("x").getFullPathName() },
        { "preset", "save", f.dir.getChildFile ("x").getFullPathName() },
        { "preset", "frobnicate" },
        { "preset" },
        { "render", "--product", "51", "--ir", in.getFullPathName(), in.getFullPathName(), out.getFullPathName() },
        { "render", "--product", "53", "--ir", junk.getFullPathName(), in.getFullPathName(), out.getFullPathName() },
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        const auto result = runTool (args);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_FALSE (result.output.trimEnd().containsChar ('\n')) << result.output;
    }
    EXPECT_FALSE (f.dir.getChildFile ("x.vornpreset").exists());
}

TEST (ToolRender, CabinetUsesALoadedResponse)
{
    RenderFixture f;
    // A response of a single tap of 0.5 turns the cabinet's convolution into a plain gain, so the
    // loaded response shows against the procedural one.
    const auto ir = f.writeWav ("tap.wav", 1, 1, 48000.0, [] (int, int) { return 0.5f; });
    const auto in = f.writeInput ("in.wav", 2, 4800, 48000.0);
    const auto loaded = f.dir.getChildFile ("loaded.wav");
    const auto procedural = f.dir.getChildFile ("procedural.wav");
    const auto withIr = runTool ({ "render", "--product", "53", "--ir", ir.getFullPathName(), in.getFullPathName(), loaded.getFullPathName() });
    ASSERT_EQ (withIr.exitCode, 0) << withIr.output;
    ASSERT_EQ (runTool ({ "render", "--product", "53", in.getFullPathName(), procedural.getFullPathName() }).exitCode, 0);

    const auto a = RenderFixture::readFrames (loaded, 2, 4800);
    const auto b = RenderFixture::readFrames (procedural, 2, 4800);
    if (a.getNumSamples() == 0 || b.getNumSamples() == 0)
        return; // already reported as unreadable; there is nothing to compare
    EXPECT_GT (maxAbsDifference (a, b, 0, 0, 4800), 0.01f);
}

//==================================================================================================
// Instruments play Standard MIDI Files.

// A two-track file at 480 ticks per quarter note: track 0 holds the tempo map (120 bpm, then
// 240 bpm from the second beat on), track 1 the notes, `notes` as (key, start tick, length).
juce::File writeMidi (TempFolder& f, const juce::String& fileName,
                      std::initializer_list<std::array<int, 3>> notes, bool withControllers = false)
{
    juce::MidiMessageSequence tempo, part;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (250000), 480.0);
    for (const auto& [key, start, length] : notes)
    {
        part.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), start);
        part.addEvent (juce::MidiMessage::noteOff (1, key), start + length);
    }
    if (withControllers)
    {
        part.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 100.0);
        part.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 700.0);
        part.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 1500.0);
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (tempo);
    midi.addTrack (part);
    const auto file = f.dir.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    EXPECT_TRUE (stream.openedOk() && midi.writeTo (stream, 1)) << file.getFullPathName();
    return file;
}

// Block size must not change a rendered instrument: the MIDI lands on its sample whatever
// the blocks, and the processor runs the engine frame by frame.
class ToolRenderMidi : public testing::TestWithParam<int> {};

TEST_P (ToolRenderMidi, OneSampleBlocksRenderWhatBlocksOf512Render)
{
    RenderFixture f;
    const auto midi = writeMidi (f, "song.mid",
                                 { { 60, 0, 700 }, { 64, 240, 700 }, { 67, 600, 900 }, { 48, 900, 400 } }, true);
    juce::AudioBuffer<float> renders[2];
    int lengths[2] {};
    for (int k = 0; k < 2; ++k)
    {
        const auto out = f.dir.getChildFile ("out" + juce::String (k) + ".wav");
        const auto result = runTool ({ "render", "--product", juce::String (GetParam()), "--midi",
                                       midi.getFullPathName(), "--block", k == 0 ? "1" : "512",
                                       out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto reader = RenderFixture::read (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        lengths[k] = static_cast<int> (reader->lengthInSamples);
        renders[k] = RenderFixture::readFrames (out, 2, lengths[k]);
    }
    // The last event at tick 1500: 480 ticks at 120 bpm (24000 samples), 1020 at 240 bpm (25
    // samples each), then the default tail of one second.
    EXPECT_EQ (lengths[0], 24000 + 1020 * 25 + 48000);
    ASSERT_EQ (lengths[0], lengths[1]);
    if (renders[0].getNumSamples() == 0 || renders[1].getNumSamples() == 0)
        return; // already reported as unreadable
    EXPECT_GT (renders[0].getMagnitude (0, lengths[0]), 0.01f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < lengths[0]; ++i)
            ASSERT_EQ (renders[0].getSample (c, i), renders[1].getSample (c, i))
                << "channel " << c << " frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Instruments, ToolRenderMidi, testing::Range (55, 63));

// Tick 960 is 0.5 s at 120 bpm plus 0.25 s at 240 bpm: with the tempo map of the other track it
// lands on sample 36000 at 48 kHz, 33075 at 44.1 kHz. The FM voice sounds from its first frame.
TEST (ToolRenderMidiTiming, EventsLandOnTheirSampleAcrossTracksAndTempoChanges)
{
    RenderFixture f;
    const auto midi = writeMidi (f, "late.mid", { { 69, 960, 480 } });
    for (const auto& [rate, sample] : { std::pair { 48000, 36000 }, std::pair { 44100, 33075 } })
    {
        const auto out = f.dir.getChildFile ("out.wav");
        const auto result = runTool ({ "render", "--product", "57", "--midi", midi.getFullPathName(),
                                       "--rate", juce::String (rate), out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto reader = RenderFixture::read (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate);
        const auto audio = RenderFixture::readFrames (out, 2, sample + 10);
        if (audio.getNumSamples() == 0)
            return; // already reported as unreadable
        EXPECT_EQ (audio.getMagnitude (0, sample), 0.0f) << rate;
        EXPECT_NE (audio.getSample (0, sample), 0.0f) << rate;
    }
}

// --tail auto plays on until the output has been below -120 dBFS for a second, which here is
// well before the 10 s an instrument reports.
TEST (ToolRenderMidiTiming, AutoTailEndsWithOneQuietSecond)
{
    RenderFixture f;
    const auto midi = writeMidi (f, "short.mid", { { 72, 0, 240 } });   // 0.25 s
    const auto out = f.dir.getChildFile ("out.wav");
    const auto result = runTool ({ "render", "--product", "59", "--midi", midi.getFullPathName(),
                                   "--tail", "auto", out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto reader = RenderFixture::read (out);
    ASSERT_NE (reader, nullptr);
    const auto length = static_cast<int> (reader->lengthInSamples);
    ASSERT_GT (length, 12000 + 48000);
    EXPECT_LT (length, 12000 + 4 * 48000);
    const auto audio = RenderFixture::readFrames (out, 2, length);
    if (audio.getNumSamples() == 0)
        return; // already reported as unreadable
    const float floor = juce::Decibels::decibelsToGain (-120.0f, -200.0f);
    EXPECT_LT (audio.getMagnitude (length - 48000, 48000), floor);
    EXPECT_GE (audio.getMagnitude (length - 48001, 1), floor);
}

TEST (ToolRenderMidiTiming, BadMidiAndMisplacedInputsFailCleanly)
{
    RenderFixture f;
    const auto good = writeMidi (f, "good.mid", { { 60, 0, 480 } });
    const auto wav = f.writeInput ("in.wav", 2, 1000, 48000.0).getFullPathName();
    const auto out = f.dir.getChildFile ("out.wav");
    const auto outPath = out.getFullPathName();

    // Damaged files, byte by byte: the good file cut short, garbage, no time division, SMPTE
    // frames without subframes, a format 2 file and a tempo event of the wrong length.
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto damaged = [&f] (const juce::String& name, std::vector<juce::uint8> content)
    {
        const auto file = f.dir.getChildFile (name);
        file.replaceWithData (content.data(), content.size());
        return file.getFullPathName();
    };
    const std::vector<juce::uint8> whole (data, data + bytes.getSize());
    auto noDivision = whole, smpte = whole, format2 = whole;
    noDivision[12] = noDivision[13] = 0;
    smpte[12] = 0xe7;   // -25 frames per second ...
    smpte[13] = 0;      // ... of no subframes
    format2[9] = 2;
    const std::vector<juce::uint8> shortTempo { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0,
                                                'M', 'T', 'r', 'k', 0, 0, 0, 9,
                                                0, 0xff, 0x51, 0x01, 0x07, 0, 0xff, 0x2f, 0 };

    const auto missing = f.dir.getChildFile ("missing.mid").getFullPathName();
    const juce::StringArray cases[] = {
        { "render", "--product", "55", "--midi", damaged ("cut.mid", { data, data + 30 }), outPath },
        { "render", "--product", "55", "--midi", damaged ("garbage.mid", { 'n', 'o', 't', ' ', 'M' }), outPath },
        { "render", "--product", "55", "--midi", damaged ("division.mid", noDivision), outPath },
        { "render", "--product", "55", "--midi", damaged ("smpte.mid", smpte), outPath },
        { "render", "--product", "55", "--midi", damaged ("format2.mid", format2), outPath },
        { "render", "--product", "55", "--midi", damaged ("tempo.mid", shortTempo), outPath },
        { "render", "--product", "55", "--midi", missing, outPath },
        { "render", "--product", "55", wav, outPath },
        { "render", "--product", "55", "--midi", good.getFullPathName(), wav, outPath },
        { "render", "--product", "51", "--midi", good.getFullPathName(), wav, outPath },
        { "render", "--product", "55", "--midi", good.getFullPathName(), "--rate", "1000", outPath },
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        const auto result = runTool (args);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_TRUE (result.output.startsWith ("vorn")) << result.output;
        EXPECT_FALSE (result.output.trimEnd().containsChar ('\n')) << result.output;
        EXPECT_FALSE (out.exists());
    }
}

TEST (ToolDemo, AnInstrumentPlaysAPhraseWrittenAsAMidiFile)
{
    RenderFixture f;
    const auto result = runTool ({ "demo", "--product", "57", "--out", f.dir.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::FileInputStream stream (f.dir.getChildFile ("demo-phrase.mid"));
    juce::MidiFile phrase;
    ASSERT_TRUE (phrase.readFrom (stream));
    phrase.convertTimestampTicksToSeconds();
    const auto reader = RenderFixture::read (f.dir.getChildFile ("demo-phase-brass.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    const auto length = static_cast<int> (reader->lengthInSamples);
    EXPECT_GT (length, static_cast<int> (phrase.getLastTimestamp() * 48000.0));
    const auto rendering = f.dir.getChildFile ("demo-phase-brass.wav");
    const auto audio = RenderFixture::readFrames (rendering, 2, length);
    if (audio.getNumSamples() == 0)
        return; // already reported as unreadable
    EXPECT_GT (audio.getMagnitude (1, 0, length), 0.01f);
}

//==================================================================================================
// Output formats.

// Two steps of a 24-bit file, relative to full scale.
constexpr float kTwo24BitSteps = 2.0f / 8388608.0f;

// OUT's extension, in any case, picks the file written. A bypassed product with its latency
// dropped gives back its input, so every format is held against the input itself: exactly for the
// float WAV, to within 24-bit quantisation for FLAC and AIFF.
TEST (ToolRenderFormats, EachExtensionWritesItsFormatAndReadsBack)
{
    RenderFixture f;
    const int length = 3000;
    // Floats between the steps of 24 bits, so only a float file gives them back exactly.
    const auto in = f.writeWav ("in.wav", 2, length, 44100.0,
                                [] (int c, int i) { return 0.9f * std::sin (0.013f * static_cast<float> ((c + 1) * i)); });
    const auto source = RenderFixture::readFrames (in, 2, length);
    ASSERT_EQ (source.getNumSamples(), length);

    struct Case
    {
        const char* fileName;
        const char* formatName;
        unsigned bitsPerSample;
        bool floats;
        float tolerance;
    };
    const Case cases[] = {
        { "out.wav", "WAV file", 32, true, 0.0f },
        { "out.flac", "FLAC file", 24, false, kTwo24BitSteps },
        { "out.aif", "AIFF file", 24, false, kTwo24BitSteps },
        { "OUT.AIFF", "AIFF file", 24, false, kTwo24BitSteps },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto out = f.dir.getChildFile (c.fileName);
        const auto result = runTool ({ "render", "--product", "51", "--bypass", "--compensate", in.getFullPathName(),
                                       out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto reader = RenderFixture::read (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.formatName);
        EXPECT_EQ (reader->bitsPerSample, c.bitsPerSample);
        EXPECT_EQ (reader->usesFloatingPointData, c.floats);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        ASSERT_EQ (reader->lengthInSamples, length);

        const auto rendered = RenderFixture::readFrames (out, 2, length);
        if (rendered.getNumSamples() == 0)
            continue; // already reported as unreadable
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LE (maxAbsDifference (rendered, source, channel, 0, length), c.tolerance) << channel;
    }
}

// An instrument's render goes through the same writer.
TEST (ToolRenderFormats, AnInstrumentWritesTheFormatsToo)
{
    RenderFixture f;
    const auto midi = writeMidi (f, "song.mid", { { 60, 0, 480 }, { 67, 240, 480 } });
    const auto wav = f.dir.getChildFile ("out.wav");
    const auto flac = f.dir.getChildFile ("out.Flac");
    for (const auto& out : { wav, flac })
    {
        const auto result = runTool ({ "render", "--product", "55", "--midi", midi.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }
    const auto reader = RenderFixture::read (flac);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "FLAC file");
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    const auto length = static_cast<int> (reader->lengthInSamples);
    ASSERT_EQ (length, RenderFixture::read (wav)->lengthInSamples);

    const auto a = RenderFixture::readFrames (wav, 2, length);
    const auto b = RenderFixture::readFrames (flac, 2, length);
    if (a.getNumSamples() == 0 || b.getNumSamples() == 0)
        return; // already reported as unreadable
    EXPECT_GT (a.getMagnitude (0, length), 0.01f);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LE (maxAbsDifference (a, b, channel, 0, length), kTwo24BitSteps) << channel;
}

// Any other extension, or none, is a usage error that names the choices, and nothing is written.
TEST (ToolRenderFormats, OtherExtensionsAreRefusedAndNothingIsWritten)
{
    RenderFixture f;
    const auto in = f.writeInput ("in.wav", 2, 1000, 48000.0).getFullPathName();
    const auto midi = writeMidi (f, "song.mid", { { 60, 0, 480 } }).getFullPathName();
    for (const auto* name : { "out.mp3", "out.txt", "out", "out.wav.part" })
    {
        const auto out = f.dir.getChildFile (name);
        const juce::StringArray cases[] = {
            { "render", "--product", "51", in, out.getFullPathName() },
            { "render", "--product", "55", "--midi", midi, out.getFullPathName() },
        };
        for (const auto& args : cases)
        {
            SCOPED_TRACE (args.joinIntoString (" ").toStdString());
            const auto result = runTool (args);
            EXPECT_EQ (result.exitCode, 2);
            EXPECT_FALSE (result.output.trimEnd().containsChar ('\n')) << result.output;
            EXPECT_TRUE (result.output.contains (".wav, .flac, .aif or .aiff")) << result.output;
            EXPECT_FALSE (out.exists());
        }
    }
    EXPECT_EQ (f.dir.getNumberOfChildFiles (juce::File::findFiles), 2); // the inputs alone
}

//==================================================================================================
// Channels: the products run in mono or stereo, and --channels says how a file is fed to them.

// How far a stereo render's two sides get apart.
float sideDifference (const juce::AudioBuffer<float>& stereo)
{
    float difference = 0.0f;
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (stereo.getSample (0, i) - stereo.getSample (1, i)));
    return difference;
}

// Renders `in` with product 51 (whose spread sets its stereo output apart from its mono one) and
// the extra arguments to `out`, and reads all of it back.
juce::AudioBuffer<float> renderTwinChoir (const juce::File& in, const juce::File& out, const juce::StringArray& extra)
{
    juce::StringArray args { "render", "--product", "51" };
    args.addArray (extra);
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    const auto result = runTool (args);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    const auto reader = RenderFixture::read (out);
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << out.getFullPathName();
        return {};
    }
    return RenderFixture::readFrames (out, static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
}

// A file fed as N channels renders as a file that has those N channels would: a mono file as
// stereo with itself on both sides, more channels as their first two, and as mono the average of
// all. The inputs are 16-bit, so every average is exact and the renders must agree to the bit.
TEST (ToolRenderChannels, AFileFedAsNChannelsRendersAsTheFileOfThoseChannels)
{
    RenderFixture f;
    const int length = 4800;
    struct Case
    {
        int fileChannels;
        const char* channels;
    };
    const Case cases[] = { { 1, "2" }, { 2, "1" }, { 4, "2" }, { 4, "1" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileChannels) + " channels as " + c.channels);
        const auto in = f.writeWav ("in.wav", c.fileChannels, length, 48000.0,
                                    [] (int channel, int i) { return 0.4f * std::sin (0.02f * static_cast<float> ((channel + 1) * i)); },
                                    16);
        const auto source = RenderFixture::readFrames (in, c.fileChannels, length);
        ASSERT_EQ (source.getNumSamples(), length);

        const int channels = juce::String (c.channels).getIntValue();
        const auto fed = [&] (int channel, int i)
        {
            if (channels == 2)
                return source.getSample (std::min (channel, c.fileChannels - 1), i);
            float sum = 0.0f;
            for (int k = 0; k < c.fileChannels; ++k)
                sum += source.getSample (k, i);
            return sum / static_cast<float> (c.fileChannels);
        };
        const auto equivalent = f.writeWav ("equivalent.wav", channels, length, 48000.0, fed);

        const auto mapped = renderTwinChoir (in, f.dir.getChildFile ("mapped.wav"), { "--channels", c.channels });
        const auto expected = renderTwinChoir (equivalent, f.dir.getChildFile ("expected.wav"), {});
        ASSERT_EQ (mapped.getNumChannels(), channels);
        ASSERT_EQ (mapped.getNumSamples(), length);
        ASSERT_EQ (expected.getNumSamples(), length);
        if (channels == 2)
        {
            EXPECT_GT (sideDifference (expected), 0.01f); // so a mono render copied to both sides could not pass
        }
        for (int channel = 0; channel < channels; ++channel)
            EXPECT_EQ (maxAbsDifference (mapped, expected, channel, 0, length), 0.0f) << channel;
    }
}

// Without --channels, a file of more than two channels is refused, not rendered into a file of as
// many channels of which the product saw two.
TEST (ToolRenderChannels, MoreThanTwoChannelsAreRefusedWithoutAMapping)
{
    RenderFixture f;
    const auto in = f.writeInput ("quad.wav", 4, 1000, 48000.0);
    const auto out = f.dir.getChildFile ("out.wav");
    const auto result = runTool ({ "render", "--product", "51", in.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.output.startsWith ("vorn render: ")) << result.output;
    EXPECT_TRUE (result.output.contains ("--channels")) << result.output;
    EXPECT_FALSE (result.output.trimEnd().containsChar ('\n')) << result.output;
    EXPECT_FALSE (out.exists());
    EXPECT_EQ (f.dir.getNumberOfChildFiles (juce::File::findFiles), 1);
}

// An instrument plays in stereo whatever --channels says; 1 averages its two channels into a mono file.
TEST (ToolRenderChannels, AnInstrumentMixesDownToMonoOnRequest)
{
    RenderFixture f;
    const auto midi = writeMidi (f, "song.mid", { { 60, 0, 480 }, { 64, 240, 480 }, { 43, 480, 480 } }, true);
    juce::AudioBuffer<float> renders[3];
    const char* channels[] = { nullptr, "2", "1" };
    for (int k = 0; k < 3; ++k)
    {
        const auto out = f.dir.getChildFile ("out" + juce::String (k) + ".wav");
        juce::StringArray args { "render", "--product", "60", "--midi", midi.getFullPathName() };
        if (channels[k] != nullptr)
            args.addArray ({ "--channels", channels[k] });
        args.add (out.getFullPathName());
        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto reader = RenderFixture::read (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, k == 2 ? 1u : 2u);
        renders[k] = RenderFixture::readFrames (out, static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    }
    const int length = renders[0].getNumSamples();
    ASSERT_GT (length, 0);
    ASSERT_EQ (renders[1].getNumSamples(), length);
    ASSERT_EQ (renders[2].getNumSamples(), length);

    const auto& stereo = renders[0];
    EXPECT_GT (sideDifference (stereo), 1.0e-3f); // else either side alone would pass for the average
    EXPECT_EQ (maxAbsDifference (stereo, renders[1], 0, 0, length), 0.0f);
    EXPECT_EQ (maxAbsDifference (stereo, renders[1], 1, 0, length), 0.0f);
    juce::AudioBuffer<float> average (1, length);
    for (int i = 0; i < length; ++i)
        average.setSample (0, i, (stereo.getSample (0, i) + stereo.getSample (1, i)) * 0.5f);
    EXPECT_GT (average.getMagnitude (0, length), 0.01f);
    EXPECT_EQ (maxAbsDifference (renders[2], average, 0, 0, length), 0.0f);
}

//==================================================================================================
// Inputs the framework cannot place by their extension are known by their content.

TEST (ToolRenderInput, AnOggVorbisFileNamedOgaRendersAsTheSameFileNamedOgg)
{
    RenderFixture f;
    const auto ogg = f.dir.getChildFile ("in.ogg");
    {
        juce::OggVorbisAudioFormat vorbis;
        auto stream = ogg.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (vorbis.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 4));
        ASSERT_NE (writer, nullptr);
        stream.release(); // the writer owns the stream now
        juce::AudioBuffer<float> tone (2, 9600);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 9600; ++i)
                tone.setSample (c, i, 0.4f * std::sin (0.03f * static_cast<float> ((c + 1) * i)));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, 9600));
    }
    const auto oga = f.dir.getChildFile ("in.oga");
    ASSERT_TRUE (ogg.copyFileTo (oga));

    const auto byExtension = renderTwinChoir (ogg, f.dir.getChildFile ("ogg.wav"), {});
    const auto byContent = renderTwinChoir (oga, f.dir.getChildFile ("oga.wav"), {});
    ASSERT_EQ (byContent.getNumChannels(), 2);
    ASSERT_GE (byContent.getNumSamples(), 9600);
    ASSERT_EQ (byContent.getNumSamples(), byExtension.getNumSamples());
    EXPECT_GT (byContent.getMagnitude (0, byContent.getNumSamples()), 0.01f);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (maxAbsDifference (byContent, byExtension, channel, 0, byContent.getNumSamples()), 0.0f) << channel;

    // What no format can read is refused as before, whatever its extension.
    const auto junk = f.dir.getChildFile ("junk.oga");
    junk.replaceWithText ("OggS is not enough to be audio");
    const auto out = f.dir.getChildFile ("out.wav");
    const auto refused = runTool ({ "render", "--product", "51", junk.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_EQ (refused.output.trim(), "vorn render: cannot read '" + junk.getFullPathName() + "' as audio (WAV, AIFF, FLAC or Ogg)");
    EXPECT_FALSE (out.exists());
}

} // namespace
