/*
 * Drives the complete processor as a host would: construct it by product id, set parameters,
 * prepare it, feed it blocks, then inspect audio, meters, latency and state. ProbeEngine stands in
 * for the real engine where a test concerns the processor's own work, such as mono routing or
 * non-finite output, and it is installed before prepareToPlay. Tests of latency, lookahead and
 * gain reduction keep the real engines. A parameterised suite runs products 2 to 54 through both
 * the normal and the bypassed call while heap allocations are counted.
 */
#include "core/Processor.h"
#include "engines/dynamics/DynamicsEngine.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/BlockProcessing.h"
#include "tests/support/ProbeEngine.h"
#include "tests/support/ProcessorTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{

constexpr double kRate = 48000.0;

// Every channel gets the same tone, starting at phase zero. The phase is computed at kRate
// whatever rate the processor is prepared with, so at 44.1 kHz a 330 Hz request amounts to about
// 303 Hz. The tests at other rates compare delayed copies of the input, which does not depend on
// pitch.
juce::AudioBuffer<float> sineBuffer (int channels, int samples, float freqHz, float gain = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, gain * std::sin (2.0f * juce::MathConstants<float>::pi * freqHz
                                                      * static_cast<float> (i) / static_cast<float> (kRate)));
    return buffer;
}

TEST (Processor, IdentityAndHostFacingAnswers)
{
    Processor p (51);
    EXPECT_EQ (p.getName(), "Vorn Twin Choir");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getParameters().size(), 8);
    // The host's bypass control has to be the very object in the parameter list, not a second one
    // with the same meaning.
    EXPECT_EQ (p.getBypassParameter(), p.getParameters()[7]);
    EXPECT_EQ (p.getNumPrograms(), 1);
    // There is one program, so index 3 is out of range and still has to give a name.
    EXPECT_EQ (p.getProgramName (3), "Default");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    struct Tail
    {
        int id;
        double seconds;
    };
    // The ids sit on both sides of each change: 30 and 31 where the 30 s tail begins, 40 and 41
    // where it ends, 54 and 55 where the 10 s tail begins.
    for (const auto& t : { Tail { 2, 0.0 }, Tail { 30, 0.0 }, Tail { 31, 30.0 }, Tail { 40, 30.0 },
                           Tail { 41, 0.0 }, Tail { 54, 0.0 }, Tail { 55, 10.0 }, Tail { 62, 10.0 } })
        EXPECT_EQ (Processor (t.id).getTailLengthSeconds(), t.seconds) << "ID " << t.id;
}

TEST (Processor, BusLayouts)
{
    Processor effect (51);
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Equal input and output are not enough: disabled and 5.1 pairs match and are still refused.
    // What passes is mono to mono or stereo to stereo.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },  { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (effect.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    Processor instrument (55);
    EXPECT_EQ (instrument.getBusCount (true), 0);
    EXPECT_TRUE (instrument.acceptsMidi());
    for (const auto& out : { Set::mono(), Set::stereo() })
    {
        juce::AudioProcessor::BusesLayout layout;
        // No input set is added, in line with the zero input buses above. JUCE refuses a layout
        // whose bus counts differ from the processor's.
        layout.outputBuses.add (out);
        EXPECT_TRUE (instrument.checkBusesLayoutSupported (layout));
    }
}

TEST (Processor, LatencyFollowsTheSampleRate)
{
    Processor p (51);
    // The latency is 30 ms in samples, for example 0.03 × 44100 = 1323. The same instance is
    // prepared three times, so each prepareToPlay has to replace the earlier latency and rate.
    for (const auto& [rate, latency] : { std::pair { 48000.0, 1440 }, std::pair { 44100.0, 1323 }, std::pair { 96000.0, 2880 } })
    {
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), latency);
        EXPECT_EQ (p.getPublishedSampleRate(), rate);
    }
}

TEST (Processor, MixZeroGivesTheInputDelayedByTheLatency)
{
    Processor p (51);
    // The mix is set before prepareToPlay and the output is checked from sample 0, so no trace of
    // a move away from the default mix may appear.
    setValue (p, "mix", 0.0f);
    p.prepareToPlay (kRate, 512);

    const auto input = sineBuffer (2, 9000, 330.0f);
    auto output = input;
    processInBlocks (p, output, { 512 });

    for (int c = 0; c < 2; ++c)
    {
        // The delay starts empty, hence exact zeros. 1440 is two blocks of 512 plus 416, so the
        // delayed signal has to cross block edges at an offset that does not line up with them.
        for (int i = 0; i < 1440; ++i)
            ASSERT_EQ (output.getSample (c, i), 0.0f) << i;
        for (int i = 1440; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i - 1440), 1e-6f) << i;
    }
}

