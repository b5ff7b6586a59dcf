#include "engines/colour/ColourEngine.h"
#include "tests/support/ColourEngineTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace vornsuite
{
namespace
{

using namespace colourtest;

constexpr int loFiId = 30;
constexpr int voiceId = 49;
constexpr int cabinetId = 53;

Parameters defaultsOf (int productId, float outputDb = 0.0f, float mix = 1.0f)
{
    return catalogDefaults (productId, outputDb, mix);
}

Stereo noise (int frames, float amplitude, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    Stereo signal;
    for (int i = 0; i < frames; ++i)
    {
        signal.left.push_back (uniform (generator));
        signal.right.push_back (uniform (generator));
    }
    return signal;
}

// Pole of the one-pole lowpass at a cutoff already inside the clamp: exp(-2 pi fc / rate).
double poleFor (double cutoffHz, double sampleRate)
{
    return std::exp (-2.0 * pi * cutoffHz / sampleRate);
}

//==================================================================================================
// Shared by the three products

TEST (OwnPathProducts, MixZeroGivesTheUndelayedDryWhateverTheOutputGain)
{
    const auto input = noise (6000, 0.8f, 1);

    for (int productId : { loFiId, voiceId, cabinetId })
    {
        SCOPED_TRACE (productId);
        ColourEngine engine (productId);
        engine.prepare (48000.0);
        ASSERT_EQ (engine.latencySamples(), 0);
        const auto output = render (engine, input, defaultsOf (productId, 12.0f, 0.0f));
        ASSERT_TRUE (matchesDelayed (output, input, 0));
    }
}

TEST (OwnPathProducts, LongSilenceEndsInExactZerosWithoutSubnormals)
{
    for (int productId : { loFiId, voiceId, cabinetId })
    {
        SCOPED_TRACE (productId);
        ColourEngine engine (productId);
        engine.prepare (44100.0);
        const auto parameters = defaultsOf (productId);
        render (engine, noise (4410, 0.9f, 2), parameters);
        ASSERT_TRUE (silenceStaysFiniteAndNormal (engine, parameters, 44100 * 8));

        float left = 0.0f, right = 0.0f;
        engine.process (left, right, parameters.data());
        EXPECT_EQ (left, 0.0f);
        EXPECT_EQ (right, 0.0f);
    }
}

// A hostile value in one parameter slot for a while, then sane values again: nothing may crash
// or read outside a buffer, guarded slots stay finite even meanwhile, and afterwards the engine
// must end up where an engine that never saw the hostile value is (no state parked or poisoned).
struct HostileSlot
{
    int productId;
    int slot;
    bool finiteMeanwhile;   // the value only passes through guarded paths (cutoffs, bits, clock)
};

class OwnPathHostile : public ::testing::TestWithParam<HostileSlot> {};

TEST_P (OwnPathHostile, StateRecoversOnceTheParametersAreSaneAgain)
{
    const auto& c = GetParam();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), infinity, -infinity,
                              1.0e30f, -1.0e30f };

    // Sane settings whose state settles quickly, so the two engines can meet.
    Parameters sane;
    switch (c.productId)
    {
        case loFiId:  sane = { 8.0f, 48000.0f, 0.0f, 20000.0f, 0.0f, 1.0f }; break;
        case voiceId: sane = { 0.6f, 6.0f, 4.0f, 200.0f, 0.0f, 1.0f }; break;
        default:      sane = { 300.0f, 6000.0f, 0.5f, 0.0f, 1.0f }; break;
    }

    const auto during = noise (4800, 0.7f, 3);
    const auto after = noise (48000, 0.7f, 4);

    for (float value : hostile)
    {
        SCOPED_TRACE (::testing::Message() << "product " << c.productId << " slot " << c.slot
                                           << " = " << value);
        ColourEngine attacked (c.productId), untouched (c.productId);
        attacked.prepare (48000.0);
        untouched.prepare (48000.0);
        auto parameters = sane;
        parameters[static_cast<std::size_t> (c.slot)] = value;

        const auto meanwhile = render (attacked, during, parameters);
        render (untouched, during, sane);

        if (c.finiteMeanwhile)
        {
            for (std::size_t i = 0; i < meanwhile.left.size(); ++i)
                ASSERT_TRUE (std::isfinite (meanwhile.left[i] + meanwhile.right[i])) << i;
        }

        const auto recovered = render (attacked, after, sane);
        const auto reference = render (untouched, after, sane);

        for (std::size_t i = after.left.size() - 2000; i < after.left.size(); ++i)
        {
            ASSERT_NEAR (recovered.left[i], reference.left[i], 1e-5) << i;
            ASSERT_NEAR (recovered.right[i], reference.right[i], 1e-5) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Slots, OwnPathHostile,
                          ::testing::Values (HostileSlot { loFiId, 0, true },
                                             HostileSlot { loFiId, 1, true },
                                             HostileSlot { loFiId, 2, true },
                                             HostileSlot { loFiId, 3, true },
                                             HostileSlot { voiceId, 0, false },
                                             HostileSlot { voiceId, 1, false },
                                             HostileSlot { voiceId, 2, false },
                                             HostileSlot { voiceId, 3, true },
                                             HostileSlot { cabinetId, 0, true },
                                             HostileSlot { cabinetId, 1, true },
                                             HostileSlot { cabinetId, 2, false }));

//==================================================================================================
// 30, digital degradation

struct HoldCase
{
    float bits;
    float rate;
    float step;          // expected quantiser step 1 / 2^(round(bits) - 1)
    int framesPerHold;   // expected at 48 kHz with no jitter
};

class LoFiHold : public ::testing::TestWithParam<HoldCase> {};

// With jitter 0 the clock is exact, so the held values are fully determined: the input of every
// framesPerHold-th frame, rounded half away from zero to the step, then the filter lowpass.
TEST_P (LoFiHold, HeldValuesAreQuantisedInputsAtTheClockRate)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    const float filterHz = 9000.0f;
    ColourEngine engine (loFiId);
    engine.prepare (rate);
    const Parameters parameters { c.bits, c.rate, 0.0f, filterHz, 0.0f, 1.0f };
    const auto input = noise (2000, 1.0f, 5);
    const auto output = render (engine, input, parameters);

    const double a = poleFor (filterHz, rate);
    double held[2] = { 0.0, 0.0 }, state[2] = { 0.0, 0.0 };

    for (std::size_t i = 0; i < input.left.size(); ++i)
    {
        const float x[2] = { input.left[i], input.right[i] };
        const float y[2] = { output.left[i], output.right[i] };

        for (int ch = 0; ch < 2; ++ch)
        {
            if ((i + 1) % static_cast<std::size_t> (c.framesPerHold) == 0)
            {
                const double scaled = x[ch] / c.step;
                held[ch] = std::floor (std::abs (scaled) + 0.5) * c.step * (scaled < 0 ? -1 : 1);
            }

            state[ch] += (1.0 - a) * (held[ch] - state[ch]);
            ASSERT_NEAR (y[ch], state[ch], 2e-6) << "frame " << i << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BitsAndRates, LoFiHold,
                          ::testing::Values (HoldCase { 3.0f, 48000.0f, 0.25f, 1 },
                                             HoldCase { 2.5f, 48000.0f, 0.25f, 1 },
                                             HoldCase { 3.5f, 96000.0f, 0.125f, 1 },
                                             HoldCase { 3.4f, 24000.0f, 0.25f, 2 },
                                             HoldCase { 16.0f, 12000.0f, 1.0f / 32768.0f, 4 }));

TEST (LoFi, JitterMovesTheHoldInstantsButKeepsTheAverageRate)
{
    // Rate 4800 Hz at 48 kHz: ten frames per hold on average. The phase wanders by at most
    // 0.05 x jitter per hold, so the gaps between holds stay 9 to 11 frames.
    ColourEngine engine (loFiId);
    engine.prepare (48000.0);
    const Parameters parameters { 16.0f, 4800.0f, 0.8f, 20000.0f, 0.0f, 1.0f };

    // A ramp makes every frame's input distinct, so a change of the held value marks a hold.
    const float filterHz = 20000.0f;
    const double a = poleFor (std::fmin (filterHz, 0.45 * 48000.0), 48000.0);
    double previousOutput = 0.0, previousHeld = 0.0;
    int holds = 0, lastHold = -1, shortestGap = 1000, longestGap = 0;
    bool unevenGaps = false;

    for (int i = 0; i < 48000; ++i)
    {
        float left = -0.9f + 1.8f * static_cast<float> (i % 4800) / 4800.0f, right = left;
        engine.process (left, right, parameters.data());

        // Invert the lowpass to see the held value behind this output.
        const double heldNow = previousOutput + (left - previousOutput) / (1.0 - a);
        previousOutput = left;

        if (std::abs (heldNow - previousHeld) > 1e-3)
        {
            if (lastHold >= 0)
            {
                const int gap = i - lastHold;
                shortestGap = std::min (shortestGap, gap);
                longestGap = std::max (longestGap, gap);
                unevenGaps = unevenGaps || gap != 10;
            }
            lastHold = i;
            ++holds;
        }

        previousHeld = heldNow;
    }

    EXPECT_NEAR (holds, 4800, 10);
    EXPECT_GE (shortestGap, 9);
    EXPECT_LE (longestGap, 11);
    EXPECT_TRUE (unevenGaps);
}

//==================================================================================================
// 49, voice presence

struct VoiceGainCase
{
    float levelDbfs;
    float front;
    double expectedGainDb;   // worked out by hand from the level law
};

class VoiceGainLaw : public ::testing::TestWithParam<VoiceGainCase> {};

// A steady level: the follower settles on the larger channel magnitude, and with flat shelves
// the wet signal is the input times the level-dependent gain.
TEST_P (VoiceGainLaw, SteadyLevelGetsTheLiftOrCompressionOfTheLaw)
{
    const auto& c = GetParam();

    // Independent check of the hand-worked value: threshold -24 x front dBFS, lift 3 x front,
    // 0.6 x front dB off per dB above the threshold.
    const double over = c.levelDbfs + 24.0 * c.front;
    const double lawDb = 3.0 * c.front - (over > 0.0 ? 0.6 * c.front * over : 0.0);
    ASSERT_NEAR (lawDb, c.expectedGainDb, 1e-9);

    ColourEngine engine (voiceId);
    engine.prepare (48000.0);
    const Parameters parameters { c.front, 0.0f, 0.0f, 180.0f, 0.0f, 1.0f };
    const float amplitude = static_cast<float> (std::pow (10.0, c.levelDbfs / 20.0));
    float left = 0.0f, right = 0.0f;

    for (int i = 0; i < 48000; ++i)
    {
        // Left sets the level; right, half as loud and inverted, must get the same gain.
        left = amplitude;
        right = -0.5f * amplitude;
        engine.process (left, right, parameters.data());
    }

    const double expected = std::pow (10.0, c.expectedGainDb / 20.0);
    EXPECT_NEAR (left / amplitude, expected, 1e-4 * expected);
    EXPECT_NEAR (right / (-0.5 * amplitude), expected, 1e-4 * expected);
}

INSTANTIATE_TEST_SUITE_P (Levels, VoiceGainLaw,
                          ::testing::Values (VoiceGainCase { -30.0f, 1.0f, 3.0 },
                                             VoiceGainCase { -12.0f, 1.0f, -4.2 },
                                             VoiceGainCase { -6.0f, 0.5f, -0.3 },
                                             VoiceGainCase { -40.0f, 0.5f, 1.5 },
                                             VoiceGainCase { -3.0f, 0.0f, 0.0 }));

TEST (Voice, LevelFollowerRisesInSixMillisecondsAndFallsInOneHundredEighty)
{
    // front 1 with flat shelves: the gain reveals the follower, l = 20 log10 (e) + 24 when above
    // 0 dB gives gain 3 - 0.6 l, so e = 10^((l - 24) / 20) with l = (3 - gainDb) / 0.6.
    ColourEngine engine (voiceId);
    engine.prepare (48000.0);
    const Parameters parameters { 1.0f, 0.0f, 0.0f, 180.0f, 0.0f, 1.0f };
    const auto followerAt = [] (float output, float input)
    {
        const double gainDb = 20.0 * std::log10 (output / input);
        return std::pow (10.0, ((3.0 - gainDb) / 0.6 - 24.0) / 20.0);
    };

    // Rise from 0 toward 0.5 for one time constant (288 frames): 1 - 1/e of the way.
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < 288; ++i)
    {
        left = right = 0.5f;
        engine.process (left, right, parameters.data());
    }
    EXPECT_NEAR (followerAt (left, 0.5f), 0.5 * (1.0 - std::exp (-1.0)), 2e-3);

    for (int i = 0; i < 48000; ++i)
    {
        left = right = 0.5f;
        engine.process (left, right, parameters.data());
    }

    // Fall toward 0.1 (still above the threshold) for one release constant (8640 frames).
    for (int i = 0; i < 8640; ++i)
    {
        left = right = 0.1f;
        engine.process (left, right, parameters.data());
    }
    EXPECT_NEAR (followerAt (left, 0.1f), 0.1 + 0.4 * std::exp (-1.0), 2e-3);
}

struct ShelfCase
{
    float weightDb;
    float clarityDb;
    float bodyHz;
    bool nyquist;   // alternating-sign input instead of DC
};

class VoiceShelves : public ::testing::TestWithParam<ShelfCase> {};

// front 0 leaves the gain at exactly 1; the shelves then act on the steady state of the two
// lowpasses, which at DC pass the input and at the Nyquist rate scale it by (1 - a) / (1 + a).
TEST_P (VoiceShelves, SteadyStateFollowsTheTwoLowpasses)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    ColourEngine engine (voiceId);
    engine.prepare (rate);
    const Parameters parameters { 0.0f, c.clarityDb, c.weightDb, c.bodyHz, 0.0f, 1.0f };

    const auto passAt = [&] (double cutoffHz)
    {
        const double a = poleFor (cutoffHz, rate);
        return c.nyquist ? (1.0 - a) / (1.0 + a) : 1.0;
    };
    const double weightGain = std::pow (10.0, c.weightDb / 20.0);
    const double clarityGain = std::pow (10.0, c.clarityDb / 20.0);
    const double expectedRatio = 1.0 + (weightGain - 1.0) * passAt (c.bodyHz)
                                 + (clarityGain - 1.0) * (1.0 - passAt (3500.0));

    float left = 0.0f, right = 0.0f, input = 0.0f;
    for (int i = 0; i < 24000; ++i)
    {
        input = c.nyquist && i % 2 == 1 ? -0.25f : 0.25f;
        left = right = input;
        engine.process (left, right, parameters.data());
    }

    EXPECT_NEAR (left / input, expectedRatio, 1e-4);
    EXPECT_EQ (left, right);
}

INSTANTIATE_TEST_SUITE_P (Shelves, VoiceShelves,
                          ::testing::Values (ShelfCase { 0.0f, 0.0f, 180.0f, false },
                                             ShelfCase { 0.0f, 0.0f, 180.0f, true },
                                             ShelfCase { 6.0f, 12.0f, 180.0f, false },
                                             ShelfCase { 6.0f, 12.0f, 400.0f, true },
                                             ShelfCase { 9.0f, 3.0f, 100.0f, true }));

TEST (Voice, FlatShelvesWithoutFrontPassTheInputExactly)
{
    ColourEngine engine (voiceId);
    engine.prepare (48000.0);
    const auto input = noise (4800, 1.0f, 6);
    const auto output = render (engine, input, { 0.0f, 0.0f, 0.0f, 180.0f, 0.0f, 1.0f });
    EXPECT_TRUE (matchesDelayed (output, input, 0));
}

//==================================================================================================
// 53, cabinet

// The cabinet exactly as described, written plainly: one running double sum over the taps of
// each channel's history ring, then the two cuts and the two reflections.
class PlainCabinet
{
public:
    PlainCabinet (std::vector<float> tapsToUse, double rateToUse)
        : taps (std::move (tapsToUse)), rate (rateToUse)
    {
        for (auto& line : lines)
            line.assign (static_cast<std::size_t> (0.1 * rate) + 4, 0.0f);
    }

    void process (float& left, float& right, float lowCutHz, float highCutHz, float room)
    {
        const float lowPole = static_cast<float> (poleFor (lowCutHz, rate));
        const float highPole = static_cast<float> (poleFor (highCutHz, rate));
        const float delays[3] = { 0.023f * static_cast<float> (rate),
                                  0.031f * static_cast<float> (rate),
                                  0.047f * static_cast<float> (rate) };
        float* io[2] = { &left, &right };

        for (int c = 0; c < 2; ++c)
        {
            auto& history = histories[static_cast<std::size_t> (c)];
            history[index] = *io[c];
            double sum = 0.0;
            for (std::size_t j = 0; j < taps.size(); ++j)
                sum += history[(index + 2048 - j) % 2048] * taps[j];
            float y = static_cast<float> (sum);

            low[c] += (1.0f - lowPole) * (y - low[c]);
            y -= low[c];
            high[c] += (1.0f - highPole) * (y - high[c]);
            const float z = high[c];

            auto& line = lines[static_cast<std::size_t> (c)];
            line[write] = z;
            *io[c] = z + room * (0.4f * read (line, delays[c]) + 0.2f * read (line, delays[2]));
        }

        index = (index + 1) % 2048;
        write = (write + 1) % lines[0].size();
    }

private:
    float read (const std::vector<float>& line, float delay) const
    {
        double p = static_cast<double> (write) - delay;
        while (p < 0.0)
            p += static_cast<double> (line.size());
        const auto i = static_cast<std::size_t> (p) % line.size();
        const float s = line[i];
        return s + (line[(i + 1) % line.size()] - s) * static_cast<float> (p - std::floor (p));
    }

    std::vector<float> taps;
    double rate;
    std::array<std::vector<float>, 2> histories { std::vector<float> (2048),
                                                  std::vector<float> (2048) };
    std::array<std::vector<float>, 2> lines;
    float low[2] = {}, high[2] = {};
    std::size_t index = 0, write = 0;
};

struct PlainCase
{
    int tapCount;
    double rate;
    float lowCutHz;
    float highCutHz;
    float room;
};

class CabinetAgainstPlainLoop : public ::testing::TestWithParam<PlainCase> {};

TEST_P (CabinetAgainstPlainLoop, MatchesWithinFloatRounding)
{
    const auto& c = GetParam();
    std::mt19937 generator (7);
    // Scaled so the output stays near unit level whatever the length.
    const float range = 2.0f / std::sqrt (static_cast<float> (c.tapCount));
    std::uniform_real_distribution<float> uniform (-range, range);
    std::vector<float> taps (static_cast<std::size_t> (c.tapCount));
    for (auto& tap : taps)
        tap = uniform (generator);

    ColourEngine engine (cabinetId);
    engine.prepare (c.rate);
    engine.setImpulseResponse (taps);
    PlainCabinet plain (taps, c.rate);
    const Parameters parameters { c.lowCutHz, c.highCutHz, c.room, 0.0f, 1.0f };
    const auto input = noise (3 * 2048 + 2500, 1.0f, 8);
    double largest = 0.0;

    for (std::size_t i = 0; i < input.left.size(); ++i)
    {
        float left = input.left[i], right = input.right[i];
        float plainLeft = left, plainRight = right;
        engine.process (left, right, parameters.data());
        plain.process (plainLeft, plainRight, c.lowCutHz, c.highCutHz, c.room);

        // A few float roundings of signals near 1, carried through the stable cuts.
        ASSERT_NEAR (left, plainLeft, 1e-6) << i;
        ASSERT_NEAR (right, plainRight, 1e-6) << i;
        largest = std::max (largest, static_cast<double> (std::abs (plainLeft)));
    }

    EXPECT_GT (largest, 0.1);   // the comparison was not between two silences
}

INSTANTIATE_TEST_SUITE_P (Responses, CabinetAgainstPlainLoop,
                          ::testing::Values (PlainCase { 2048, 48000.0, 70.0f, 8000.0f, 0.0f },
                                             PlainCase { 2048, 48000.0, 20.0f, 18000.0f, 1.0f },
                                             PlainCase { 1021, 44100.0, 250.0f, 3000.0f, 0.6f },
                                             PlainCase { 3, 96000.0, 500.0f, 1000.0f, 0.3f }));

struct ReflectionCase
{
    double rate;
    float room;
    double leftDelay;    // expected, in samples
    double rightDelay;
    double secondDelay;
};

class CabinetReflections : public ::testing::TestWithParam<ReflectionCase> {};

// The same impulse with room 0 gives the direct signal z alone; with room r the difference must
// be r (0.4 z delayed 23 ms left or 31 ms right + 0.2 z delayed 47 ms).
TEST_P (CabinetReflections, CopiesArriveAtTheirDelaysAndGains)
{
    const auto& c = GetParam();
    const auto frames = static_cast<std::size_t> (0.08 * c.rate);
    Stereo impulse { std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f) };
    impulse.left[0] = impulse.right[0] = 1.0f;

    const auto run = [&] (float room)
    {
        ColourEngine engine (cabinetId);
        engine.prepare (c.rate);
        engine.setImpulseResponse ({ 1.0f });
        return render (engine, impulse, { 20.0f, 18000.0f, room, 0.0f, 1.0f });
    };

    // The delays are computed in single precision from the stated times.
    const float rateFloat = static_cast<float> (c.rate);
    const double leftDelay = 0.023f * rateFloat, rightDelay = 0.031f * rateFloat,
                 secondDelay = 0.047f * rateFloat;
    ASSERT_NEAR (leftDelay, c.leftDelay, 1e-3);
    ASSERT_NEAR (rightDelay, c.rightDelay, 1e-3);
    ASSERT_NEAR (secondDelay, c.secondDelay, 1e-3);

    const auto direct = run (0.0f);
    const auto withRoom = run (c.room);

    // Linear interpolation of the direct signal at a fractional delay; silence before frame 0.
    const auto delayed = [] (const std::vector<float>& z, std::size_t i, double delay)
    {
        const double p = static_cast<double> (i) - delay;
        const double whole = std::floor (p);
        const auto at = [&z] (double k)
        {
            return k >= 0.0 && k < static_cast<double> (z.size())
                       ? static_cast<double> (z[static_cast<std::size_t> (k)]) : 0.0;
        };
        return at (whole) + (at (whole + 1.0) - at (whole)) * (p - whole);
    };

    for (std::size_t i = 0; i < frames; ++i)
    {
        const double left = c.room * (0.4 * delayed (direct.left, i, leftDelay)
                                      + 0.2 * delayed (direct.left, i, secondDelay));
        const double right = c.room * (0.4 * delayed (direct.right, i, rightDelay)
                                       + 0.2 * delayed (direct.right, i, secondDelay));
        ASSERT_NEAR (withRoom.left[i] - direct.left[i], left, 1e-6) << i;
        ASSERT_NEAR (withRoom.right[i] - direct.right[i], right, 1e-6) << i;
    }

    // Nothing but the direct sound before the first copy, and the copies are really there.
    const auto first = static_cast<std::size_t> (leftDelay);
    EXPECT_EQ (withRoom.left[first - 1], direct.left[first - 1]);
    double copy = 0.0;
    for (std::size_t i = first; i <= first + 2; ++i)
        copy = std::max (copy, static_cast<double> (std::abs (withRoom.left[i] - direct.left[i])));
    EXPECT_GT (copy, 0.05 * c.room);
}

