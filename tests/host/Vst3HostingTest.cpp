// Loads every built VST3 bundle through the framework's own VST3 hosting, as a host would, and
// holds it to what the in-process processor does.

#include "tests/support/BuiltModuleTesting.h"
#include "app/HostDisplay.h"
#include "core/ModuleIdentity.h"
#include "core/Processor.h"
#include "core/ProductCatalog.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/BlockProcessing.h"
#include "tests/support/HostedPerformance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{

// The bundle folder ("Vorn Twin Choir.vst3") that holds Contents/<arch>/<name>.so.
juce::String bundlePath (const BuiltModule& module)
{
    return juce::File (module.vst3Binary).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

class HostedModule : public testing::TestWithParam<BuiltModule>
{
protected:
    static void SetUpTestSuite()
    {
        ignoreXErrorsLikeAHost(); // one test shows the plug-in's editor in a host window
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    static void TearDownTestSuite() { initialiser.reset(); }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundlePath (GetParam()));
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // Prepares the instance as a host does and lets the plug-in's latency report (which reaches
    // the host asynchronously, through the message thread) arrive.
    static void prepare (juce::AudioPluginInstance& plugin, double rate, int blockSize)
    {
        plugin.prepareToPlay (rate, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    int productId() const { return GetParam().productId; }
    bool isInstrument() const { return familyOf (productId()) == ProductFamily::Instrument; }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};


std::unique_ptr<juce::ScopedJuceInitialiser_GUI> HostedModule::initialiser;

// The framework's X embedding answers a configure event from the embedded window by posting a
// message that points at the host window, so a host window deleted while such a message waits
// is used after it is freed. Before a window goes, its events are let through and the queue is
// run dry: a posted marker runs only after every message posted before it, and a few markers in
// a row leave time for the last events of the plug-in's own resizing to arrive.
void runPostedMessagesDry()
{
    auto& messages = *juce::MessageManager::getInstance();
    for (int marker = 0; marker < 3; ++marker)
    {
        auto ran = std::make_shared<bool> (false); // outlives this call if the queue stalls
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
        while (! *ran && juce::Time::getMillisecondCounter() < giveUp)
            messages.runDispatchLoopUntil (10);
        ASSERT_TRUE (*ran) << "the message queue did not run a posted message within 5 s";
    }
}

TEST_P (HostedModule, IdentityParametersAndBuses)
{
    const auto descriptor = makeDescriptor (productId());
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath (GetParam()));
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, juce::String ("Vorn ") + descriptor.name);
    EXPECT_EQ (d.manufacturerName, "Vorn Audio");
    EXPECT_EQ (d.version, "0.4.0");
    EXPECT_EQ (d.category, juce::String (moduleIdentity (productId()).vst3Category));
    EXPECT_EQ (d.isInstrument, isInstrument());
    EXPECT_EQ (d.numInputChannels, isInstrument() ? 0 : 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->acceptsMidi(), isInstrument());
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), isInstrument() ? 0 : 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    // The catalog's parameters in catalog order, named by their labels, with the bypass last.
    // An instrument's module adds the framework's stand-ins for MIDI controllers (16 channels of
    // 130), through which a VST3 host delivers the sustain pedal, wheels and pitch bend.
    const auto& params = plugin->getParameters();
    const int controllerStandIns = isInstrument() ? 16 * 130 : 0;
    ASSERT_EQ (params.size(), descriptor.paramCount + 1 + controllerStandIns);
    for (int i = 0; i < descriptor.paramCount; ++i)
        EXPECT_EQ (params[i]->getName (100), descriptor.params[i].label) << i;
    const auto* bypass = params[descriptor.paramCount];
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (plugin->getBypassParameter(), bypass);
    for (int i = descriptor.paramCount + 1; i < params.size(); ++i)
        ASSERT_TRUE (params[i]->getName (100).startsWith ("MIDI CC ")) << i;
}

TEST_P (HostedModule, LatencyIsTheProcessorsAtEveryRate)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        Processor local (productId());
        local.prepareToPlay (rate, 512);
        prepare (*plugin, rate, 512);
        EXPECT_EQ (plugin->getLatencySamples(), local.getLatencySamples()) << rate;
        plugin->releaseResources();
    }
}