// The flanger and the sideband shifter delay their dry path to meet the wet one: the host hears
// of that delay, and mix 0 is the input exactly that much later.
TEST (Processor, TimeLatencyReachesTheHostAndAlignsTheDryPath)
{
    // Product 42 scales with the rate: 12 ms is exactly 1152 samples at 96 kHz, and 529.2 at 44.1
    // kHz, which is reported as 530. Product 48 has a fixed 64 samples at either rate.
    for (const auto& [id, rate, latency] : { std::tuple { 42, 44100.0, 530 }, std::tuple { 42, 96000.0, 1152 },
                                             std::tuple { 48, 44100.0, 64 }, std::tuple { 48, 96000.0, 64 } })
    {
        Processor p (id);
        setValue (p, "mix", 0.0f);
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), latency) << id;

        const auto input = sineBuffer (2, 4000, 330.0f);
        auto output = input;
        processInBlocks (p, output, { 512 });
        // The comparison is exact, so at mix 0 the dry path must come through as a plain copy,
        // without even a rounding error from gain or interpolation.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency)) << id << " " << i;
    }
}

// The limiter looks ahead: the host hears of its latency, and bypass (which crossfades to the
// processor's own dry ring) stays aligned with the delayed wet path.
TEST (Processor, LimiterReportsItsLookaheadAndBypassStaysAligned)
{
    // Both figures are 10 ms at their rate.
    for (const auto& [rate, latency] : { std::pair { 44100.0, 441 }, std::pair { 48000.0, 480 } })
    {
        Processor p (9);
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), latency);

        // A quiet tone that never reaches the ceiling: once the gain has faded in, the limited
        // output and the bypassed output are the same delayed signal.
        const auto input = sineBuffer (2, 192000, 200.0f, 0.05f);
        auto limited = input;
        processInBlocks (p, limited, { 512 });

        // A second instance gives the bypassed run the same fresh start as the limited one, so the
        // two outputs can be compared sample by sample.
        Processor q (9);
        q.prepareToPlay (rate, 512);
        auto bypassed = input;
        processInBlocks (q, bypassed, { 512 }, true);

        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (bypassed.getSample (0, i), 0.0f) << i;
        // The single-precision release follower settles where its step drops below half a
        // float step of 1: about 1.3e-4 short of unity (0.001 dB) at 100 ms.
        for (int i = 184000; i < 192000; ++i)
        {
            ASSERT_NEAR (bypassed.getSample (0, i), input.getSample (0, i - latency), 1e-7f) << i;
            // A gain 1.3e-4 short of unity on a tone peaking at 0.05 leaves at most 6.5e-6, which
            // fits under 1e-5. A louder tone would need a wider limit.
            ASSERT_NEAR (limited.getSample (0, i), bypassed.getSample (0, i), 1e-5f) << i;
        }
    }
}

// The engine's gain reduction reaches the editor's meter after each block: the value published
// is the one the engine reads after the block's last frame.
TEST (Processor, CompressorPublishesItsReduction)
{
    Processor p (3);
    p.prepareToPlay (kRate, 512);
    EXPECT_EQ (p.getReductionMeter(), 0.0f);

    // The parameters hold still, so the engine sees the host values the processor holds.
    const auto descriptor = makeDescriptor (3);
    // The engine receives its values by catalogue position, so the array is filled in descriptor
    // order. Entries past paramCount stay zero.
    std::array<float, kMaxParameters> values {};
    for (int k = 0; k < descriptor.paramCount; ++k)
        values[static_cast<size_t> (k)] = valueOf (p, descriptor.params[k].id);

    vornsuite::DynamicsEngine engine (3);
    engine.prepare (kRate);

    auto loud = sineBuffer (2, 24000, 1000.0f, 1.0f);
    // The reference engine has to run first, because processInBlocks overwrites loud in place.
    // Left and right are local copies, so this loop leaves the buffer as it was for the processor.
    for (int i = 0; i < loud.getNumSamples(); ++i)
    {
        float left = loud.getSample (0, i), right = loud.getSample (1, i);
        engine.process (left, right, values.data());
    }

    processInBlocks (p, loud, { 512 });
    // Shows that real reduction took place; otherwise the equality below could pass as 0 == 0.
    EXPECT_GT (p.getReductionMeter(), 10.0f);
    EXPECT_EQ (p.getReductionMeter(), engine.gainReduction());

    // Two seconds of silence give the reduction time to release. The meter must then read exactly
    // zero, not a small remainder.
    auto silence = juce::AudioBuffer<float> (2, 96000);
    silence.clear();
    processInBlocks (p, silence, { 512 });
    EXPECT_EQ (p.getReductionMeter(), 0.0f);
}

