#include "engines/time/TimeEngine.h"
#include "tests/support/TimeEngineTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornsuite
{
namespace
{

using namespace timetest;
using enginetest::operator<<;

constexpr double rate = 48000.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

const std::vector<int> reverbs { 31, 32, 33, 34, 35, 40 };
const std::vector<int> everyProduct { 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                      40, 41, 42, 43, 44, 45, 46, 47, 48 };

// 0.1 s of loud noise and 0.2 s of what a reverb makes of it.
Stereo programme()
{
    return noiseBurst (frames (0.1, rate), frames (0.3, rate), 0.9f);
}

// The same noise with room for what a product makes of it: the echoes need 2.5 s to repeat it
// at their longest times.
Stereo programmeFor (int id)
{
    const double seconds = id >= 36 && id <= 39 ? 2.5 : 0.3;
    return noiseBurst (frames (0.1, rate), frames (seconds, rate), 0.9f);
}

// The parameter the decay time follows besides `decay`: `size`, `tension` on the spring, none
// on the plate.
const char* shapeParameter (int id)
{
    return id == 33 ? "tension" : (id == 32 ? nullptr : "size");
}

bool silentBetween (const Stereo& s, int begin, int end)
{
    for (auto i = static_cast<std::size_t> (begin); i < static_cast<std::size_t> (end); ++i)
        if (s.left[i] != 0.0f || s.right[i] != 0.0f)
            return false;
    return true;
}

//==================================================================================================
// What every product shares: the frame around its algorithm.

class TimeProduct : public testing::TestWithParam<int>
{
};

// Mix 0 is the sanitised input, held back by the reported latency (the flanger and the
// sideband shifter delay their dry path to line it up with the wet one).
TEST_P (TimeProduct, MixZeroGivesTheSanitisedInputExactly)
{
    const int id = GetParam();
    const ProductDescriptor descriptor = makeTimeDescriptor (id);
    const auto signal = poisoned (programme());
    TimeEngine probe (id);
    probe.prepare (rate);
    const auto latency = static_cast<std::size_t> (probe.latencySamples());
    Stereo padded = signal.input;
    padded.left.resize (padded.frames() + latency, 0.0f);
    padded.right.resize (padded.frames(), 0.0f);

    // Every other parameter at its default, its minimum and its maximum.
    const char* extremes[] = { "defaults", "minima", "maxima" };

    for (int extreme = 0; extreme < 3; ++extreme)
    {
        Parameters p = catalogDefaults (id);
        for (int k = 0; k < descriptor.paramCount; ++k)
            if (extreme > 0)
                p[static_cast<std::size_t> (k)] = extreme == 1 ? descriptor.params[k].minimum
                                                               : descriptor.params[k].maximum;
        p[static_cast<std::size_t> (parameterIndex (id, "mix"))] = 0.0f;

        EXPECT_TRUE (identical (renderFresh (id, rate, padded, p), signal.sanitised, latency))
            << extremes[extreme];
    }
}

// Hostile values are replaced before the algorithm sees them: NaN and infinities by the default,
// finite values outside the range by the nearest bound. So an engine fed the hostile value must
// render sample for sample what an engine fed the replacement renders.
TEST_P (TimeProduct, HostileParametersBehaveAsTheDefaultOrTheBound)
{
    const int id = GetParam();
    const Stereo input = programmeFor (id);

    for (const auto& c : hostileCases (id))
        ASSERT_TRUE (identical (renderFresh (id, rate, input, c.bad), renderFresh (id, rate, input, c.good))) << c;

    // No array at all means every default, and slots past the product's count are never read.
    Parameters defaultsWithJunk = catalogDefaults (id);
    const auto count = static_cast<std::size_t> (makeTimeDescriptor (id).paramCount);
    for (std::size_t k = count; k < defaultsWithJunk.size(); ++k)
        defaultsWithJunk[k] = k % 2 == 0 ? notANumber : 1.0e30f;

    TimeEngine fromNull (id);
    fromNull.prepare (rate);
    EXPECT_TRUE (identical (render (fromNull, input, nullptr),
                            renderFresh (id, rate, input, defaultsWithJunk)));
}

// prepare() must clear every line, memory and phase and every cache of a rate-dependent value:
// an engine that played at another rate first must then sound exactly like a fresh one.
TEST_P (TimeProduct, PrepareStartsFromAFreshState)
{
    const int id = GetParam();
    const Parameters p = settings (id, { { "mix", 1.0f } });
    TimeEngine used (id);
    used.prepare (44100.0);
    render (used, programme(), p.data());
    used.prepare (rate);

    EXPECT_TRUE (identical (render (used, programme(), p.data()),
                            renderFresh (id, rate, programme(), p)));
}

// Reverberation time measured from the output in the 1 kHz band, with the damping wide open so
// that it barely shortens the decay (and the shimmer feedback of 40 off: it replaces part of the
// network's own feedback). The decay gains make every loop fall 60 dB in the decay time whatever
// its length, so the time follows `decay` and not the size of the space.
INSTANTIATE_TEST_SUITE_P (Products, TimeProduct, testing::ValuesIn (everyProduct), productName);

//==================================================================================================
// What every reverb shares: its decay and its width.

class TimeReverb : public testing::TestWithParam<int>
{
};

TEST_P (TimeReverb, DecayTimeFollowsTheDecayParameterAndNotTheSize)
{
    const int id = GetParam();
    Settings open { { "mix", 1.0f } };
    open.push_back (id == 33 ? std::pair { "tone", 12000.0f } : std::pair { "damping", 18000.0f });
    if (id == 40)
        open.push_back ({ "feedback", 0.0f });

    const auto decayTimeWith = [&] (float seconds, Settings more)
    {
        more.insert (more.end(), open.begin(), open.end());
        more.push_back ({ "decay", seconds });
        const Stereo burst = toneBurst (rate, frames (3.0 * seconds + 2.0, rate));
        return decayTime (renderFresh (id, rate, burst, settings (id, more)), rate);
    };

    const double oneSecond = decayTimeWith (1.0f, {});
    const double threeSeconds = decayTimeWith (3.0f, {});
    EXPECT_NEAR (oneSecond, 1.0, 0.15);
    EXPECT_NEAR (threeSeconds / oneSecond, 3.0, 0.24);

    if (const char* shape = shapeParameter (id))
    {
        const ParameterSpec& spec = makeTimeDescriptor (id).params[parameterIndex (id, shape)];
        for (float value : { spec.minimum, spec.maximum })
            EXPECT_NEAR (decayTimeWith (1.0f, { { shape, value } }) / oneSecond, 1.0, 0.1)
                << shape << " " << value;
    }
}

// Delays, decay gains and lowpass cutoffs all scale with the rate.
TEST_P (TimeReverb, DecayTimeIsTheSameAt44100And96000)
{
    const int id = GetParam();
    const Parameters p = settings (id, { { "mix", 1.0f } });
    const auto at = [&] (double sampleRate)
    {
        const Stereo burst = toneBurst (sampleRate, frames (8.0, sampleRate));
        return decayTime (renderFresh (id, sampleRate, burst, p), sampleRate);
    };

    EXPECT_NEAR (at (96000.0) / at (44100.0), 1.0, 0.05);
}

// A mono impulse comes out of different lines on the two sides: width 1 leaves the channels
// largely uncorrelated, width 0 folds them to one.
TEST_P (TimeReverb, WidthZeroIsMonoAndWidthOneDecorrelatesTheChannels)
{
    const int id = GetParam();
    const auto response = [&] (float width)
    {
        const Parameters p = settings (id, { { "width", width }, { "mix", 1.0f } });
        return renderFresh (id, rate, impulse (frames (1.0, rate)), p);
    };

    const Stereo mono = response (0.0f);
    EXPECT_EQ (mono.left, mono.right);

    const auto afterTheFirst50Ms = static_cast<std::size_t> (frames (0.05, rate));
    EXPECT_LT (std::abs (channelCorrelation (response (1.0f), afterTheFirst50Ms)), 0.3);
}

INSTANTIATE_TEST_SUITE_P (Reverbs, TimeReverb, testing::ValuesIn (reverbs), productName);

//==================================================================================================
// The tail after the sound stops

struct TailCase
{
    const char* name;
    enum { defaults, longestDecay, everyMaximum } setting;
};

class ReverbTail : public testing::TestWithParam<std::tuple<int, TailCase>>
{
};

// After a loud burst, 30 s of silence (the tail the processor reports) must never give a
// subnormal or non-finite sample, and end below -120 dBFS or in exact zeros. (With every
// parameter at its maximum the plate and the spring ring past 30 s at their lowest frequencies:
// their all-passes hold the sound longer than the decay gain counts. Only the first part is
// asked of that setting.)
TEST_P (ReverbTail, SilenceAfterABurstStaysNormalAndEndsWithinTheTail)
{
    const auto& [id, c] = GetParam();
    const ProductDescriptor descriptor = makeTimeDescriptor (id);
    Parameters p = catalogDefaults (id);

    if (c.setting == TailCase::longestDecay)
    {
        p = settings (id, { { "decay", 12.0f } });
        if (const int size = parameterIndex (id, "size"); size >= 0)
            p[static_cast<std::size_t> (size)] = descriptor.params[size].maximum;
    }
    else if (c.setting == TailCase::everyMaximum)
    {
        for (int k = 0; k < descriptor.paramCount; ++k)
            p[static_cast<std::size_t> (k)] = descriptor.params[k].maximum;
    }

    TimeEngine engine (id);
    engine.prepare (rate);
    render (engine, noiseBurst (frames (0.1, rate), frames (0.1, rate), 0.9f), p.data());

    const int length = frames (30.0, rate), lastSecond = length - frames (1.0, rate);
    float lastSecondPeak = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        float left = 0.0f, right = 0.0f;
        engine.process (left, right, p.data());

        ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << "frame " << i;
        ASSERT_NE (std::fpclassify (left), FP_SUBNORMAL) << "frame " << i << " left";
        ASSERT_NE (std::fpclassify (right), FP_SUBNORMAL) << "frame " << i << " right";

        if (i >= lastSecond)
            lastSecondPeak = std::max ({ lastSecondPeak, std::abs (left), std::abs (right) });
    }

    if (c.setting != TailCase::everyMaximum && lastSecondPeak > 0.0f)
    {
        const double peakDb = decibels (lastSecondPeak);
        EXPECT_LT (peakDb, -120.0) << "peak of the 30th second of silence";
    }
}

std::string tailName (const testing::TestParamInfo<std::tuple<int, TailCase>>& info)
{
    return productName ({ std::get<0> (info.param), info.index }) + std::get<1> (info.param).name;
}

INSTANTIATE_TEST_SUITE_P (
    Reverbs, ReverbTail,
    testing::Combine (testing::ValuesIn (reverbs),
                      testing::Values (TailCase { "Defaults", TailCase::defaults },
                                       TailCase { "LongestDecay", TailCase::longestDecay },
                                       TailCase { "EveryMaximum", TailCase::everyMaximum })),
    tailName);

//==================================================================================================
// Where each reverb's first sound lands

struct OnsetCase
{
    const char* name;
    int id;
    Settings settings;
    int firstFrame;   // of the response with no pre-delay, at 48 kHz
};

class PreDelay : public testing::TestWithParam<OnsetCase>
{
};

// With no pre-delay the network hears the input on the same frame, so the first sound comes at
// the shortest path through it; a pre-delay moves the whole response later by exactly its length
// (50 ms: 2400 frames). The plate's and the hall's modulation is off, or their slow LFO would
// have moved on by the time the delayed input arrives.
TEST_P (PreDelay, MovesTheWholeResponseAndTheFirstSoundIsTheShortestPath)
{
    const OnsetCase& c = GetParam();
    const auto response = [&] (float predelayMs, int length)
    {
        Settings s = c.settings;
        s.push_back ({ "predelay", predelayMs });
        s.push_back ({ "mix", 1.0f });
        return renderFresh (c.id, rate, impulse (length), settings (c.id, s));
    };

    const Stereo direct = response (0.0f, frames (0.25, rate));
    const auto first = static_cast<std::size_t> (c.firstFrame);
    EXPECT_TRUE (silentBetween (direct, 0, c.firstFrame));
    EXPECT_TRUE (direct.left[first] != 0.0f || direct.right[first] != 0.0f);

    const Stereo delayed = response (50.0f, frames (0.3, rate));
    EXPECT_TRUE (identical (delayed, direct, static_cast<std::size_t> (frames (0.05, rate))));
}

INSTANTIATE_TEST_SUITE_P (
    Reverbs, PreDelay,
    testing::ValuesIn (std::vector<OnsetCase> {
        // The shortest tank line, 23 ms.
        { "VaultAmber", 31, {}, frames (0.023, rate) },
        // The output tap at 39 ms on the right half's line, which the right input feeds at once.
        { "SheetNickel", 32, { { "modulation", 0.0f } }, frames (0.039, rate) },
        // The first image tap, 3.1 ms (148.8 frames), read after the frame's write, so one frame
        // sooner: 147.8, whose interpolation first touches the impulse at frame 147.
        { "BoothSpace", 34, {}, 147 },
        // The shortest comb, 41 ms.
        { "VastNave", 35, { { "modulation", 0.0f } }, frames (0.041, rate) },
    }),
    caseName<OnsetCase>);

//==================================================================================================
// Products with a structure of their own

TEST (BoothSpace, EarlyLateChoosesBetweenTheImageTapsAndTheTank)
{
    const auto response = [] (float earlyLate)
    {
        const Parameters p = settings (34, { { "earlylate", earlyLate }, { "predelay", 0.0f },
                                             { "mix", 1.0f } });
        return renderFresh (34, rate, impulse (frames (0.5, rate)), p);
    };

    // Only the six tap pairs: the last one is 28.3 ms away, and nothing follows.
    const Stereo early = response (0.0f);
    EXPECT_FALSE (silentBetween (early, 0, frames (0.03, rate)));
    EXPECT_TRUE (silentBetween (early, frames (0.03, rate), frames (0.5, rate)));

    // Only the tank: nothing before its shortest line, 11 ms.
    const Stereo late = response (1.0f);
    EXPECT_TRUE (silentBetween (late, 0, frames (0.011, rate)));
    EXPECT_FALSE (silentBetween (late, frames (0.011, rate), frames (0.012, rate)));
}

TEST (GlintHeaven, WithoutShimmerFeedbackItIsTheChamberAtDiffusion065)
{
    const Stereo input = programme();
    const Parameters glint = settings (40, { { "shift", 7.0f }, { "decay", 4.0f },
                                             { "feedback", 0.0f }, { "damping", 9000.0f },
                                             { "size", 1.3f }, { "width", 1.5f },
                                             { "mix", 0.8f } });
    const Parameters vault = settings (31, { { "size", 1.3f }, { "decay", 4.0f },
                                             { "predelay", 0.0f }, { "damping", 9000.0f },
                                             { "diffusion", 0.65f }, { "width", 1.5f },
                                             { "mix", 0.8f } });
    EXPECT_TRUE (identical (renderFresh (40, rate, input, glint),
                            renderFresh (31, rate, input, vault)));
}

// A 440 Hz tone through the shimmer: with feedback the tail gains the octave the shifter is set
// to (880 Hz up, 220 Hz down), far above what the network alone leaves there.
TEST (GlintHeaven, ShimmerFeedsBackTheIntervalItIsSetTo)
{
    struct Levels
    {
        double down, up;   // dB of 220 and 880 Hz relative to 440 Hz
    };

    const auto levels = [] (float shift, float feedback)
    {
        const auto sine = [] (int i)
        { return static_cast<float> (0.5 * std::sin (2.0 * pi * 440.0 * i / rate)); };
        const Stereo tone = mono (frames (1.0, rate), frames (1.0, rate), sine);
        const Parameters p = settings (40, { { "shift", shift }, { "feedback", feedback },
                                             { "mix", 1.0f } });
        const Stereo out = renderFresh (40, rate, tone, p);

        // The last half second: whole periods of all three frequencies.
        const auto begin = static_cast<std::size_t> (frames (0.5, rate));
        const auto count = static_cast<std::size_t> (frames (0.5, rate));
        const auto level = [&] (double hz)
        { return amplitudeAt (out.left, begin, count, hz, rate); };
        return Levels { decibels (level (220.0) / level (440.0)),
                        decibels (level (880.0) / level (440.0)) };
    };

    const Levels plain = levels (12.0f, 0.0f);
    const Levels up = levels (12.0f, 0.8f);
    const Levels down = levels (-12.0f, 0.8f);

    EXPECT_GT (up.up - plain.up, 30.0);
    EXPECT_GT (up.up - up.down, 30.0);
    EXPECT_GT (down.down - plain.down, 20.0);
    EXPECT_GT (down.down - down.up, 20.0);
}

//==================================================================================================
// The frame outside the product algorithms

TEST (TimeFrame, SamplesStayUntouchedBeforePrepareAndOutsideTheFamily)
{
    const auto signal = poisoned (programme());
    Parameters junk {};
    junk.fill (-1.0e30f);

    struct Case
    {
        int id;
        bool prepared;
    };

    for (const Case c : { Case { 31, false }, Case { 40, false }, Case { 48, false },
                          Case { 30, true }, Case { 49, true }, Case { 0, true } })
    {
        TimeEngine engine (c.id);
        if (c.prepared)
            engine.prepare (rate);
        EXPECT_TRUE (identical (render (engine, signal.input, junk.data()), signal.input))
            << c.id << (c.prepared ? " prepared" : " before prepare");
    }
}

// What the lines of one engine may hold at a rate: 2.2 s twice, 0.4 s eight times, 0.06 s twelve
// times and 0.3 s twice (8.92 s), plus margins of 2784 samples.
double memoryBudget (double sampleRate)
{
    return 8.92 * sampleRate + 2784.0;
}

struct RateCase
{
    const char* name;
    double requested;
    double expected;
};

class TimePrepare : public testing::TestWithParam<RateCase>
{
};

// The rate is held within 8 to 384 kHz (a non-finite one runs at 48 kHz); only the flanger and
// the sideband shifter report latency; and the lines hold no more than the budget of that rate.
TEST_P (TimePrepare, RateIsHeldInRangeWithLatencyAndMemoryToMatch)
{
    const RateCase& c = GetParam();

    for (int id = 31; id <= 48; ++id)
    {
        TimeEngine engine (id);
        engine.prepare (c.requested);
        EXPECT_EQ (engine.currentSampleRate(), c.expected) << id;

        const int flanger = static_cast<int> (std::ceil (0.012 * c.expected));
        EXPECT_EQ (engine.latencySamples(), id == 42 ? flanger : (id == 48 ? 64 : 0)) << id;
        EXPECT_LE (static_cast<double> (engine.delayMemorySamples()), memoryBudget (c.expected))
            << id;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Rates, TimePrepare,
    testing::ValuesIn (std::vector<RateCase> {
        { "BelowTheFloor1000", 1000.0, 8000.0 },
        { "Zero", 0.0, 8000.0 },
        { "AboveTheCeiling1e6", 1.0e6, 384000.0 },
        { "NaN", std::nan (""), 48000.0 },
        { "PlusInfinity", std::numeric_limits<double>::infinity(), 48000.0 },
        { "MinusInfinity", -std::numeric_limits<double>::infinity(), 48000.0 },
        { "Cd", 44100.0, 44100.0 },
        { "TheCeiling", 384000.0, 384000.0 },
    }),
    caseName<RateCase>);

TEST (TimeFrame, APrepareAtALowerRateGivesTheLargerLinesBack)
{
    TimeEngine engine (31);
    engine.prepare (384000.0);
    engine.prepare (rate);
    EXPECT_LE (static_cast<double> (engine.delayMemorySamples()), memoryBudget (rate));
}

//==================================================================================================
// Building blocks

struct ReadCase
{
    const char* name;
    double delay;
    float expected;
};

// A line of 8 after ten writes of 10 to 19: index 0 holds 18, index 1 the newest 19, indices 2 to
// 7 hold 12 to 17, and the next write goes to index 2.
class DelayLineRead : public testing::TestWithParam<ReadCase>
{
protected:
    DelayLineRead()
    {
        line.reset (8);
        for (int v = 10; v < 20; ++v)
            line.write (static_cast<float> (v));
    }

    DelayLine line;
};

TEST_P (DelayLineRead, HoldsTheDelayWithinOneAndNMinusTwoAndInterpolates)
{
    EXPECT_EQ (line.read (GetParam().delay), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DelayLineRead,
    testing::ValuesIn (std::vector<ReadCase> {
        { "OneIsTheNewest", 1.0, 19.0f },
        { "Whole", 3.0, 17.0f },
        { "Fraction", 3.25, 16.75f },
        { "FractionAcrossTheWrap", 2.5, 17.5f },   // between index 7 and index 0
        { "BelowOneIsHeldAtOne", 0.2, 19.0f },
        { "NMinusTwoIsTheOldest", 6.0, 14.0f },
        { "BeyondIsHeldAtNMinusTwo", 50.0, 14.0f },
        { "NaNReadsIndexZero", std::nan (""), 18.0f },
    }),
    caseName<ReadCase>);

TEST (TimeBuildingBlocks, DecayGainFallsSixtyDecibelsInTheDecayTimeAndIsCapped)
{
    // The longest line of 31 at size 2 is 181.94 ms; at 12 s: 10^(-3 x 0.18194 / 12).
    EXPECT_NEAR (TimeEngine::decayGain (0.18194 * rate, 12.0f, rate), 0.9006, 1.0e-4);
    EXPECT_EQ (TimeEngine::decayGain (1.0, 12.0f, rate), 0.9995f);
}

TEST (TimeBuildingBlocks, AllPassStageKeepsTheEnergyOfAnImpulse)
{
    DelayLine line;
    line.reset (64);
    const DelayLine::Tap tap = line.tapFor (7.0);
    double energy = 0.0;
    float first = 0.0f;

    for (int i = 0; i < 4000; ++i)
    {
        const float y = TimeEngine::allpass (line, tap, i == 0 ? 1.0f : 0.0f, 0.7f);
        first = i == 0 ? y : first;
        energy += static_cast<double> (y) * y;
    }

    EXPECT_EQ (first, -0.7f);
    EXPECT_NEAR (energy, 1.0, 1.0e-5);
}

// The taps prepare() builds for the sideband shifter form a Hilbert filter: a sine comes out as
// minus the cosine, delayed by the filter's 64 frames, from 1 kHz up to near Nyquist (129 taps
// leave the lowest few hundred hertz short of the full 90 degree pair).
TEST (TimeBuildingBlocks, HilbertTapsTurnASineIntoMinusTheCosine)
{
    TimeEngine engine (48);
    engine.prepare (rate);
    const auto& h = engine.hilbertTaps();

    for (double hz : { 1000.0, 3000.0, 12000.0, 23000.0 })
    {
        const double w = 2.0 * pi * hz / rate;
        double worst = 0.0;
        for (int n = 200; n < 400; ++n)
        {
            double y = 0.0;
            for (int j = 0; j < TimeEngine::hilbertLength; ++j)
                y += h[static_cast<std::size_t> (j)] * std::sin (w * (n - j));
            worst = std::max (worst, std::abs (y + std::cos (w * (n - 64))));
        }
        EXPECT_LT (worst, 0.002) << hz << " Hz";
    }
}

} // namespace
} // namespace vornsuite
