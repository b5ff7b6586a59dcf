// Every built VST3 module played through the SDK's bare interfaces, as a host plays it (processor
// and controller connected, notes as events, the pedal and pitch bend as the parameters the
// controller maps them to), held to what the processor plays in process from the same input.
// The framework serves only the reference and the test material, never the module.

#include "tests/support/BareVst3Playback.h"
#include "tests/support/BuiltModuleTesting.h"
#include "tests/support/HostedPerformance.h"
#include "tests/support/LoadedVst3Module.h"
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace vornhost;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

class Vst3Playback : public testing::TestWithParam<BuiltModule>
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> Vst3Playback::initialiser;

// The performance through the module in blocks, its MIDI handed over at the frames it falls on.
juce::AudioBuffer<float> playThroughModule (RunningProcessor& running, const Performance& performance)
{
    const auto& input = performance.audio;
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    output.clear();
    std::vector<MidiAt> midi;
    midi.reserve (64);
    size_t next = 0;
    for (int start = 0; start < input.getNumSamples(); start += kBlock)
    {
        const int n = std::min (kBlock, input.getNumSamples() - start);
        midiOfBlock (performance.events, next, start, n, midi);
        const float* in[] = { input.getReadPointer (0, start), input.getReadPointer (1, start) };
        float* out[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
        EXPECT_EQ (running.process (in, out, n, midi), kResultOk) << "at sample " << start;
    }
    return output;
}

// Effects play the test tone, instruments the phrase (chords under the pedal, a melody, pitch
// bend for the monophonic ones) or the drum pattern.
TEST_P (Vst3Playback, PlaysWhatTheProcessorPlaysInProcess)
{
    const int productId = GetParam().productId;
    LoadedModule module { GetParam().vst3Binary };
    ASSERT_NE (module.factory, nullptr) << module.error;

    auto reference = performanceFor (productId, kRate, 2 * static_cast<int> (kRate));
    const auto performance = reference;
    {
        Processor local (productId);
        local.prepareToPlay (kRate, kBlock);
        play (local, reference, kBlock);
    }

    RunningProcessor running (*module.factory, Expected (productId), 2, kRate, kBlock);
    ASSERT_TRUE (running.error.empty()) << running.error;
    const auto played = playThroughModule (running, performance);

    EXPECT_LE (largestDifference (played, reference.audio), 1e-6f);
    EXPECT_GT (played.getMagnitude (0, played.getNumSamples()), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Modules, Vst3Playback, testing::ValuesIn (modulesUnderTest()), moduleName);

} // namespace