TEST (Processor, MonoLayoutFeedsLeftToBothInputsAndWritesLeftOnly)
{
    Processor p (51);
    // The processor takes ownership through the unique_ptr below, and this raw pointer is kept to
    // read what the engine received. It is valid as long as p holds that engine.
    auto* probe = new ProbeEngine (0, 0.0f, true);
    p.setEngineForTesting (std::unique_ptr<vornsuite::Engine> (probe));
    // Both buses are switched, since a mono input with a stereo output is not an accepted layout.
    ASSERT_TRUE (p.setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono()));
    ASSERT_TRUE (p.setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
    p.prepareToPlay (kRate, 64);

    juce::AudioBuffer<float> mono (1, 64);
    for (int i = 0; i < 64; ++i)
        mono.setSample (0, i, 0.01f * static_cast<float> (i));
    juce::MidiBuffer midi;
    p.processBlock (mono, midi);

    EXPECT_EQ (probe->frames, 64);
    // The last sample is 0.01 × 63 = 0.63, and both engine inputs must have received it although
    // the buffer has one channel.
    EXPECT_EQ (probe->lastLeft, 0.63f);
    EXPECT_EQ (probe->lastRight, 0.63f);
    EXPECT_FLOAT_EQ (mono.getSample (0, 63), 0.63f);
}

TEST (Processor, BypassGlidesToTheLatencyAlignedDryWithoutAJump)
{
    for (const bool hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "host bypass" : "bypass parameter");
        Processor p (51);
        p.prepareToPlay (kRate, 256);

        // Whole blocks put the switch on a block edge: 12032 samples, about 0.25 s, before it and
        // about 0.75 s after it.
        const int total = 188 * 256;
        const auto input = sineBuffer (2, total, 220.0f);
        auto output = input;
        const int switchAt = 47 * 256;
        // This buffer and the later one are views on output's memory, not copies. Processing them
        // fills output in place, which lets the checks read straight across the switch.
        juce::AudioBuffer<float> before (output.getArrayOfWritePointers(), 2, 0, switchAt);
        processInBlocks (p, before, { 256 });
        if (! hostBypass)
            setValue (p, "bypass", 1.0f);
        juce::AudioBuffer<float> after (output.getArrayOfWritePointers(), 2, switchAt, total - switchAt);
        processInBlocks (p, after, { 256 }, hostBypass);

        // 15 ms one-pole: after 300 ms the wet share is below 1e-8.
        for (int i = switchAt + 14400; i < total; ++i)
            ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i - 1440), 1e-5f) << i;

        float largestStep = 0.0f;
        // The dry tone moves by at most 0.5 × 2π × 220 / 48000, about 0.0144 per sample, so the
        // limit of 0.15 leaves room for the wet signal's slope as well.
        for (int i = switchAt - 100; i < switchAt + 4000; ++i)
            largestStep = std::max (largestStep, std::abs (output.getSample (0, i + 1) - output.getSample (0, i)));
        // A hard switch between the wet mix and the dry would step by up to a full sample swing;
        // the glide keeps steps of the order of the signals' own slope.
        EXPECT_LT (largestStep, 0.15f);
    }
}

TEST (Processor, NonFiniteEngineOutputBecomesZero)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        Processor p (51);
        p.setEngineForTesting (std::make_unique<ProbeEngine> (0, bad));
        p.prepareToPlay (kRate, 32);
        auto buffer = sineBuffer (2, 32, 1000.0f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f);
        // The output meter has to be taken after the replacement, as a peak taken from an infinity
        // would not be 0. The input meter still shows the sine.
        EXPECT_EQ (p.getOutputPeak(), 0.0f);
        EXPECT_GT (p.getInputPeak(), 0.0f);
    }
}

