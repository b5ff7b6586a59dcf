/*
 * Runs the saturation products of ColourEngine at three depths. Parameterised tests take each row
 * of the product table and check behaviour the products share: dry path, DC removal, silence and
 * recovery from bad parameters. Curve tests call the static curve functions without an engine and
 * compare them with formulas in double precision. Path tests rebuild the signal chain frame by
 * frame beside a live engine and compare the two outputs. Each test builds its own engines, so no
 * state carries over between cases, and parametersOf() lays out the parameter array that both the
 * engine and the curve functions read.
 */
#include "engines/colour/ColourEngine.h"
#include "tests/support/ColourEngineTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vornsuite
{
namespace
{

using namespace colourtest;

// signalAt() uses this rate even when an engine runs at 44100 Hz. That merely shifts the pitch of
// the test tones, because the output is compared with the same input samples.
constexpr double rate = 48000.0;

struct Product
{
    int id;
    std::vector<float> defaults;   // catalog defaults of the product's own parameters
};

// Every product of the shared saturation path with its catalog defaults.
const std::vector<Product>& saturationProducts()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The order of the values in each row is the slot order the engine reads.
    static const std::vector<Product> products {
        { 21, { 6, 15, 0, 0.1f, -1 } },
        { 22, { 3, 2, 0, 1 } },
        { 23, { 4, 0.3f, 0.05f, 0.2f, 9000 } },
        { 24, { 6, 0.12f, 0 } },
        { 25, { 6, 3, 12000 } },
        { 26, { 0, 0, 3 } },
        { 27, { 9, 0.6f, 10000 } },
        { 28, { 12, 0, 4000 } },
        { 29, { 2, 1, 0 } },
        { 52, { 16, 0, 0, 0, 0.3f } },
        { 54, { 9, 2, 0, 0 } },
    };
    return products;
}

// Output gain and mix come straight after the product's own values, so their slots move with the
// product: three own values put them in slots 3 and 4, five put them in slots 5 and 6. The own
// values must leave room for these two.
Parameters parametersOf (const std::vector<float>& own, float outputDb = 0.0f, float mix = 1.0f)
{
    // Zeroes the slots behind the mix, so that an engine reading the array never meets an
    // indeterminate value.
    Parameters p {};
    std::size_t i = 0;
    for (float value : own)
        p[i++] = value;
    p[i++] = outputDb;
    p[i] = mix;
    return p;
}

// A stereo test signal with two partials; the right channel differs so channels can't be mixed up.
float signalAt (int n, int channel)
{
    const double t = n / rate;
    // With the 0.2 partial added, the left channel stays within 0.7 and the right within 0.5, so
    // the dry signal is below full scale and any folding or clipping comes from a product's own
    // gain.
    const double a = channel == 0 ? 0.5 : 0.3;
    return static_cast<float> (a * std::sin (2 * pi * 440 * t) + 0.2 * std::sin (2 * pi * 3100 * t));
}

// GoogleTest accepts only letters, digits and underscores in such a suffix and needs it to be
// unique, hence the id: product 21 runs as "Id21".
std::string nameOf (const testing::TestParamInfo<Product>& info)
{
    return "Id" + std::to_string (info.param.id);
}

class SaturationProduct : public testing::TestWithParam<Product>
{
};

//==================================================================================================
TEST_P (SaturationProduct, MixZeroGivesTheDrySignalDelayedByTheLatency)
{
    const Product& product = GetParam();
    const bool tape = product.id == 21 || product.id == 23;

    for (double sampleRate : { 44100.0, 48000.0 })
    {
        ColourEngine engine (product.id);
        engine.prepare (sampleRate);
        // The cast truncates: 0.004 x 44100 = 176.4 gives 176 frames, and 48000 Hz gives 192. The
        // products without a tape line must report 0.
        const int latency = tape ? static_cast<int> (0.004 * sampleRate) : 0;
        ASSERT_EQ (engine.latencySamples(), latency);

        // +12 dB output must not leak into a mix of 0.
        const Parameters p = parametersOf (product.defaults, 12.0f, 0.0f);
        Stereo input;

        for (int n = 0; n < 2000; ++n)
        {
            input.left.push_back (signalAt (n, 0));
            input.right.push_back (signalAt (n, 1));
        }

        // At mix 0 the tape products must still delay the dry signal by the latency they report.
        // The 2000 frames are far longer than the longest delay of 192, so most of the comparison
        // covers real signal.
        ASSERT_TRUE (matchesDelayed (render (engine, input, p), input, static_cast<std::size_t> (latency)))
            << "at " << sampleRate;
    }
}

// A constant input leaves the shaper as a constant once the filters have settled, whatever the
// curve's bias or asymmetry, so the DC blocker has to remove it. The channels get different levels
// and signs to exercise both sides of an asymmetric curve.
TEST_P (SaturationProduct, ConstantInputDecaysToZeroBehindTheDcBlocker)
{
    const Product& product = GetParam();
    std::vector<float> own = product.defaults;
    if (product.id == 23)
        own[2] = 0.0f;   // the cassette's hiss is not DC; switch it off to see the blocker alone
    // Flutter stays at its default for 23: moving the read position through a line filled with one
    // value still yields that value.
    const Parameters p = parametersOf (own);

    ColourEngine engine (product.id);
    engine.prepare (rate);
    float peakEarly = 0.0f;

    for (int n = 0; n < 48000; ++n)
    {
        float l = 0.4f, r = -0.25f;
        engine.process (l, r, p.data());

        // 2000 frames reach well past the tape latency of 192, so the step has arrived in the
        // delayed products too before this window closes.
        if (n < 2000)
            peakEarly = std::fmax (peakEarly, std::fabs (l));
        // Just the last 1000 frames of the second are judged, which leaves the blocker and the
        // slower lowpasses 47000 frames to settle.
        if (n >= 47000)
        {
            ASSERT_LT (std::fabs (l), 1.0e-5f) << "frame " << n;
            ASSERT_LT (std::fabs (r), 1.0e-5f) << "frame " << n;
        }
    }

    EXPECT_GT (peakEarly, 0.01f);   // the step did come through before decaying
}

// A tenth of a second of signal first charges the filter and delay memories, so the five seconds
// of silence that follow test their decay rather than an idle engine. Exact zeros are not asked
// for, since 23 has noise in its defaults.
TEST_P (SaturationProduct, LongSilenceLeavesFiniteOutputWithoutSubnormals)
{
    const Product& product = GetParam();
    const Parameters p = parametersOf (product.defaults);
    ColourEngine engine (product.id);
    engine.prepare (rate);

    for (int n = 0; n < 4800; ++n)
    {
        float l = signalAt (n, 0), r = signalAt (n, 1);
        engine.process (l, r, p.data());
    }

    EXPECT_TRUE (silenceStaysFiniteAndNormal (engine, p, 5 * 48000));
}

// Non-finite or absurd parameter values may ruin the sound, but must not crash or read or write
// outside a buffer (run under the sanitizer / checked-iterator build), and a prepare() must
// bring the engine back.
TEST_P (SaturationProduct, HostileParametersDoNotBreakTheEngine)
{
    const Product& product = GetParam();
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };

    // One own parameter is replaced at a time, so a failure names its slot and value. The loop
    // ends before the output gain and mix, which keep their normal values here.
    for (std::size_t index = 0; index < product.defaults.size(); ++index)
    {
        for (float value : hostile)
        {
            // A fresh engine for each value keeps the damage of one case from showing up in the
            // next.
            ColourEngine engine (product.id);
            engine.prepare (rate);
            std::vector<float> own = product.defaults;
            own[index] = value;
            const Parameters bad = parametersOf (own);

            // The output is deliberately not checked in this phase, since it may be NaN. What
            // counts is that the frames run without a crash and give bad values the chance to
            // enter the engine's memories.
            for (int n = 0; n < 300; ++n)
            {
                float l = signalAt (n, 0), r = signalAt (n, 1);
                engine.process (l, r, bad.data());
            }

            // Must clear whatever the bad frames left in the filters and the tape line: a NaN in a
            // recursive filter would otherwise feed itself for ever.
            engine.prepare (rate);
            const Parameters good = parametersOf (product.defaults);

            // 300 frames exceed the 192-frame tape latency, so the read passes over everything the
            // line held at the start and a bad sample left behind would surface.
            for (int n = 0; n < 300; ++n)
            {
                float l = signalAt (n, 0), r = signalAt (n, 1);
                engine.process (l, r, good.data());
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r))
                    << "parameter " << index << " = " << value << ", frame " << n;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Products, SaturationProduct, testing::ValuesIn (saturationProducts()), nameOf);

//==================================================================================================
// Curves against the formulas, evaluated independently in double precision.

struct CurveCase
{
    const char* what;
    int id;
    std::vector<float> own;
    // The ideal curve from input to output. It receives u already rounded to float, so the
    // engine's curve and the formula see the same number.
    std::function<double (double u)> expected;
    double tolerance;
};

// Kept apart from the engine's decibelsToGain() so that an error there can't cancel out. 0.05 x dB
// is dB / 20: 6 dB gives about 1.995 and 12 dB about 3.981.
double gainOf (double dB) { return std::pow (10.0, 0.05 * dB); }

// The formulas use no engine function. Each row picks parameters that isolate one property, for
// example a third value of 1 for product 21, which must show up as a bias of 0.2.
std::vector<CurveCase> curveCases()
{
    // The lambdas capture these by value because they are stored in the returned cases and outlive
    // this function.
    const double d6 = gainOf (6), d9 = gainOf (9), d12 = gainOf (12), d16 = gainOf (16);
    return {
        { "29 with fold 1, symmetry 1, offset 0 is the identity up to 1 and folds beyond",
          29, { 1, 1, 0 },
          [] (double u) { return std::fabs (u) <= 1 ? u : (u > 0 ? 2 - u : -2 - u); }, 2e-6 },
        { "29 scales the negative side by the symmetry", 29, { 1, 0.5f, 0 },
          [] (double u) { return u >= 0 ? (u <= 1 ? u : 2 - u) : 0.5 * u; }, 2e-6 },
        { "27 at symmetry 1 has the same exponential knee on both half-waves",
          27, { 9, 1, 10000 },
          [d9] (double u) { const double v = d9 * u;
                            // The knee is worked out on the magnitude and copysign puts the sign
                            // back. At u = 1, v is 2.818, so the result is (1 - 0.060) / 1.679 =
                            // 0.560, and u = -1 gives -0.560.
                            return std::copysign (1 - std::exp (-std::fabs (v)), v) / std::sqrt (d9); },
          1e-6 },
        { "27 at symmetry 0.5 halves the negative level and knee", 27, { 9, 0.5f, 10000 },
          [d9] (double u) { const double v = d9 * u;
                            // Halving both the level and the knee keeps the slope at the origin
                            // equal on both sides, so the halves join smoothly. At u = 1 the
                            // result is 0.560, at u = -1 it is -0.5 x (1 - 0.0036) / 1.679 =
                            // -0.297.
                            return (v >= 0 ? 1 - std::exp (-v) : -0.5 * (1 - std::exp (v / 0.5)))
                                   / std::sqrt (d9); },
          1e-6 },
        { "24 with bias 0 is tanh(D u) / sqrt(D)", 24, { 6, 0, 0 },
          [d6] (double u) { return std::tanh (d6 * u) / std::sqrt (d6); }, 1e-6 },
        { "24 with a bias is re-centred through 0", 24, { 6, 0.3, 0 },
          [d6] (double u) { return (std::tanh (d6 * u + 0.3) - std::tanh (0.3)) / std::sqrt (d6); }, 1e-6 },
        { "21 scales its bias by 0.2", 21, { 6, 15, 1, 0, 0 },
          [d6] (double u) { return (std::tanh (d6 * u + 0.2) - std::tanh (0.2)) / std::sqrt (d6); }, 1e-6 },
        { "22 softness scales the argument and divides the level", 22, { 6, 0, 0, 2 },
          [d6] (double u) { return std::tanh (d6 * u * 2) / (2 * std::sqrt (d6)); }, 1e-6 },
        { "23 age pushes the drive", 23, { 6, 0.5f, 0, 0, 9000 },
          [d6] (double u) { return std::tanh (d6 * u * 1.5) / std::sqrt (d6); }, 1e-6 },
        { "25 is tanh(D u) / sqrt(D)", 25, { 12, 3, 12000 },
          [d12] (double u) { return std::tanh (d12 * u) / std::sqrt (d12); }, 1e-6 },
        { "26 takes its drive from the third parameter", 26, { -6, 3, 12 },
          [d12] (double u) { return std::atan (d12 * u) / std::sqrt (d12); }, 1e-6 },
        { "28 cascades two tanh stages with no level compensation", 28, { 12, 0.25f, 4000 },
          [d12] (double u) { return 0.55 * (std::tanh (3 * std::tanh (d12 * u + 0.25))
                                            - std::tanh (3 * std::tanh (0.25))); }, 1e-6 },
        { "52 runs three stages and passes through the origin", 52, { 16, 0, 0, 0, 0.3f },
          [d16] (double u) { return 0.55 * std::tanh (1.5 * (std::tanh (2 * std::tanh (0.4 * d16 * u) + 0.08)
                                                             - std::tanh (0.08))); }, 1e-6 },
        { "54 is tanh(D u) / sqrt(D)", 54, { 9, 0, 0, 0 },
          [d9] (double u) { return std::tanh (d9 * u) / std::sqrt (d9); }, 1e-6 },
    };
}

TEST (SaturationCurves, FollowTheirFormulas)
{
    for (const CurveCase& c : curveCases())
    {
        const Parameters p = parametersOf (c.own);
        // The curve is derived from the parameters once and then applied to many samples. Both
        // functions are static, so neither a sample rate nor filter state plays a part here.
        const auto curve = ColourEngine::saturationCurveFor (c.id, p.data());

        // The range goes beyond 1 to reach the fold but stays inside what the formulas for 29
        // describe: 2 - u covers a single fold, and the negative side at symmetry 0.5 gets no
        // further than -0.95.
        for (double u = -1.9; u <= 1.9; u += 0.05)
            ASSERT_NEAR (ColourEngine::applySaturationCurve (curve, static_cast<float> (u)),
                         c.expected (static_cast<float> (u)), c.tolerance)
                << c.what << " at u = " << u;
    }
}

// With fold 1, symmetry 1 and offset 0, an input of 1.5 overshoots 1 by 0.5 and is reflected by
// the same amount: 2 - 1.5 = 0.5.
TEST (SaturationCurves, FoldOneAndAHalfGivesOneHalf)
{
    const Parameters p = parametersOf ({ 1, 1, 0 });
    EXPECT_NEAR (ColourEngine::applySaturationCurve (ColourEngine::saturationCurveFor (29, p.data()), 1.5f),
                 0.5f, 1e-6f);
}

//==================================================================================================
// Whole paths against a model built from the public building blocks: pre-stage -> oversampled
// curve -> post-stage -> DC blocker, with the pre- and post-stages written out from the formulas.
// LP(f) in a stage is a one-pole with its own memory (slot k of three) at the clamped cutoff f.

class Lowpasses
{
public:
    // Keeps a reference, so the engine must outlive this object. Coefficients are fetched on every
    // call and follow the engine's current sample rate.
    explicit Lowpasses (const ColourEngine& e) : engine (e) {}

    // Each call advances the slot's memory by one sample, so a stage must call a slot exactly once
    // per frame and hold on to the result if it needs it twice. The slot must be 0 to 2.
    float operator() (int slot, float cutoffHz, float x)
    {
        ColourEngine::onePole (state[slot], x, engine.lowpassCoefficient (engine.clampedCutoffHz (cutoffHz)));
        return state[slot];
    }

private:
    const ColourEngine& engine;
    float state[3] {};
};

struct PathCase
{
    const char* what;
    int id;
    std::vector<float> own;
    int delaySamples;   // tape products read their line at the latency
    // Both stages of a channel receive the same Lowpasses object, so they must not share a slot.
    // Product 25 uses slot 0 before the shaper and slot 1 after it; 52 splits its bands with slots
    // 0 and 1 and ends in slot 2.
    std::function<float (float x, Lowpasses& lp)> pre;
    std::function<float (float s, Lowpasses& lp)> post;
};

std::vector<PathCase> pathCases()
{
    const int tapeLatency = static_cast<int> (0.004 * rate);
    const auto none = [] (float x, Lowpasses&) { return x; };
    // Returns a post-stage that captures speed and tone by value, since it is called long after
    // this lambda has returned. The cutoff rises with speed: 7.5 gives 8875 Hz, 15 gives 10750 Hz
    // and 30 gives 14500 Hz.
    const auto trimmed = [] (float speed, float toneDb)
    {
        return [=] (float s, Lowpasses& lp)
        {
            const float l = lp (0, 7000 + 250 * speed, s);
            // The tone scales only the part above the cutoff. At +6 dB the factor is 0.995, which
            // puts back nearly the whole of s - l and so almost restores s.
            return l + (ColourEngine::decibelsToGain (toneDb) - 1) * (s - l);
        };
    };
    const auto lowpassed = [] (float cutoffHz) { return [=] (float s, Lowpasses& lp) { return lp (0, cutoffHz, s); }; };
    // Three bands that add up to x again: low, upper - low and x - upper. With gains of 0 dB the
    // sum is the input, which is why the cases with flat bands can use no pre-stage at all.
    const auto stack = [] (float splitHz, float a, float b, float c)
    {
        return [=] (float x, Lowpasses& lp)
        {
            // Both lowpasses run on x itself, not one behind the other. In series, the middle band
            // would no longer be a plain difference and the split would change.
            const float low = lp (0, splitHz, x), upper = lp (1, 2200, x);
            return ColourEngine::decibelsToGain (a) * low + ColourEngine::decibelsToGain (b) * (upper - low)
                   + ColourEngine::decibelsToGain (c) * (x - upper);
        };
    };

    return {
        { "21 wow 0 reads at the latency; tone 0 dB leaves L alone", 21, { 6, 15, 0, 0, 0 },
          tapeLatency, none, trimmed (15, 0) },
        { "21 tone +6 dB restores most of the highs", 21, { 6, 7.5f, 0.3f, 0, 6 }, tapeLatency, none,
          trimmed (7.5f, 6) },
        // -12 dB is a gain of 0.2512, so this is L - 0.7488 (s - L), not quite L - 0.75 (s - L).
        { "21 tone -12 dB subtracts three quarters of the highs", 21, { 12, 30, -0.5f, 0, -12 }, tapeLatency,
          none, trimmed (30, -12) },
        { "23 with flutter 0 and noise 0 is an unmodulated, bandlimited tape", 23, { 4, 0.5f, 0, 0, 9000 },
          tapeLatency, none, lowpassed ((1 - 0.4f * 0.5f) * 9000) },
        { "22 with bump 0 and air 0 is the shaper alone", 22, { 9, 0, 0, 1.5f }, 0, none,
          [] (float s, Lowpasses&) { return s; } },
        { "22 adds the air shelf and the head bump", 22, { 6, 5, -4, 1 }, 0, none,
          [] (float s, Lowpasses& lp)
          {
              // Both filters read the shaped signal s. The air gain of -4 dB is 0.631, so 0.369 of
              // the highs is taken away, and the bump of 5 dB is 1.778, so 0.778 of the lows is
              // added.
              const float b = lp (0, 90, s), h = lp (1, 6500, s);
              return s + (ColourEngine::decibelsToGain (-4) - 1) * (s - h) + (ColourEngine::decibelsToGain (5) - 1) * b;
          } },
        { "24 with tone 0 has no tilt", 24, { 12, 0.2f, 0 }, 0, none, [] (float s, Lowpasses&) { return s; } },
        { "24 tilts above 3 kHz", 24, { 12, 0.2f, -0.8f }, 0, none,
          [] (float s, Lowpasses& lp) { return s + 0.75f * -0.8f * (s - lp (0, 3000, s)); } },
        { "25 emphasises the lows before the core and damps after", 25, { 12, 6, 5000 }, 0,
          [] (float x, Lowpasses& lp) { return x + (ColourEngine::decibelsToGain (6) - 1) * lp (0, 180, x); },
          [] (float s, Lowpasses& lp) { return lp (1, 5000, s); } },
        { "26 gains the input and pre-emphasises above 1.5 kHz", 26, { 6, 4, 12 }, 0,
          [] (float x, Lowpasses& lp)
          {
              // The input gain comes first, so the emphasis is applied to the amplified signal. 4
              // dB is a gain of 1.585, which adds 0.585 of what lies above the 1.5 kHz lowpass.
              const float g = x * ColourEngine::decibelsToGain (6);
              return g + (ColourEngine::decibelsToGain (4) - 1) * (g - lp (0, 1500, g));
          },
          [] (float s, Lowpasses&) { return s; } },
        { "27 ends in its tone lowpass", 27, { 18, 0.4f, 3000 }, 0, none, lowpassed (3000) },
        { "28 ends in its tone lowpass", 28, { 24, 0.1f, 2000 }, 0, none, lowpassed (2000) },
        { "29 has no pre- or post-stage", 29, { 3, 0.7f, 0.1f }, 0, none, [] (float s, Lowpasses&) { return s; } },
        { "52 with flat bands passes x to the shaper, then the presence lowpass", 52, { 20, 0, 0, 0, 0.5f }, 0,
          none, [] (float s, Lowpasses& lp) { return lp (2, 4500 + 5000 * 0.5f, s); } },
        { "52 splits its bands at 180 Hz and 2.2 kHz", 52, { 20, 6, -9, 3, 0 }, 0, stack (180, 6, -9, 3),
          [] (float s, Lowpasses& lp) { return lp (2, 4500, s); } },
        { "54 with flat bands passes x to the shaper", 54, { 15, 0, 0, 0 }, 0, none,
          [] (float s, Lowpasses&) { return s; } },
        { "54 splits its bands at 120 Hz and 2.2 kHz", 54, { 15, -5, 8, -12 }, 0, stack (120, -5, 8, -12),
          [] (float s, Lowpasses&) { return s; } },
    };
}

// Output gain 0 dB and mix 1, the defaults of parametersOf(), leave the wet chain alone at the
// output, so the model needs no gain or mix stage.
TEST (SaturationPaths, MatchTheChainOfBuildingBlocks)
{
    for (const PathCase& c : pathCases())
    {
        ColourEngine engine (c.id);
        engine.prepare (rate);
        const Parameters p = parametersOf (c.own);
        const auto curve = ColourEngine::saturationCurveFor (c.id, p.data());
        const auto shape = [&curve] (float u) { return ColourEngine::applySaturationCurve (curve, u); };

        // The oversampler, the lowpasses and the DC blocker all remember earlier samples, so the
        // model keeps one set per channel and starts it from zero for each case, like the newly
        // prepared engine.
        ColourEngine::ShaperState shaper[2];
        Lowpasses lowpasses[2] = { Lowpasses (engine), Lowpasses (engine) };
        float dcIn[2] = {}, dcOut[2] = {};
        std::vector<float> history[2];
        double worst = 0.0, peak = 0.0;

        for (int n = 0; n < 3000; ++n)
        {
            float expected[2] = {};

            for (int ch = 0; ch < 2; ++ch)
            {
                history[ch].push_back (signalAt (n, ch));
                // Stands in for the tape line: frame 192 reads input 0, and earlier frames read
                // the silence of a cleared line. With a delay of 0 this is the current sample.
                const float x = n >= c.delaySamples ? history[ch][static_cast<std::size_t> (n - c.delaySamples)]
                                                    : 0.0f;
                const float u = c.pre (x, lowpasses[ch]);
                const float s = ColourEngine::oversampledShape (shaper[ch], u, engine.shaperCoefficient(), shape);
                // dcBlock() works on the previous input and output it is handed and updates them,
                // so it must run once per frame and after the post-stage.
                expected[ch] = ColourEngine::dcBlock (c.post (s, lowpasses[ch]), dcIn[ch], dcOut[ch]);
            }

            float l = signalAt (n, 0), r = signalAt (n, 1);
            engine.process (l, r, p.data());
            worst = std::fmax (worst, std::fmax (std::fabs (l - expected[0]), std::fabs (r - expected[1])));
            peak = std::fmax (peak, std::fabs (expected[0]));
        }

        // The limit scales with the signal: a peak of 0.5 allows a deviation of 5e-6. The next
        // check makes sure that the case produced a signal at all.
        EXPECT_LT (worst, 1.0e-5 * peak) << c.what;
        EXPECT_GT (peak, 0.01) << c.what;
    }
}
// The check above would also pass if the wow did nothing; it must move the read.
TEST (SaturationPaths, WowMovesTheTapeReadAwayFromTheLatency)
{
    float deviation = 0.0f;
    ColourEngine still (21), wobbly (21);
    still.prepare (rate);
    wobbly.prepare (rate);
    // The two sets differ only in the fourth value, the wow depth, so any difference between the
    // outputs comes from the moving read position.
    const Parameters flat = parametersOf ({ 6, 15, 0, 0, 0 });
    const Parameters moving = parametersOf ({ 6, 15, 0, 1, 0 });

    // Half a second gives a slow modulation time to move the read noticeably; the largest
    // difference over that stretch is what gets checked.
    for (int n = 0; n < 24000; ++n)
    {
        float l1 = signalAt (n, 0), r1 = signalAt (n, 1);
        float l2 = l1, r2 = r1;
        still.process (l1, r1, flat.data());
        wobbly.process (l2, r2, moving.data());
        deviation = std::fmax (deviation, std::fabs (l1 - l2));
    }

    EXPECT_GT (deviation, 0.01f);
}

// Independent xorshift: the cassette draws one value per channel per frame, hiss or not.
TEST (SaturationPaths, CassetteAdvancesTheNoiseGeneratorEvenAtNoiseZero)
{
    std::uint32_t expected = 73919u;
    const auto step = [&expected] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The three shifts must keep this order and these widths, because another order gives
            // a different sequence. The unsigned 32-bit type drops the bits shifted out on the
            // left.
            expected ^= expected << 13;
            expected ^= expected >> 17;
            expected ^= expected << 5;
        }
    };

    // The generator is compared before any frame and before any prepare(), which pins its starting
    // value as well as its steps.
    ColourEngine engine (23);
    ASSERT_EQ (engine.noiseStateNow(), expected);
    const Parameters p = parametersOf ({ 4, 0.3f, 0, 0.2f, 9000 });

    for (int n = 0; n < 100; ++n)
    {
        float l = 0.1f, r = 0.1f;
        engine.process (l, r, p.data());
    }
    // 100 frames of two channels are 200 draws. If noise 0 skipped the draw, the engine would
    // still be at its starting value.
    step (200);
    EXPECT_EQ (engine.noiseStateNow(), expected);

    // prepare() leaves the generator running.
    engine.prepare (44100.0);
    for (int n = 0; n < 7; ++n)
    {
        float l = 0.0f, r = 0.0f;
        engine.process (l, r, p.data());
    }
    // Continues from the state after the first 200 draws, with 7 frames x 2 channels = 14 more. A
    // prepare() that reseeded the generator would fail here.
    step (14);
    EXPECT_EQ (engine.noiseStateNow(), expected);
}

// A hostile wow or flutter depth must land the read inside the tape line, not on garbage.
TEST (SaturationPaths, HostileModulationDepthStillReadsTheTapeLine)
{
    for (int id : { 21, 23 })
    {
        for (float depth : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f })
        {
            ColourEngine engine (id);
            engine.prepare (rate);
            // The depth sits in the fourth slot for both products. The third is 0, which removes
            // the bias of 21 and the noise of 23 from the output.
            const Parameters p = id == 21 ? parametersOf ({ 6, 15, 0, depth, 0 })
                                          : parametersOf ({ 4, 0.3f, 0, depth, 9000 });

            for (int n = 0; n < 12000; ++n)
            {
                float l = signalAt (n, 0), r = signalAt (n, 1);
                engine.process (l, r, p.data());
                // The curves level off near 0.71 for 21 (6 dB drive) and 0.79 for 23 (4 dB), that
                // is at 1 / sqrt(D), so 4 is a loose ceiling that leaves ample room for filter
                // overshoot.
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r) && std::fabs (l) < 4.0f)
                    << id << " depth " << depth << " frame " << n;
            }
        }
    }
}

} // namespace
} // namespace vornsuite