TEST_P (HostedModule, SoundsLikeTheProcessorInProcess)
{
    const double rate = 48000.0;
    auto plugin = load (rate, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, 512);
    Processor local (productId());
    local.prepareToPlay (rate, 512);

    // Two seconds of audio, or of a phrase for an instrument.
    auto hosted = performanceFor (productId(), rate, 96000);
    auto reference = hosted;
    play (*plugin, hosted, 512);
    play (local, reference, 512);

    EXPECT_LE (largestDifference (hosted.audio, reference.audio), 1e-6f);
    EXPECT_GT (hosted.audio.getMagnitude (0, 48000, 48000), 1e-3f); // it really produced sound
    EXPECT_TRUE (std::isfinite (hosted.audio.getRMSLevel (0, 0, 96000)));
}

// A host saves a project with one instance and opens it in another.
TEST_P (HostedModule, StateRestoresIntoASecondInstanceThatThenSoundsTheSame)
{
    const double rate = 48000.0;
    auto saved = load (rate, 256);
    auto restored = load (rate, 256);
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (restored, nullptr);

    // Every parameter of the product but the bypass away from its default, as a user leaves a
    // session.
    const auto& params = saved->getParameters();
    const int count = makeDescriptor (productId()).paramCount + 1;
    for (int i = 0; i + 1 < count; ++i)
        params[i]->setValueNotifyingHost (std::fmod (0.37f + 0.29f * static_cast<float> (i), 1.0f));
    prepare (*saved, rate, 256);

    juce::MemoryBlock state;
    saved->getStateInformation (state);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // The host's copy of a value it set is the value it sent, while the plug-in snaps stepped
    // ranges, so the values are compared as the plug-in shows them.
    const auto& restoredParams = restored->getParameters();
    ASSERT_EQ (restoredParams.size(), params.size());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (restoredParams[i]->getText (restoredParams[i]->getValue(), 100),
                   params[i]->getText (params[i]->getValue(), 100))
            << params[i]->getName (100);

    // From a fresh start, both play the same. (Nothing was played before the state was saved:
    // some products' noise runs on across prepares, so a played instance never repeats itself.)
    saved->releaseResources();
    prepare (*saved, rate, 256);
    prepare (*restored, rate, 256);
    auto fromSaved = performanceFor (productId(), rate, 24000);
    auto fromRestored = fromSaved;
    play (*saved, fromSaved, 256);
    play (*restored, fromRestored, 256);
    EXPECT_LE (largestDifference (fromSaved.audio, fromRestored.audio), 1e-6f);
}

TEST_P (HostedModule, ProcessCallsDoNotAllocate)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto warmUp = performanceFor (productId(), 48000.0, 48000);
    play (*plugin, warmUp, 512);

    // The blocks and their notes are made before counting: only the processing is counted.
    auto audio = hostTestTone (512, 48000.0);
    if (isInstrument())
        audio.clear();
    juce::MidiBuffer notes, none;
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 3);
    notes.addEvent (juce::MidiMessage::noteOff (1, 64), 400);
    plugin->processBlock (audio, notes);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        for (int round = 0; round < 20; ++round)
            plugin->processBlock (audio, round % 4 == 0 ? notes : none);
        allocations = counter.allocations();
    }
    EXPECT_EQ (allocations, 0u);
}

int countSubnormals (const juce::AudioBuffer<float>& audio)
{
    int count = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            count += std::fpclassify (audio.getSample (c, i)) == FP_SUBNORMAL ? 1 : 0;
    return count;
}

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}