INSTANTIATE_TEST_SUITE_P (
    Rates, CabinetReflections,
    ::testing::Values (ReflectionCase { 48000.0, 1.0f, 1104.0, 1488.0, 2256.0 },
                       ReflectionCase { 96000.0, 0.5f, 2208.0, 2976.0, 4512.0 },
                       ReflectionCase { 44100.0, 1.0f, 1014.3, 1367.1, 2072.7 }));

struct CutCase
{
    float lowCutHz;
    float highCutHz;
    double toneHz;
};

class CabinetCuts : public ::testing::TestWithParam<CutCase> {};

// With a unit response and no room, a steady tone comes out scaled by the low cut
// a (1 - e^-jw) / (1 - a e^-jw) and the lowpass (1 - b) / (1 - b e^-jw).
TEST_P (CabinetCuts, SteadyToneFollowsTheCascadeOfTheTwoOnePoles)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    ColourEngine engine (cabinetId);
    engine.prepare (rate);
    engine.setImpulseResponse ({ 1.0f });
    const Parameters parameters { c.lowCutHz, c.highCutHz, 0.0f, 0.0f, 1.0f };

    const double highCut = std::fmin (c.highCutHz, 0.45 * rate);
    const double a = poleFor (c.lowCutHz, rate), b = poleFor (highCut, rate);
    const std::complex<double> delay = std::polar (1.0, -2.0 * pi * c.toneHz / rate);
    const double expected = std::abs (a * (1.0 - delay) / (1.0 - a * delay)
                                      * ((1.0 - b) / (1.0 - b * delay)));

    // Settle for a second, then measure the amplitude over a whole number of periods.
    const int settle = 48000;
    const int measured = 48000;
    std::complex<double> sum;
    for (int i = 0; i < settle + measured; ++i)
    {
        const double phase = 2.0 * pi * c.toneHz * i / rate;
        float left = static_cast<float> (0.5 * std::sin (phase)), right = left;
        engine.process (left, right, parameters.data());
        if (i >= settle)
            sum += static_cast<double> (left) * std::polar (1.0, -phase);
    }

    const double amplitude = 2.0 * std::abs (sum) / measured / 0.5;
    EXPECT_NEAR (amplitude, expected, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Frequencies, CabinetCuts,
                          ::testing::Values (CutCase { 20.0f, 18000.0f, 20.0 },
                                             CutCase { 20.0f, 18000.0f, 1000.0 },
                                             CutCase { 20.0f, 18000.0f, 18000.0 },
                                             CutCase { 20.0f, 30000.0f, 12000.0 },
                                             CutCase { 500.0f, 1000.0f, 100.0 },
                                             CutCase { 500.0f, 1000.0f, 4000.0 }));

TEST (Cabinet, BeforeTheFirstPrepareTheResponseIsAUnitImpulse)
{
    const auto input = noise (3000, 0.7f, 9);
    const Parameters parameters = defaultsOf (cabinetId);

    ColourEngine unprepared (cabinetId);
    ASSERT_TRUE (unprepared.impulseResponseTaps().empty());
    ColourEngine unit (cabinetId);
    unit.setImpulseResponse ({});

    const auto fromNothing = render (unprepared, input, parameters);
    const auto fromUnit = render (unit, input, parameters);
    EXPECT_TRUE (matchesDelayed (fromNothing, fromUnit, 0));
}

TEST (Cabinet, PrepareClearsTheHistoriesAndReflections)
{
    ColourEngine used (cabinetId), fresh (cabinetId);
    used.prepare (48000.0);
    fresh.prepare (48000.0);
    const auto parameters = defaultsOf (cabinetId);
    render (used, noise (5000, 0.9f, 10), parameters);
    used.prepare (48000.0);

    const auto input = noise (4000, 0.5f, 11);
    const auto a = render (used, input, parameters);
    const auto b = render (fresh, input, parameters);
    EXPECT_TRUE (matchesDelayed (a, b, 0));
}

} // namespace
} // namespace vornsuite
