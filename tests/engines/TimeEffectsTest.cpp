// The delays, modulation and stereo effects of the time engine (36 to 39, 41 to 48), measured
// from their output. The frame around every product (mix 0, hostile parameters, prepare) is
// tested over all of them in TimeEngineTest.cpp.

#include "engines/time/TimeEngine.h"
#include "tests/support/TimeEngineTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

namespace vornsuite
{
namespace
{

using namespace timetest;
using enginetest::operator<<;

constexpr double rate = 48000.0;

const std::vector<int> effects { 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48 };

Stereo sine (double hz, float amplitude, double seconds, double sampleRate)
{
    const int length = frames (seconds, sampleRate);
    return mono (length, length, [=] (int i)
    { return static_cast<float> (amplitude * std::sin (2.0 * pi * hz * i / sampleRate)); });
}

std::size_t firstNonZero (const std::vector<float>& x, std::size_t from = 0)
{
    for (std::size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}

std::size_t loudestBetween (const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    std::size_t best = begin;
    for (std::size_t i = begin; i < end && i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

//==================================================================================================
// After the sound stops

struct TailCase
{
    const char* name;
    bool everyMaximum;
};

class EffectTail : public testing::TestWithParam<std::tuple<int, TailCase>>
{
};

// After a loud burst, 20 s of silence: never a subnormal or non-finite sample, and the last
// second below -120 dBFS. The maximum setting puts every parameter at its top, feedback
// included, but every time in ms at its lowest, so 20 s holds more than a thousand trips round
// every loop: there the last second must be exact zeros (every loop is flushed). The clock noise
// of 37 is off (it would go on for ever).
TEST_P (EffectTail, SilenceAfterABurstStaysNormalAndEndsInZeros)
{
    const auto& [id, c] = GetParam();
    const ProductDescriptor descriptor = makeTimeDescriptor (id);
    Parameters p = catalogDefaults (id);

    if (c.everyMaximum)
    {
        for (int k = 0; k < descriptor.paramCount; ++k)
        {
            const ParameterSpec& spec = descriptor.params[k];
            const bool time = std::string (spec.unit) == "ms" || std::string (spec.id) == "noise";
            p[static_cast<std::size_t> (k)] = time ? spec.minimum : spec.maximum;
        }
    }

    TimeEngine engine (id);
    engine.prepare (rate);
    render (engine, noiseBurst (frames (0.1, rate), frames (0.1, rate), 0.9f), p.data());

    const int length = frames (20.0, rate), lastSecond = length - frames (1.0, rate);
    for (int i = 0; i < length; ++i)
    {
        float left = 0.0f, right = 0.0f;
        engine.process (left, right, p.data());

        ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << "frame " << i;
        ASSERT_NE (std::fpclassify (left), FP_SUBNORMAL) << "frame " << i << " left";
        ASSERT_NE (std::fpclassify (right), FP_SUBNORMAL) << "frame " << i << " right";
        if (i >= lastSecond)
        {
            const float bound = c.everyMaximum ? 0.0f : 1.0e-6f;
            ASSERT_TRUE (std::abs (left) <= bound && std::abs (right) <= bound)
                << "frame " << i << ": " << left << ", " << right;
        }
    }
}

std::string tailName (const testing::TestParamInfo<std::tuple<int, TailCase>>& info)
{
    return productName ({ std::get<0> (info.param), info.index }) + std::get<1> (info.param).name;
}

INSTANTIATE_TEST_SUITE_P (Effects, EffectTail,
                          testing::Combine (testing::ValuesIn (effects),
                                            testing::Values (TailCase { "Defaults", false },
                                                             TailCase { "EveryMaximum", true })),
                          tailName);

// Loud input into every loop at its highest feedback: the tape and clocked echoes saturate, the
// others lose at least 5 % a trip, so nothing grows past a few times the input.
TEST (EffectFeedback, TheHighestFeedbackStaysBoundedUnderLoudInput)
{
    for (const int id : { 36, 37, 38, 39, 42, 43 })
    {
        const Parameters p = settings (id, { { "feedback", 1.0e9f }, { "mix", 1.0f } });
        const Stereo out = renderFresh (id, rate, noiseBurst (frames (3.0, rate),
                                                              frames (3.0, rate), 4.0f), p);
        float peak = 0.0f;
        for (std::size_t i = 0; i < out.frames(); ++i)
            peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
        EXPECT_LT (peak, 4.0f * 12.0f) << id;
    }
}

//==================================================================================================
// Echo times

struct EchoCase
{
    const char* name;
    int id;
    Settings settings;
    double leftMs;
    double rightMs;
};

class EchoTime : public testing::TestWithParam<std::tuple<EchoCase, double>>
{
};

// An impulse comes back first at the set time (linear interpolation spreads it over the two
// frames around it, and nothing comes before), and with feedback 0.5 again at twice the time
// (its peak up to 1 ms late: the loop's lowpass smears it, the clocked echo's the most).
TEST_P (EchoTime, AnImpulseReturnsAtTheSetTimeAndAgainAtTwice)
{
    const auto& [c, sampleRate] = GetParam();
    Settings values = c.settings;
    values.push_back ({ "feedback", 0.5f });
    values.push_back ({ "mix", 1.0f });
    const Parameters p = settings (c.id, values);
    const double longest = std::max (c.leftMs, c.rightMs) * 0.001 * sampleRate;
    const Stereo out = renderFresh (c.id, sampleRate,
                                    impulse (static_cast<int> (2.5 * longest) + 16), p);

    for (const auto& [channel, ms] : { std::pair { &out.left, c.leftMs },
                                       std::pair { &out.right, c.rightMs } })
    {
        const double d = ms * 0.001 * sampleRate;
        const std::size_t onset = firstNonZero (*channel);
        EXPECT_GE (static_cast<double> (onset), std::floor (d)) << ms << " ms";
        EXPECT_LE (static_cast<double> (onset), std::ceil (d)) << ms << " ms";

        const std::size_t second = loudestBetween (*channel, static_cast<std::size_t> (1.5 * d),
                                                   static_cast<std::size_t> (2.5 * d));
        EXPECT_GE (static_cast<double> (second), 2.0 * d - 2.0) << ms << " ms";
        EXPECT_LE (static_cast<double> (second), 2.0 * d + 0.001 * sampleRate) << ms << " ms";
        EXPECT_GT (std::abs ((*channel)[second]), 1.0e-3f) << ms << " ms";
    }
}

std::string echoName (const testing::TestParamInfo<std::tuple<EchoCase, double>>& info)
{
    return std::string (std::get<0> (info.param).name) + "At"
           + std::to_string (static_cast<int> (std::get<1> (info.param)));
}

INSTANTIATE_TEST_SUITE_P (
    Delays, EchoTime,
    testing::Combine (
        testing::ValuesIn (std::vector<EchoCase> {
            { "TapeShort", 36, { { "time", 100.0f }, { "age", 0.0f } }, 100.0, 100.0 },
            { "TapeLong", 36, { { "time", 1000.0f }, { "wow", 0.0f } }, 1000.0, 1000.0 },
            { "ClockedShort", 37, { { "time", 50.0f }, { "colour", 0.0f } }, 50.0, 50.0 },
            { "ClockedLong", 37, { { "time", 1200.0f }, { "colour", 0.0f } }, 1200.0, 1200.0 },
            { "Split", 38, { { "timeL", 30.0f }, { "timeR", 700.0f }, { "crossfeed", 0.0f } },
              30.0, 700.0 },
            { "SplitSwapped", 38,
              { { "timeL", 1500.0f }, { "timeR", 5.0f }, { "crossfeed", 0.0f } }, 1500.0, 5.0 },
            { "TapShort", 39, { { "time1", 80.0f }, { "gain1", 1.0f }, { "pan1", 0.0f },
                                { "gain2", 0.0f }, { "gain3", 0.0f }, { "gain4", 0.0f } },
              80.0, 80.0 },
            { "TapLong", 39, { { "time1", 1900.0f }, { "gain1", 1.0f }, { "pan1", 0.0f },
                               { "gain2", 0.0f }, { "gain3", 0.0f }, { "gain4", 0.0f } },
              1900.0, 1900.0 } }),
        testing::Values (44100.0, 96000.0)),
    echoName);

// Full crossfeed is a ping-pong: the left line hears only the right line's echo and the other
// way round, so a left impulse is heard on the right first after both times together.
TEST (SplitFalls, FullCrossfeedBouncesTheEchoBetweenTheLines)
{
    const Parameters p = settings (38, { { "timeL", 100.0f }, { "timeR", 150.0f },
                                         { "crossfeed", 1.0f }, { "feedback", 0.8f },
                                         { "damping", 18000.0f }, { "mix", 1.0f } });
    Stereo in = silence (frames (0.5, rate));
    in.left[0] = 1.0f;
    const Stereo out = renderFresh (38, rate, in, p);

    EXPECT_EQ (firstNonZero (out.left), static_cast<std::size_t> (frames (0.1, rate)));
    const std::size_t rightOnset = firstNonZero (out.right);
    EXPECT_GE (rightOnset, static_cast<std::size_t> (frames (0.25, rate)));
    EXPECT_LE (rightOnset, static_cast<std::size_t> (frames (0.25, rate)) + 1);
    // The left hears nothing more until the right line's echo is back, a further 100 ms on.
    EXPECT_GE (firstNonZero (out.left, static_cast<std::size_t> (frames (0.1, rate)) + 2),
               static_cast<std::size_t> (frames (0.35, rate)));
}

// The line hears the mono sum of the input. A tap panned hard left is heard only on the left, at
// its gain over 1 plus the sum of all |gains|.
TEST (PointLattice, ATapPannedHardLeftIsHeardOnlyThereAtItsShareOfTheGain)
{
    const Parameters p = settings (39, { { "time1", 100.0f }, { "gain1", -0.6f },
                                         { "pan1", -1.0f }, { "gain2", 0.0f }, { "gain3", 0.0f },
                                         { "gain4", 0.0f }, { "mix", 1.0f } });
    Stereo in = silence (frames (1.0, rate));
    in.right[0] = 1.0f;
    const Stereo out = renderFresh (39, rate, in, p);
    const auto at = static_cast<std::size_t> (frames (0.1, rate));

    EXPECT_EQ (firstNonZero (out.left), at);
    EXPECT_NEAR (out.left[at], 0.5f * -0.6f / 1.6f, 1.0e-6f);
    EXPECT_EQ (firstNonZero (out.right), out.frames());
}

//==================================================================================================
// Modulation

// Through zero with no depth and no offset the wet path is the latency-delayed dry path, so at
// mix 0.5 an inverted wet cancels it to the last bit; away from zero it does not.
TEST (RocketComb, AtZeroTimeTheInvertedWetCancelsTheDelayedDry)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        const auto render = [sampleRate] (float throughZero)
        {
            const Parameters p = settings (42, { { "depth", 0.0f }, { "delay", 0.0f },
                                                 { "throughzero", throughZero },
                                                 { "feedback", 0.0f }, { "polarity", -1.0f },
                                                 { "mix", 0.5f } });
            return renderFresh (42, sampleRate, noiseBurst (frames (0.2, sampleRate),
                                                            frames (0.2, sampleRate), 0.9f), p);
        };

        const Stereo cancelled = render (1.0f);
        EXPECT_EQ (firstNonZero (cancelled.left), cancelled.frames()) << sampleRate;
        EXPECT_EQ (firstNonZero (cancelled.right), cancelled.frames()) << sampleRate;

        const Stereo offset = render (0.0f);
        EXPECT_LT (firstNonZero (offset.left), offset.frames()) << sampleRate;
        EXPECT_LT (firstNonZero (offset.right), offset.frames()) << sampleRate;
    }
}

struct NotchCase
{
    const char* name;
    int stages;
    float centre;
};

class NotchChain : public testing::TestWithParam<NotchCase>
{
};

// n first-order all-passes with break frequency fc turn a tone of angular frequency w by
// -2n atan(tan(w / 2) / t), t = tan(pi fc / rate). Mixed half and half with the dry tone, it
// cancels where that is an odd multiple of pi and comes through whole where it is an even one.
TEST_P (NotchChain, AStaticChainNotchesWhereItsStagesPutTheNotches)
{
    const NotchCase& c = GetParam();
    const Parameters p = settings (43, { { "stages", static_cast<float> (c.stages) },
                                         { "centre", c.centre }, { "depth", 0.0f },
                                         { "feedback", 0.0f }, { "mix", 0.5f } });
    const double t = std::tan (pi * c.centre / rate);
    const auto frequencyAt = [&] (double turnPerStage)   // the tone turned by that per stage
    { return rate / pi * std::atan (t * std::tan (turnPerStage / 2.0)); };

    const auto level = [&] (double hz)
    {
        const Stereo out = renderFresh (43, rate, sine (hz, 1.0f, 0.5, rate), p);
        const auto begin = static_cast<std::size_t> (frames (0.3, rate));
        return std::max (amplitudeAt (out.left, begin, out.frames() - begin, hz, rate),
                         amplitudeAt (out.right, begin, out.frames() - begin, hz, rate));
    };

    for (int k = 0; 2 * k + 1 < c.stages; ++k)
    {
        const double notch = frequencyAt ((2 * k + 1) * pi / c.stages);
        EXPECT_LT (level (notch), 0.01) << "notch " << k << " at " << notch << " Hz";
    }
    for (int k = 1; 2 * k < c.stages; ++k)
    {
        const double peak = frequencyAt (2 * k * pi / c.stages);
        EXPECT_GT (level (peak), 0.98) << "peak " << k << " at " << peak << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Stages, NotchChain,
                          testing::Values (NotchCase { "Two", 2, 700.0f },
                                           NotchCase { "Four", 4, 700.0f },
                                           NotchCase { "Six", 6, 1500.0f },
                                           NotchCase { "Twelve", 12, 300.0f }),
                          caseName<NotchCase>);

// From rest with fast on, the drum rotor's speed is 0.78 x 6.3 (1 - exp(-t / T)) Hz for the
// acceleration time T, so it has turned k times at the times where the integral of that is k.
// On a steady input with only the drum heard, left minus right follows the sine of its angle:
// its rising zero crossings are those times.
TEST (WhirlHorn, TheRotorSpeedsUpWithTheAccelerationTimeConstant)
{
    for (const float acceleration : { 0.5f, 2.0f })
    {
        const Parameters p = settings (44, { { "fast", 1.0f }, { "acceleration", acceleration },
                                             { "balance", 0.0f }, { "mic", 1.0f },
                                             { "mix", 1.0f } });
        const int length = frames (6.0, rate);
        const Stereo out = renderFresh (44, rate, mono (length, length, [] (int) { return 0.5f; }),
                                        p);

        const auto turns = [acceleration] (double seconds)
        {
            const double lag = acceleration * (1.0 - std::exp (-seconds / acceleration));
            return 0.78 * 6.3 * (seconds - lag);
        };

        // The first 20 ms only fill the lines (a fraction of a degree of turn).
        int turn = 0;
        for (auto i = static_cast<std::size_t> (frames (0.02, rate)); i < out.frames(); ++i)
        {
            const float before = out.left[i - 1] - out.right[i - 1];
            const float now = out.left[i] - out.right[i];
            if (before < 0.0f && now >= 0.0f)
            {
                ++turn;
                const double seconds = static_cast<double> (i) / rate;
                EXPECT_NEAR (turns (seconds), turn, 0.01)
                    << "acceleration " << acceleration << ", crossing at " << seconds << " s";
            }
        }
        EXPECT_GE (turn, 10) << acceleration;
    }
}

//==================================================================================================
// Stereo and pitch

// On a steady input the tremolo's gain is 1 - depth (f + 1) / 2 with f the sine at the rate: it
// swings from 1 - depth to 1, and a full cycle takes 1 / rate. In pan mode the two gains move in
// opposition, so their sum holds at 2 - depth.
TEST (PulseSway, DepthSetsTheSwingRateItsPeriodAndPanModeOpposesTheChannels)
{
    for (const float depth : { 1.0f, 0.5f })
    {
        const Parameters p = settings (45, { { "rate", 4.0f }, { "depth", depth },
                                             { "mix", 1.0f } });
        const int length = frames (1.0, rate);
        const Stereo out = renderFresh (45, rate, mono (length, length, [] (int) { return 1.0f; }),
                                        p);
        const auto [low, high] = std::minmax_element (out.left.begin(), out.left.end());
        EXPECT_NEAR (*low, 1.0f - depth, 1.0e-4f);
        EXPECT_NEAR (*high, 1.0f, 1.0e-4f);
        // Lowest a quarter cycle in, then every 12000 frames (4 Hz).
        EXPECT_NEAR (static_cast<double> (low - out.left.begin()), rate / 16.0, 1.0);
        EXPECT_NEAR (out.left[static_cast<std::size_t> (rate / 16.0 + rate / 4.0)], 1.0f - depth,
                     1.0e-4f);
        EXPECT_EQ (out.left, out.right);

        const Parameters pan = settings (45, { { "rate", 4.0f }, { "depth", depth },
                                               { "pan", 1.0f }, { "mix", 1.0f } });
        const Stereo panned = renderFresh (45, rate,
                                           mono (length, length, [] (int) { return 1.0f; }), pan);
        for (std::size_t i = 0; i < panned.frames(); i += 97)
            ASSERT_NEAR (panned.left[i] + panned.right[i], 2.0f - depth, 1.0e-5f) << i;
    }
}

// Width 0 collapses to mono on every product with a width (the doubler's spread); only the
// rounding of the final mix, which starts from each channel's own dry sample, tells them apart.
TEST (TimeEffectWidth, WidthZeroGivesTheSameSignalOnBothChannels)
{
    for (const int id : { 36, 37, 38, 41, 46, 47 })
    {
        const char* width = id == 47 ? "spread" : "width";
        const Stereo input = noiseBurst (frames (1.0, rate), frames (1.0, rate), 0.5f);
        const Stereo out = renderFresh (id, rate, input,
                                        settings (id, { { width, 0.0f }, { "mix", 1.0f } }));
        for (std::size_t i = 0; i < out.frames(); ++i)
            ASSERT_NEAR (out.left[i], out.right[i], 1.0e-7f) << id << " frame " << i;
    }
}

// Width 1 without the bass fold gives the input back; with it the side signal loses its bass
// below the cutoff and keeps what is above; the output gain and the balance act on the result.
TEST (WidthMeadow, WidthOneIsTheInputAndTheBassFoldNarrowsOnlyTheBass)
{
    const Stereo input = noiseBurst (frames (0.5, rate), frames (0.5, rate), 0.5f);
    const Stereo same = renderFresh (46, rate, input, settings (46, { { "bassmono", 0.0f } }));
    for (std::size_t i = 0; i < input.frames(); ++i)
    {
        ASSERT_NEAR (same.left[i], input.left[i], 1.0e-7f) << i;
        ASSERT_NEAR (same.right[i], input.right[i], 1.0e-7f) << i;
    }

    const auto sideLevel = [] (double hz, const Settings& s)
    {
        Stereo in = sine (hz, 1.0f, 1.0, rate);
        for (float& x : in.right)
            x = -x;
        const Stereo out = renderFresh (46, rate, in, settings (46, s));
        const auto begin = static_cast<std::size_t> (frames (0.5, rate));
        return std::pair { amplitudeAt (out.left, begin, out.frames() - begin, hz, rate),
                           amplitudeAt (out.right, begin, out.frames() - begin, hz, rate) };
    };

    EXPECT_LT (sideLevel (30.0, { { "frequency", 500.0f } }).first, 0.1);
    EXPECT_GT (sideLevel (5000.0, { { "frequency", 100.0f } }).first, 0.95);
    const auto [left, right] = sideLevel (5000.0, { { "bassmono", 0.0f }, { "output", 6.0f },
                                                   { "rotation", 0.25f } });
    EXPECT_NEAR (left, 0.75 * std::pow (10.0, 0.3), 1.0e-3);
    EXPECT_NEAR (right, std::pow (10.0, 0.3), 1.0e-3);
}

// Without detune each voice is its input B + W / 2 later; with detune the left voice lowers its
// tone and the right raises it by that many cents.
TEST (TinyTwin, VoicesAreDelayedWithoutDetuneAndShiftedByItsCentsWithIt)
{
    const Stereo still = renderFresh (47, rate, impulse (frames (0.1, rate)),
                                      settings (47, { { "detune", 0.0f }, { "delay", 18.0f },
                                                      { "window", 35.0f }, { "mix", 1.0f } }));
    const auto lag = static_cast<std::size_t> (frames (0.018 + 0.0175, rate));
    EXPECT_EQ (firstNonZero (still.left), lag);
    EXPECT_EQ (still.left[lag], 1.0f);
    EXPECT_EQ (firstNonZero (still.left, lag + 1), still.frames());
    EXPECT_EQ (still.left, still.right);

    // A 1 kHz tone: the two taps of a voice sit half a window (10 ms, ten periods) apart and
    // each jumps by a whole window when it wraps, so the voice is a clean tone of the input's
    // amplitude at 1 kHz times its ratio, only when the ratio is exact.
    const double down = std::pow (2.0, -30.0 / 1200.0), up = std::pow (2.0, 30.0 / 1200.0);
    const Stereo out = renderFresh (47, rate, sine (1000.0, 0.5f, 2.0, rate),
                                    settings (47, { { "detune", 30.0f }, { "window", 20.0f },
                                                    { "mix", 1.0f } }));
    const auto begin = static_cast<std::size_t> (frames (0.5, rate));
    const std::size_t count = out.frames() - begin;
    EXPECT_NEAR (amplitudeAt (out.left, begin, count, 1000.0 * down, rate), 0.5, 0.01);
    EXPECT_NEAR (amplitudeAt (out.right, begin, count, 1000.0 * up, rate), 0.5, 0.01);
    EXPECT_LT (amplitudeAt (out.left, begin, count, 1000.0, rate), 0.01);
    EXPECT_LT (amplitudeAt (out.right, begin, count, 1000.0, rate), 0.01);
}

struct ShiftCase
{
    const char* name;
    float shift;
    float fine;
    float stereo;
    float ring;
};

class HertzSlide : public testing::TestWithParam<ShiftCase>
{
};

// A tone of amplitude A comes out at f + shift with amplitude A (1 + |H|) / 2 and at f - shift
// with A |1 - |H|| / 2, |H| being the gain of the Hilbert filter at f (its phase is exact).
// Ring blend r moves r / 2 of A from the shifted tone to the other side.
TEST_P (HertzSlide, ATonesMovesByTheShiftAndTheOtherSidebandIsSuppressed)
{
    const ShiftCase& c = GetParam();
    constexpr double tone = 1000.0;
    constexpr float amplitude = 0.5f;
    const Parameters p = settings (48, { { "shift", c.shift }, { "fine", c.fine },
                                         { "stereo", c.stereo }, { "ring", c.ring },
                                         { "mix", 1.0f } });
    TimeEngine engine (48);
    engine.prepare (rate);
    const Stereo out = render (engine, sine (tone, amplitude, 1.2, rate), p.data());

    std::complex<double> response;
    const auto& h = engine.hilbertTaps();
    for (std::size_t m = 0; m < h.size(); ++m)
        response += static_cast<double> (h[m]) * std::polar (1.0, -2.0 * pi * tone * m / rate);
    const double hilbertGain = std::abs (response);
    ASSERT_GT (hilbertGain, 0.99);

    const auto begin = static_cast<std::size_t> (frames (0.2, rate));
    const std::size_t count = out.frames() - begin;   // one second: whole periods of every tone
    for (const auto& [channel, offset] : { std::pair { &out.left, 0.0f },
                                           std::pair { &out.right, c.stereo } })
    {
        const double shift = static_cast<double> (c.shift) + c.fine + offset;
        const double wanted = amplitude * ((1.0 + hilbertGain) / 2.0 * (1.0 - c.ring)
                                           + c.ring / 2.0);
        const double unwanted = amplitude * (std::abs (1.0 - hilbertGain) / 2.0 * (1.0 - c.ring)
                                             + c.ring / 2.0);
        EXPECT_NEAR (amplitudeAt (*channel, begin, count, tone + shift, rate), wanted, 1.0e-4)
            << shift;
        EXPECT_NEAR (amplitudeAt (*channel, begin, count, tone - shift, rate), unwanted, 1.0e-4)
            << shift;
        EXPECT_LT (amplitudeAt (*channel, begin, count, tone, rate), 1.0e-4) << shift;
        if (c.ring == 0.0f)
        {
            EXPECT_LT (unwanted, amplitude * 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Shifts, HertzSlide,
                          testing::Values (ShiftCase { "Up", 100.0f, 0.0f, 0.0f, 0.0f },
                                           ShiftCase { "DownWithFine", -300.0f, -7.0f, 0.0f, 0.0f },
                                           ShiftCase { "StereoOffset", 200.0f, 3.0f, 50.0f, 0.0f },
                                           ShiftCase { "HalfRing", 250.0f, 0.0f, 0.0f, 0.5f },
                                           ShiftCase { "Ring", 400.0f, 0.0f, -20.0f, 1.0f }),
                          caseName<ShiftCase>);

// Voice 0 sits in the middle: one voice without depth is the left input, delayed, on both sides.
TEST (SextetWash, OneVoiceIsTheLeftInputDelayedAndCentred)
{
    Stereo in = silence (frames (0.1, rate));
    in.left[0] = 1.0f;
    in.right[5] = 1.0f;
    const Stereo out = renderFresh (41, rate, in, settings (41, { { "voices", 1.0f },
                                                                  { "depth", 0.0f },
                                                                  { "delay", 20.0f },
                                                                  { "mix", 1.0f } }));
    const auto lag = static_cast<std::size_t> (frames (0.02, rate));
    EXPECT_EQ (firstNonZero (out.left), lag);
    EXPECT_EQ (out.left[lag], 1.0f);
    EXPECT_EQ (firstNonZero (out.left, lag + 1), out.frames());
    EXPECT_EQ (out.left, out.right);
}

} // namespace
} // namespace vornsuite