TEST_P (HostedModule, SurvivesHostHabits)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    // Zero-sample blocks, single samples, odd sizes and blocks larger than announced.
    auto performance = performanceFor (productId(), 48000.0, 48000);
    vorntool::MidiFeeder feeder (performance.events);
    int start = 0;
    const int sizes[] = { 0, 1, 17, 3, 1023, 0, 4096, 255 };
    for (size_t b = 0; start < 48000; ++b)
    {
        const int n = std::min (sizes[b % std::size (sizes)], 48000 - start);
        juce::AudioBuffer<float> view (performance.audio.getArrayOfWritePointers(), 2, start, n);
        plugin->processBlock (view, feeder.eventsFor (start, n));
        start += n;
    }
    EXPECT_TRUE (allFinite (performance.audio));
    EXPECT_GT (performance.audio.getMagnitude (0, 24000, 24000), 1e-3f);

    // A new rate without releaseResources in between.
    Processor local (productId());
    local.prepareToPlay (96000.0, 512);
    const int latency = local.getLatencySamples();
    prepare (*plugin, 96000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), latency);
    auto more = performanceFor (productId(), 96000.0, 9600);
    play (*plugin, more, 512);
    EXPECT_TRUE (allFinite (more.audio));

    // The host's own bypass: after the 15 ms glide an effect's output is its input delayed by
    // the latency, and an instrument falls silent.
    auto bypassed = isInstrument() ? juce::AudioBuffer<float> (2, 96000) : hostTestTone (96000, 96000.0);
    if (isInstrument())
        bypassed.clear();
    const auto dry = bypassed;
    processInBlocks (*plugin, bypassed, { 512 }, true);
    for (int i = 48000; i < 96000; i += 97)
        ASSERT_NEAR (bypassed.getSample (0, i), dry.getSample (0, i - latency), 1e-4f) << i;

    // 20 s of silence: finite and free of subnormals all the way.
    juce::AudioBuffer<float> silence (2, 96000 * 20);
    silence.clear();
    processInBlocks (*plugin, silence, { 512 });
    EXPECT_TRUE (allFinite (silence));
    EXPECT_EQ (countSubnormals (silence), 0);
}

TEST_P (HostedModule, EditorOpensInTheHostWindowAndClosesWhileAudioRuns)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    prepare (*plugin, 48000.0, 512);

    // The size the product's panel is designed for.
    int designWidth = 0, designHeight = 0;
    {
        Processor local (productId());
        std::unique_ptr<juce::AudioProcessorEditor> editor (local.createEditor());
        designWidth = editor->getWidth();
        designHeight = editor->getHeight();
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audioThread ([&]
    {
        const auto source = hostTestTone (512, 48000.0);
        auto block = source;
        juce::MidiBuffer midi;
        while (running.load())
        {
            block.makeCopyOf (source, true);
            plugin->processBlock (block, midi);
            blocks.fetch_add (1);
        }
    });

    // The plug-in's view is embedded in a host window on the desktop, as a host shows it; the
    // window takes the size the plug-in asks for.
    for (int round = 0; round < 10; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        window->addToDesktop (0);
        window->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (round == 0 ? 400 : 60);
        if (round == 0)
        {
            // Within a pixel: the framework's aspect-ratio constraint rounds.
            EXPECT_NEAR (window->getWidth(), designWidth, 1);
            EXPECT_NEAR (window->getHeight(), designHeight, 1);

            // The host asks for sizes; the plug-in's limits (0.9 to 1.5 times its design size)
            // and its design ratio decide.
            struct Request
            {
                int width, height, expectedWidth;
            };
            const int alongTheRatio = (designHeight * 6 + 2) / 5;
            for (const auto& r : { Request { 5000, 5000, 1650 }, Request { 10, 10, 990 },
                                   Request { 1320, alongTheRatio, 1320 } })
            {
                window->setSize (r.width, r.height);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
                const auto context = ::testing::Message() << r.width << " x " << r.height << " -> " << window->getWidth()
                                                          << " x " << window->getHeight();
                EXPECT_NEAR (window->getWidth(), r.expectedWidth, 1) << context;
                EXPECT_GE (window->getHeight(), designHeight * 9 / 10) << context;
                EXPECT_LE (window->getHeight(), designHeight * 3 / 2 + 1) << context;
                EXPECT_NEAR (window->getWidth() * static_cast<double> (designHeight) / designWidth, window->getHeight(), 1.5)
                    << context;
            }
        }
        runPostedMessagesDry();
        window.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    running = false;
    audioThread.join();
    EXPECT_GT (blocks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Modules, HostedModule, testing::ValuesIn (modulesUnderTest()), moduleName);

} // namespace