TEST (Processor, EmptyBlocksAndBuffers)
{
    Processor p (51);
    p.setEngineForTesting (std::make_unique<ProbeEngine> (0, 0.0f, true));
    p.prepareToPlay (kRate, 64);
    auto loud = sineBuffer (2, 64, 1000.0f);
    juce::MidiBuffer midi;
    p.processBlock (loud, midi);
    // The meter must be above zero first, or the zero expected after the empty block would prove
    // nothing.
    ASSERT_GT (p.getOutputPeak(), 0.0f);

    // Zero samples: meters are still published (as silence) and MIDI is consumed.
    juce::AudioBuffer<float> empty (2, 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    p.processBlock (empty, midi);
    EXPECT_EQ (p.getOutputPeak(), 0.0f);
    EXPECT_EQ (p.getInputPeak(), 0.0f);
    EXPECT_TRUE (midi.isEmpty());

    // Zero channels: nothing is touched at all.
    p.processBlock (loud, midi);
    const float peak = p.getOutputPeak();
    juce::AudioBuffer<float> noChannels (0, 64);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    p.processBlock (noChannels, midi);
    EXPECT_EQ (p.getOutputPeak(), peak);
    EXPECT_FALSE (midi.isEmpty());
}

TEST (Processor, WaveformKeepsEveryEighthLeftOutputSample)
{
    Processor p (51);
    p.setEngineForTesting (std::make_unique<ProbeEngine> (0, 0.0f, true));
    p.prepareToPlay (kRate, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        // The left channel rises by 0.01 per sample and the right is held at -1, so any right
        // sample or average of the two would stand out.
        buffer.setSample (0, i, static_cast<float> (i + 1) / 100.0f);
        buffer.setSample (1, i, -1.0f);
    }
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.getWaveformIndex(), 8u);
    // Entry 0 must be 0.08, the sample at index 7, so the last of each eight is kept and not the
    // first. 64 samples give 8 entries.
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ (p.getWaveformSample (k), static_cast<float> (8 * (k + 1)) / 100.0f);
}

TEST (Processor, StateRoundTripAndForeignStateRefused)
{
    Processor p (51);
    // Neither value is the default of product 51, which is 4 for interval1 and 0.7 for spread, so
    // a restore that did nothing would fail.
    setValue (p, "interval1", -5.0f);
    setValue (p, "spread", 0.25f);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    Processor restored (51);
    restored.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (valueOf (restored, "interval1"), -5.0f);
    EXPECT_FLOAT_EQ (valueOf (restored, "spread"), 0.25f);

    // A restore keeps what a state does not mention, so only a parameter both products have can
    // show whether the foreign state was taken: "key", set differently on each side.
    Processor other (50);
    setValue (other, "key", 5.0f);
    setValue (restored, "key", 3.0f);
    juce::MemoryBlock foreign;
    other.getStateInformation (foreign);
    restored.setStateInformation (foreign.getData(), static_cast<int> (foreign.getSize()));
    EXPECT_FLOAT_EQ (valueOf (restored, "interval1"), -5.0f);
    EXPECT_FLOAT_EQ (valueOf (restored, "key"), 3.0f);
}

// The parameters are a product id and a block size.
class NoAllocation : public testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (NoAllocation, InsideProcessBlock)
{
    const auto [productId, blockSize] = GetParam();
    Processor p (productId);
    p.prepareToPlay (kRate, blockSize);
    auto buffer = sineBuffer (2, blockSize, 440.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi); // first call outside the counter: nothing lazy may hide in it

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        // Alternating the two calls switches in and out of bypass on each block, so the crossfade
        // is counted along with normal processing.
        for (int round = 0; round < 8; ++round)
        {
            p.processBlock (buffer, midi);
            p.processBlockBypassed (buffer, midi);
        }
        // The count is copied out while the counter is in scope, and the check waits until it has
        // gone, so allocations made by the test framework are not included.
        allocations = counter.allocations();
    }
    EXPECT_EQ (allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P (ColourProducts, NoAllocation,
                          testing::Combine (testing::Values (21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 49, 50, 51, 52, 53, 54),
                                            testing::Values (1, 17, 512, 4096)));

// The end of testing::Range is exclusive, so this covers products 2 to 20. With the lists above
// and below, each product from 2 to 54 appears once.
INSTANTIATE_TEST_SUITE_P (DynamicsProducts, NoAllocation,
                          testing::Combine (testing::Range (2, 21),
                                            testing::Values (1, 17, 512, 4096)));

INSTANTIATE_TEST_SUITE_P (TimeProducts, NoAllocation,
                          testing::Combine (testing::Range (31, 49),
                                            testing::Values (1, 17, 512, 4096)));

TEST (AllocationCounter, SeesAnAllocation)
{
    ScopedAllocationCounter counter;
    // Two allocations are expected: the vector object and its storage for 100 ints. This backs up
    // the suite above, which would pass for any code if the counter saw nothing.
    auto* leak = new std::vector<int> (100);
    const auto seen = counter.allocations();
    delete leak;
    EXPECT_GE (seen, 2u);
}

} // namespace
