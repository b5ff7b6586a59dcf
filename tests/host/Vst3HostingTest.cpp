// Loads the built VST3 bundle through the framework's own VST3 hosting, as a host would, and
// holds it to what the in-process processor does.

#include "app/HostDisplay.h"
#include "core/Processor.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/BlockProcessing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{

// The bundle folder ("Vorn Twin Choir.vst3") that holds Contents/<arch>/<name>.so.
juce::String bundlePath()
{
    return juce::File (VORN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

class HostedModule : public testing::Test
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
        format.findAllTypesForFile (found, bundlePath());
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

// A sung-range tone with a few harmonics and a pitch step, so the harmoniser has work to do.
juce::AudioBuffer<float> testSignal (int samples, double rate)
{
    juce::AudioBuffer<float> audio (2, samples);
    double phase = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double f = i < samples / 2 ? 220.0 : 261.63;
        phase += f / rate;
        float v = 0.0f;
        for (int h = 1; h <= 4; ++h)
            v += static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * h * phase) / h);
        audio.setSample (0, i, 0.3f * v);
        audio.setSample (1, i, 0.25f * v);
    }
    return audio;
}

TEST_F (HostedModule, IdentityParametersAndBuses)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Vorn Twin Choir");
    EXPECT_EQ (d.manufacturerName, "Vorn Audio");
    EXPECT_EQ (d.version, "0.4.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 8);
    const char* names[] = { "Key C=0", "Chromatic/Major/Minor", "Voice 1", "Voice 2", "Spread", "Output", "Mix", "Bypass" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;
    EXPECT_EQ (plugin->getBypassParameter(), params[7]);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
}

TEST_F (HostedModule, LatencyFollowsTheRate)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const auto& [rate, latency] : { std::pair { 48000.0, 1440 }, std::pair { 44100.0, 1323 } })
    {
        prepare (*plugin, rate, 512);
        EXPECT_EQ (plugin->getLatencySamples(), latency) << rate;
        plugin->releaseResources();
    }
}

TEST_F (HostedModule, SoundsLikeTheProcessorInProcess)
{
    const double rate = 48000.0;
    auto plugin = load (rate, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, 512);
    Processor local (51);
    local.prepareToPlay (rate, 512);

    const auto input = testSignal (48000, rate);
    auto hosted = input;
    auto reference = input;
    processInBlocks (*plugin, hosted, { 512 });
    processInBlocks (local, reference, { 512 });

    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (hosted.getSample (c, i) - reference.getSample (c, i)));
    EXPECT_LE (largest, 1e-6f);
    EXPECT_GT (hosted.getMagnitude (0, 24000, 24000), 0.05f); // it really produced sound
}

TEST_F (HostedModule, ProcessCallsDoNotAllocate)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto audio = testSignal (512, 48000.0);
    juce::MidiBuffer midi;
    plugin->processBlock (audio, midi);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        for (int round = 0; round < 20; ++round)
            plugin->processBlock (audio, midi);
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

TEST_F (HostedModule, SurvivesHostHabits)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    // Zero-sample blocks, single samples, odd sizes and blocks larger than announced.
    auto audio = testSignal (48000, 48000.0);
    processInBlocks (*plugin, audio, { 0, 1, 17, 3, 1023, 0, 4096, 255 });
    EXPECT_TRUE (allFinite (audio));
    EXPECT_GT (audio.getMagnitude (0, 24000, 24000), 0.05f);

    // A new rate without releaseResources in between, then the host's own bypass.
    prepare (*plugin, 96000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 2880);
    auto more = testSignal (9600, 96000.0);
    processInBlocks (*plugin, more, { 512 });
    EXPECT_TRUE (allFinite (more));

    auto bypassed = testSignal (96000, 96000.0);
    const auto dry = bypassed;
    processInBlocks (*plugin, bypassed, { 512 }, true);
    // After the 15 ms glide the host-bypassed output is the input delayed by the latency.
    for (int i = 48000; i < 96000; i += 97)
        ASSERT_NEAR (bypassed.getSample (0, i), dry.getSample (0, i - 2880), 1e-4f) << i;

    // 20 s of silence: finite and free of subnormals all the way.
    juce::AudioBuffer<float> silence (2, 96000 * 20);
    silence.clear();
    processInBlocks (*plugin, silence, { 512 });
    EXPECT_TRUE (allFinite (silence));
    EXPECT_EQ (countSubnormals (silence), 0);
}

TEST_F (HostedModule, EditorOpensInTheHostWindowAndClosesWhileAudioRuns)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    prepare (*plugin, 48000.0, 512);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audioThread ([&]
    {
        const auto source = testSignal (512, 48000.0);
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
            EXPECT_EQ (window->getWidth(), 1100);
            EXPECT_EQ (window->getHeight(), 797);

            // The host asks for sizes; the plug-in's limits and its 1100 : 797 ratio decide.
            struct Request
            {
                int width, height, expectedWidth;
            };
            for (const auto& r : { Request { 5000, 5000, 1650 }, Request { 10, 10, 990 }, Request { 1320, 1000, 1320 } })
            {
                window->setSize (r.width, r.height);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
                const auto context = ::testing::Message() << r.width << " x " << r.height << " -> " << window->getWidth()
                                                          << " x " << window->getHeight();
                EXPECT_EQ (window->getWidth(), r.expectedWidth) << context;
                EXPECT_GE (window->getHeight(), 717) << context;
                EXPECT_LE (window->getHeight(), 1195) << context;
                EXPECT_NEAR (window->getWidth() * 797.0 / 1100.0, window->getHeight(), 1.5) << context;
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

} // namespace
