#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/EqualizerChain.h"
#include "tests/support/DynamicsEngineTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vornsuite
{
namespace
{

using namespace dynamicstest;

constexpr double rate = 48000.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

constexpr int dynamicEqId = 17;   // Active Quad
constexpr int midSideId = 18;     // Axis Balance
constexpr int ladderId = 19;      // Peak Rungs
constexpr int vowelsId = 20;      // Vowel Drift

int frames (double seconds, double sampleRate = rate)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}

//==================================================================================================
// Measuring

// Amplitude of the component at hz in x[begin, begin + count): a least-squares fit of a sine and a
// cosine, exact for a steady tone whatever the number of periods in the window, so any frequency
// can be measured.
double toneAmplitude (const std::vector<float>& x, std::size_t begin, std::size_t count, double hz,
                      double sampleRate)
{
    double ss = 0.0, sc = 0.0, cc = 0.0, xs = 0.0, xc = 0.0;

    for (std::size_t n = begin; n < begin + count; ++n)
    {
        const double phase = 2.0 * pi * hz * static_cast<double> (n) / sampleRate;
        const double s = std::sin (phase), c = std::cos (phase);
        const double v = x[n];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += v * s;
        xc += v * c;
    }

    const double determinant = ss * cc - sc * sc;
    return std::hypot ((xs * cc - xc * sc) / determinant, (xc * ss - xs * sc) / determinant);
}

struct ChannelGains
{
    double left = 0.0;
    double right = 0.0;
};

// Steady-state gain of each channel of a prepared engine for a tone at hz: the same sine on both
// channels (a mid-only signal), or with the right one inverted (side-only). The first second is
// over ten time constants of the slowest ringing or follower release in these tests (at most
// 0.1 s), so the transient is far below 0.001 dB; the tone is read over the next 0.2 s.
ChannelGains toneGains (DynamicsEngine& engine, const Parameters& p, double hz, double amplitude,
                        double sampleRate, bool sideOnly = false)
{
    const int settle = frames (1.0, sampleRate);
    const int window = frames (0.2, sampleRate);
    Stereo signal = sine (hz, sampleRate, settle + window, amplitude);
    if (sideOnly)
        for (auto& sample : signal.right)
            sample = -sample;

    const Stereo out = render (engine, std::move (signal), p);
    const auto begin = static_cast<std::size_t> (settle);
    const auto count = static_cast<std::size_t> (window);
    return { toneAmplitude (out.left, begin, count, hz, sampleRate) / amplitude,
             toneAmplitude (out.right, begin, count, hz, sampleRate) / amplitude };
}

// Gain in dB of a fresh engine at hz for a mid-only (or side-only) tone, on the left channel.
double toneGainDb (int id, const Parameters& p, double hz, double sampleRate = rate,
                   bool sideOnly = false, double amplitude = 0.25)
{
    DynamicsEngine engine (id);
    engine.prepare (sampleRate);
    return decibels (toneGains (engine, p, hz, amplitude, sampleRate, sideOnly).left);
}

// A busy stretch of programme: a loud noise burst, a tone with a little noise, a quiet tail.
Stereo programme (double sampleRate = rate)
{
    const int part = frames (0.05, sampleRate);
    Stereo s = noise (part, 0.9f, 31u);
    s.then (sum (sine (700.0, sampleRate, part, 0.4), noise (part, 0.05f, 32u)));
    s.then (noise (part, 0.003f, 33u));
    return s;
}

// Everything the engine reports after each frame: the output pair, the reduction and the four
// band meters, so two engines can be compared frame for frame on all of it.
std::vector<float> trace (DynamicsEngine& engine, const Stereo& input, const Parameters& p)
{
    std::vector<float> t;
    t.reserve (input.frames() * 7);

    for (std::size_t i = 0; i < input.frames(); ++i)
    {
        float left = input.left[i], right = input.right[i];
        engine.process (left, right, p.data());
        t.insert (t.end(), { left, right, engine.gainReduction(), engine.bandMeter (0),
                             engine.bandMeter (1), engine.bandMeter (2), engine.bandMeter (3) });
    }

    return t;
}

// Frame-for-frame comparison of two traces by value: -0 and 0 count as equal, a NaN anywhere
// fails.
::testing::AssertionResult sameTrace (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();

    const char* fields[] = { "left", "right", "reduction", "meter 0", "meter 1", "meter 2",
                             "meter 3" };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i]))
            return ::testing::AssertionFailure() << "frame " << i / 7 << " " << fields[i % 7]
                                                 << ": " << a[i] << " against " << b[i];

    return ::testing::AssertionSuccess();
}

//==================================================================================================
// The drawn curve is the sound: for each equalizer the response the editor draws
// (filterResponse) matches the magnitude measured with sines through the engine. Product 17 is
// drawn from the gains its bells apply right now, read from its band meters; product 18 draws the
// mid chain for a mid-only signal and the side chain for a side-only one.

struct DrawnCurveCase
{
    const char* name;
    int id;
    Settings values;
    bool sideOnly = false;   // product 18: feed L = -R and compare with the side curve
    double amplitude = 0.25;
};

class DrawnCurve : public testing::TestWithParam<DrawnCurveCase>
{
};

// 24 frequencies, log-spaced from 30 Hz to 18 kHz.
std::vector<double> sweepFrequencies()
{
    std::vector<double> hz;
    for (int i = 0; i < 24; ++i)
        hz.push_back (std::round (30.0 * std::pow (600.0, i / 23.0)));
    return hz;
}

TEST_P (DrawnCurve, MatchesTheMeasuredResponseWithin5HundredthsOfADb)
{
    const DrawnCurveCase& c = GetParam();
    const Parameters p = settings (c.id, c.values);
    const int curve = c.sideOnly ? 1 : (c.id == dynamicEqId ? 1 : 0);
    int compared = 0;

    for (double hz : sweepFrequencies())
    {
        DynamicsEngine engine (c.id);
        engine.prepare (rate);
        const ChannelGains measured = toneGains (engine, p, hz, c.amplitude, rate, c.sideOnly);
        const float bandGains[4] = { engine.bandMeter (0), engine.bandMeter (1),
                                     engine.bandMeter (2), engine.bandMeter (3) };
        const double drawnDb
            = decibels (std::abs (filterResponse (c.id, p.data(), hz, rate, bandGains, curve)));

        // Below -60 dB the curve is off the bottom of the display.
        if (drawnDb < -60.0)
            continue;

        ++compared;
        // 0.05 dB is far below what the view can show. Float rounding of the signal costs about
        // 1e-5 dB; product 17's bell gains ripple slightly with the follower within each period,
        // which this margin also covers.
        EXPECT_NEAR (decibels (measured.left), drawnDb, 0.05) << hz << " Hz, left";
        EXPECT_NEAR (decibels (measured.right), drawnDb, 0.05) << hz << " Hz, right";
    }

    EXPECT_GE (compared, 12) << "too few frequencies above -60 dB to say anything";
}

INSTANTIATE_TEST_SUITE_P (
    Equalizers, DrawnCurve,
    testing::ValuesIn (std::vector<DrawnCurveCase> {
        { "BronzeBoostAndCutTogether", 11,
          { { "low_boost", 9 }, { "low_cut", 5 }, { "low_freq", 100 }, { "high_boost", 7 },
            { "high_cut", 4 }, { "high_freq", 5000 }, { "bandwidth", 1.5f }, { "output", -3 } } },
        { "BronzeHighCornersNarrowPeak", 11,
          { { "low_cut", 12 }, { "low_freq", 250 }, { "high_boost", 14 }, { "high_cut", 10 },
            { "high_freq", 12000 }, { "bandwidth", 3 }, { "output", 4 } } },
        { "BronzeLowestCornerWidePeak", 11,
          { { "low_boost", 18 }, { "low_freq", 30 }, { "high_boost", 5 }, { "high_freq", 2000 },
            { "bandwidth", 0.3f }, { "output", -12 } } },
        { "PlatinumFullStrip", 12,
          { { "hpf", 80 }, { "low", 6 }, { "mid_freq", 2500 }, { "mid_gain", -9 }, { "mid_q", 2 },
            { "high", 4 }, { "output", -2 } } },
        { "PlatinumHighHpfMix40", 12,
          { { "hpf", 300 }, { "low", -12 }, { "mid_freq", 400 }, { "mid_gain", 12 },
            { "mid_q", 0.5f }, { "high", -8 }, { "output", 3 }, { "mix", 40 } } },
        { "SkyBoostSteepestSlope", 13,
          { { "frequency", 4000 }, { "gain", 12 }, { "slope", 0.25f }, { "output", -6 } } },
        { "SkyCutSlopeOneMix70", 13,
          { { "frequency", 16000 }, { "gain", -15 }, { "slope", 1 }, { "output", 2 },
            { "mix", 70 } } },
        { "SkyLowTurnoverMix25", 13,
          { { "frequency", 2000 }, { "gain", 18 }, { "slope", 0.5f }, { "mix", 25 } } },
        { "BedrockResonantCut", 14,
          { { "low_cut", 60 }, { "fundamental", 120 }, { "boost", 8 }, { "resonance", 3 },
            { "output", -4 } } },
        { "BedrockHighCutMix55", 14,
          { { "low_cut", 150 }, { "fundamental", 300 }, { "boost", -12 }, { "resonance", 0.5f },
            { "mix", 55 } } },
        { "ScalpelHalfScaleNarrow", 15,
          { { "gain1", -6 }, { "gain2", 9 }, { "gain3", -12 }, { "gain4", 4 }, { "gain5", 15 },
            { "gain6", -18 }, { "frequency", 0.5f }, { "q", 4 } } },
        { "ScalpelWideScaleWide", 15,
          { { "gain1", 18 }, { "gain2", -3 }, { "gain3", 6 }, { "gain4", -15 }, { "gain6", 12 },
            { "frequency", 1.5f }, { "q", 0.25f } } },
        { "SliderAlternating", 16,
          { { "gain1", 3 }, { "gain2", -6 }, { "gain3", 9 }, { "gain4", -12 }, { "gain5", 15 },
            { "gain6", -15 }, { "gain7", 12 }, { "gain8", -9 }, { "gain9", 6 }, { "gain10", -3 },
            { "gain11", 10 }, { "gain12", -10 } } },
        { "SliderExtremesAndMaster", 16,
          { { "gain1", 15 }, { "gain3", -15 }, { "gain6", 15 }, { "gain8", 15 },
            { "gain10", -15 }, { "gain12", 15 }, { "master", -9 } } },
        { "ActiveQuadLowThresholdMixedRanges", 17,
          { { "range1", -12 }, { "range2", -6 }, { "range3", 9 }, { "range4", -18 },
            { "threshold", -50 } },
          false, 0.5 },
        { "ActiveQuadMovedBandsMix60", 17,
          { { "range1", 6 }, { "range2", -9 }, { "range3", -3 }, { "range4", 12 },
            { "frequency", 0.7f }, { "q", 2.5f }, { "threshold", -40 }, { "mix", 60 } },
          false, 0.5 },
        { "AxisMid", 18,
          { { "mid_low", 6 }, { "mid_high", -4 }, { "side_low", -9 }, { "side_high", 12 },
            { "low_freq", 300 }, { "high_freq", 3000 }, { "output", -2 } } },
        { "AxisSide", 18,
          { { "mid_low", 6 }, { "mid_high", -4 }, { "side_low", -9 }, { "side_high", 12 },
            { "low_freq", 300 }, { "high_freq", 3000 }, { "output", -2 } },
          true },
        { "AxisMidWideCornersMix50", 18,
          { { "mid_low", -12 }, { "mid_high", 9 }, { "side_low", 15 }, { "side_high", -6 },
            { "low_freq", 60 }, { "high_freq", 12000 }, { "output", 3 }, { "mix", 50 } } },
        { "AxisSideWideCornersMix50", 18,
          { { "mid_low", -12 }, { "mid_high", 9 }, { "side_low", 15 }, { "side_high", -6 },
            { "low_freq", 60 }, { "high_freq", 12000 }, { "output", 3 }, { "mix", 50 } },
          true },
    }),
    caseName<DrawnCurveCase>);

//==================================================================================================
// Where each section sits, measured against what the cookbook designs guarantee whatever their Q
// or slope: a peak gives its full gain at its centre, a shelf half its gain (in dB) at its corner,
// a highpass the gain Q at its corner. A single section is switched on at a time, and 0 dB
// sections are exact identities, so each reading isolates one section. Where a product always
// runs a highpass, the reading is taken relative to the same settings with the gain at 0 dB.

struct AnchorCase
{
    const char* name;
    int id;
    Settings values;
    double hz;
    double expectedDb;
    Settings reference {};    // non-empty: expectedDb is relative to these settings
    bool sideOnly = false;
};

class SectionAnchor : public testing::TestWithParam<AnchorCase>
{
};

TEST_P (SectionAnchor, MeasuredGainIsTheDesignedOne)
{
    const AnchorCase& c = GetParam();
    double measured = toneGainDb (c.id, settings (c.id, c.values), c.hz, rate, c.sideOnly);
    if (! c.reference.empty())
        measured -= toneGainDb (c.id, settings (c.id, c.reference), c.hz, rate, c.sideOnly);

    // These anchors are exact properties of the designs; what is left is float rounding of the
    // signal (about 1e-5 dB) and, for the mixed case, the 20 Hz highpass's phase at 4 kHz.
    EXPECT_NEAR (measured, c.expectedDb, 0.01);
}

INSTANTIATE_TEST_SUITE_P (
    Equalizers, SectionAnchor,
    testing::ValuesIn (std::vector<AnchorCase> {
        // 11: the boost shelf at low_freq, the cut shelf at 1.8 x low_freq, the bell at high_freq,
        // the cut shelf at 1.3 x high_freq, and the output gain.
        { "BronzeLowBoostHalfAtLowFreq", 11, { { "low_boost", 12 }, { "low_freq", 100 } }, 100, 6 },
        { "BronzeLowCutHalfAt1Point8LowFreq", 11, { { "low_cut", 10 }, { "low_freq", 100 } },
          180, -5 },
        { "BronzeHighBoostFullAtHighFreq", 11,
          { { "high_boost", 9 }, { "high_freq", 5000 }, { "bandwidth", 2 } }, 5000, 9 },
        { "BronzeHighCutHalfAt1Point3HighFreq", 11, { { "high_cut", 8 }, { "high_freq", 5000 } },
          6500, -4 },
        { "BronzeOutput", 11, { { "output", -7 } }, 1000, -7 },
        // 12: highpass at hpf, shelves at 110 Hz and 9 kHz, bell at mid_freq.
        { "PlatinumHpfIsQAtItsCorner", 12, { { "hpf", 200 } }, 200, 20.0 * std::log10 (0.707) },
        { "PlatinumLowShelfHalfAt110", 12, { { "low", 10 } }, 110, 5, { { "low", 0 } } },
        { "PlatinumMidFullAtMidFreq", 12,
          { { "mid_freq", 2500 }, { "mid_gain", -9 }, { "mid_q", 2 } }, 2500, -9,
          { { "mid_freq", 2500 }, { "mid_q", 2 } } },
        { "PlatinumHighShelfHalfAt9k", 12, { { "high", 8 } }, 9000, 4, { { "high", 0 } } },
        { "PlatinumMixBlendsInPhase", 12,
          { { "mid_freq", 4000 }, { "mid_gain", 12 }, { "mix", 50 } }, 4000,
          20.0 * std::log10 (0.5 + 0.5 * gainOf (12)), { { "mix", 50 } } },
        // 13: the shelf corner is `frequency`, whatever the slope; output sits inside the mix.
        { "SkyHalfAtItsCornerSlopeQuarter", 13,
          { { "frequency", 4000 }, { "gain", 12 }, { "slope", 0.25f } }, 4000, 6 },
        { "SkyHalfAtItsCornerSlopeOne", 13,
          { { "frequency", 4000 }, { "gain", 12 }, { "slope", 1 } }, 4000, 6 },
        { "SkyOutputInsideTheMix", 13, { { "output", -6 }, { "mix", 50 } }, 1000,
          20.0 * std::log10 (0.5 + 0.5 * gainOf (-6)) },
        // 14: the resonance is the highpass Q at low_cut; the shelf corner is the fundamental.
        { "BedrockResonanceIsTheHpfQ", 14,
          { { "low_cut", 60 }, { "resonance", 3 }, { "boost", 0 } }, 60, 20.0 * std::log10 (3.0) },
        { "BedrockShelfHalfAtTheFundamental", 14, { { "fundamental", 200 }, { "boost", 10 } },
          200, 5, { { "fundamental", 200 }, { "boost", 0 } } },
        // 15 and 16: bells at their centres (times the frequency scale of 15).
        { "ScalpelBand3AtHalfScale", 15, { { "gain3", -12 }, { "frequency", 0.5f } }, 270, -12 },
        { "ScalpelBand6AtOneAndAHalf", 15, { { "gain6", 15 }, { "frequency", 1.5f } }, 18000, 15 },
        { "SliderBand8At3k", 16, { { "gain8", 10 } }, 3000, 10 },
        { "SliderBand1At31WithMaster", 16, { { "gain1", -15 }, { "master", -3 } }, 31, -18 },
        // 18: each shelf acts on its own signal only.
        { "AxisMidLowHalfAtLowFreq", 18, { { "mid_low", 8 }, { "low_freq", 300 } }, 300, 4 },
        { "AxisMidHighHalfAtHighFreq", 18, { { "mid_high", 12 }, { "high_freq", 8000 } }, 8000, 6 },
        { "AxisSideLowHalfAtLowFreq", 18, { { "side_low", 6 }, { "low_freq", 100 } }, 100, 3, {},
          true },
        { "AxisSideHighHalfAtHighFreq", 18, { { "side_high", -10 }, { "high_freq", 3000 } }, 3000,
          -5, {}, true },
        { "AxisSideGainsLeaveTheMid", 18,
          { { "side_low", 15 }, { "side_high", -15 }, { "low_freq", 1000 } }, 1000, 0 },
    }),
    caseName<AnchorCase>);

//==================================================================================================
// What every product 11 to 20 shares with the frame around it.

class FilterProduct : public testing::TestWithParam<int>
{
};

// Hostile values are replaced before the algorithm sees them: NaN and infinities by the default,
// finite values outside the range by the nearest bound. An engine fed the hostile value must
// render, and report, sample for sample what an engine fed the replacement does.
TEST_P (FilterProduct, HostileParametersBehaveAsTheDefaultOrTheBound)
{
    const int id = GetParam();
    const Stereo input = programme();

    for (const auto& c : hostileCases (id))
    {
        DynamicsEngine badEngine (id), goodEngine (id);
        badEngine.prepare (rate);
        goodEngine.prepare (rate);
        ASSERT_TRUE (sameTrace (trace (badEngine, input, c.bad), trace (goodEngine, input, c.good))) << c;
    }
}

// prepare() must drop every memory and every design made at the old rate (the equalizers skip
// their redesign while the parameters hold still; product 20 restarts its LFO at phase 0).
TEST_P (FilterProduct, PrepareStartsFromAFreshState)
{
    const int id = GetParam();
    const Parameters p = catalogDefaults (id);
    DynamicsEngine used (id), fresh (id);
    used.prepare (44100.0);
    render (used, sum (programme (44100.0), sine (60.0, 44100.0, frames (0.15, 44100.0), 0.5)), p);
    used.prepare (rate);
    fresh.prepare (rate);

    EXPECT_TRUE (sameTrace (trace (used, programme(), p), trace (fresh, programme(), p)));
}

INSTANTIATE_TEST_SUITE_P (Products, FilterProduct, testing::Range (11, 21), productName);

// Every product with a mix (11, 15 and 16 have none and are always wet).
class MixedProduct : public testing::TestWithParam<int>
{
};

TEST_P (MixedProduct, MixZeroOutputsTheSanitisedInput)
{
    const int id = GetParam();
    const ProductDescriptor descriptor = makeDynamicsDescriptor (id);
    const auto signal = poisoned (programme());

    // Every other parameter at its default, its minimum and its maximum: output gains and
    // resonances far from neutral must not reach a mix of 0.
    for (int extreme = 0; extreme < 3; ++extreme)
    {
        Parameters p = catalogDefaults (id);
        for (int k = 0; k < descriptor.paramCount && extreme > 0; ++k)
            p[static_cast<std::size_t> (k)] = extreme == 1 ? descriptor.params[k].minimum
                                                           : descriptor.params[k].maximum;
        p[static_cast<std::size_t> (mixIndex (id))] = 0.0f;

        DynamicsEngine engine (id);
        engine.prepare (rate);
        EXPECT_TRUE (matchesDelayed (render (engine, signal.input, p), signal.sanitised))
            << (extreme == 0 ? "defaults" : extreme == 1 ? "minima" : "maxima");
    }
}

INSTANTIATE_TEST_SUITE_P (Products, MixedProduct, testing::Values (12, 13, 14, 17, 18, 19, 20),
                          productName);

// Products 11, 13, 15 and 16 with every gain at 0 dB (and output or master at 0 dB) are exact
// identities, wherever their frequencies and Q sit: a 0 dB bell or shelf has b = a after
// normalisation, so y = x to the bit. 11, 15 and 16 have no mix, so this is their wet path.
struct IdentityCase
{
    const char* name;
    int id;
    Settings values;
};

class FlatEqualizer : public testing::TestWithParam<IdentityCase>
{
};

TEST_P (FlatEqualizer, PassesTheInputUnchanged)
{
    const IdentityCase& c = GetParam();
    const auto signal = poisoned (programme());
    DynamicsEngine engine (c.id);
    engine.prepare (rate);
    EXPECT_TRUE (matchesDelayed (render (engine, signal.input, settings (c.id, c.values)),
                                 signal.sanitised));
}

INSTANTIATE_TEST_SUITE_P (
    Equalizers, FlatEqualizer,
    testing::ValuesIn (std::vector<IdentityCase> {
        { "BronzeDefaults", 11, {} },
        { "BronzeMovedCorners", 11,
          { { "low_freq", 300 }, { "high_freq", 2000 }, { "bandwidth", 3 } } },
        { "SkyDefaults", 13, {} },
        { "SkyLowCornerSteepMix60", 13,
          { { "frequency", 2000 }, { "slope", 0.25f }, { "mix", 60 } } },
        { "ScalpelDefaults", 15, {} },
        { "ScalpelWideScaleNarrow", 15, { { "frequency", 1.5f }, { "q", 10 } } },
        { "SliderDefaults", 16, {} },
    }),
    caseName<IdentityCase>);

// After sound, silence leaves no subnormal or non-finite output, and ends in exact zeros: every
// memory of this engine, the ladder's included, is flushed below 1e-25. The exception is a
// resonance both narrow and low (a +18 dB bell of Q 10 at 30 Hz, a Q 3 highpass at 15 Hz): there
// the two states of a section cross zero at different moments, and each flush of one of them
// (a step below 1e-25) is rung up again by the resonance, so a normal, inaudible residue near
// 1e-22 can hang on. Those cases only have to stay normal and below 1e-20 (-400 dB).
struct SilenceCase
{
    const char* name;
    int id;
    Settings values;
    bool endsInZeros = true;
};

class SilenceAfterSound : public testing::TestWithParam<SilenceCase>
{
};

TEST_P (SilenceAfterSound, StaysNormalAndEndsInExactZeros)
{
    const SilenceCase& c = GetParam();
    constexpr double cd = 44100.0;
    const Parameters p = settings (c.id, c.values);
    DynamicsEngine engine (c.id);
    engine.prepare (cd);
    render (engine,
            sum (noise (frames (0.5, cd), 0.9f, 41u), sine (110.0, cd, frames (0.5, cd), 0.5)), p);

    EXPECT_TRUE (silenceStaysFiniteAndNormal (engine, p, frames (20.0, cd),
                                              c.endsInZeros ? frames (1.0, cd) : 0));

    if (! c.endsInZeros)
    {
        const Stereo tail = render (engine, constant (0.0f, frames (1.0, cd)), p);
        float peak = 0.0f;
        for (std::size_t i = 0; i < tail.frames(); ++i)
            peak = std::max ({ peak, std::abs (tail.left[i]), std::abs (tail.right[i]) });
        EXPECT_LT (peak, 1.0e-20f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Products, SilenceAfterSound,
    testing::ValuesIn (std::vector<SilenceCase> {
        { "BronzeBoosts", 11,
          { { "low_boost", 18 }, { "low_freq", 30 }, { "high_boost", 18 }, { "bandwidth", 3 } } },
        { "PlatinumDefaults", 12, {} },
        { "SkyBoost", 13, { { "gain", 18 }, { "slope", 1 } } },
        { "BedrockDefaults", 14, {} },
        { "BedrockMostResonant", 14, { { "low_cut", 15 }, { "resonance", 3 }, { "boost", 18 } },
          false },
        { "ScalpelBoosts", 15, { { "gain1", 18 }, { "gain3", 18 }, { "gain6", 18 } } },
        { "ScalpelNarrowestLowestBoosts", 15,
          { { "gain1", 18 }, { "gain3", 18 }, { "gain6", 18 }, { "frequency", 0.5f },
            { "q", 10 } },
          false },
        { "SliderBoosts", 16, { { "gain1", 15 }, { "gain12", 15 }, { "master", 12 } } },
        { "ActiveQuadBoosting", 17,
          { { "range1", 18 }, { "range2", 18 }, { "range3", 18 }, { "range4", 18 }, { "q", 5 },
            { "threshold", -60 } } },
        { "AxisBoosts", 18, { { "mid_low", 18 }, { "side_high", 18 }, { "low_freq", 40 } } },
        { "PeakRungsDefaults", 19, {} },
        { "PeakRungsFullResonanceAndDrive", 19,
          { { "resonance", 1 }, { "drive", 30 }, { "cutoff", 200 } } },
        { "VowelDriftDefaults", 20, {} },
        { "VowelDriftNarrowest", 20, { { "resonance", 15 }, { "rate", 8 }, { "depth", 2 } } },
    }),
    caseName<SilenceCase>);

//==================================================================================================
// Platinum Strip (12), Scalpel Hex (15), Slider Dozen (16)

// With every gain at 0 dB the strip is still its 20 Hz, Q 0.707 highpass: the analog prototype's
// magnitude, which the prewarped design matches to far better than 1e-4 dB this low at 48 kHz.
TEST (PlatinumStrip, FlatIsATwentyHertzHighpass)
{
    const Parameters p = catalogDefaults (12);

    for (double hz : { 5.0, 10.0, 20.0, 40.0, 1000.0 })
    {
        const double w = hz / 20.0;
        const double expected = decibels (w * w / std::hypot (1.0 - w * w, w / 0.707));
        EXPECT_NEAR (toneGainDb (12, p, hz), expected, 0.01) << hz << " Hz";
    }
}

// At 32 kHz the top band asked for 12 kHz x 1.5 = 18 kHz is built at the section's limit of
// 0.45 x 32000 = 14400 Hz: its full gain shows there, and less on either side.
TEST (ScalpelHex, TopBandBeyondTheLimitIsBuiltAt14400AtA32kRate)
{
    constexpr double rate32k = 32000.0;
    const Parameters p = settings (15, { { "gain6", 12 }, { "frequency", 1.5f }, { "q", 4 } });
    const double atLimit = toneGainDb (15, p, 14400.0, rate32k);

    EXPECT_NEAR (atLimit, 12.0, 0.01);
    EXPECT_LT (toneGainDb (15, p, 14000.0, rate32k), atLimit - 0.05);
    EXPECT_LT (toneGainDb (15, p, 14800.0, rate32k), atLimit - 0.05);
}

// The bands narrow as their gain grows: Q = 1.1 + 0.09 |gain|. A bell of quality Q reaches half
// its dB gain where |1 - W^2| = W / Q, W being the frequency relative to the centre on the tan
// scale of the bilinear design, so measuring there pins the Q down.
struct SliderQCase
{
    const char* name;
    float gainDb;
    double q;
};

class SliderDozenQ : public testing::TestWithParam<SliderQCase>
{
};

TEST_P (SliderDozenQ, HalfGainPointsSitWhereTheQPutsThem)
{
    const SliderQCase& c = GetParam();
    constexpr double centre = 1000.0;   // band 6
    const Parameters p = settings (16, { { "gain6", c.gainDb } });
    const double t0 = std::tan (pi * centre / rate);
    const double root = std::sqrt (1.0 / (c.q * c.q) + 4.0);

    EXPECT_NEAR (toneGainDb (16, p, centre), c.gainDb, 0.01) << "centre";

    for (double w : { (root - 1.0 / c.q) / 2.0, (root + 1.0 / c.q) / 2.0 })
    {
        const double hz = rate / pi * std::atan (w * t0);
        EXPECT_NEAR (toneGainDb (16, p, hz), 0.5 * c.gainDb, 0.01) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Bands, SliderDozenQ,
                          testing::ValuesIn (std::vector<SliderQCase> {
                              { "Plus15UsesQ2Point45", 15.0f, 2.45 },
                              { "Minus15UsesQ2Point45", -15.0f, 2.45 },
                              { "Plus6UsesQ1Point64", 6.0f, 1.64 },
                              { "Minus2UsesQ1Point28", -2.0f, 1.28 },
                          }),
                          caseName<SliderQCase>);

//==================================================================================================
// Active Quad (17): each bell follows its own band's level. A 600 Hz tone sits at the centre of
// band 2, where its detector passes it unchanged; with Q 5 the other detectors hear it more than
// 27 dB down, below every threshold used here, so only band 2 moves.

// Level in dB that a 5 ms / 100 ms peak follower reaches after `count` frames of |a sin|, from 0.
// It settles below the peak: the attack acts only near the crests and the release sags between.
double followedSineDb (double amplitude, double hz, int count)
{
    const double attack = -std::expm1 (-1.0 / (rate * 0.005));
    const double release = -std::expm1 (-1.0 / (rate * 0.1));
    double e = 0.0;

    for (int n = 0; n < count; ++n)
    {
        const double x = std::abs (amplitude * std::sin (2.0 * pi * hz * n / rate));
        e += (x > e ? attack : release) * (x - e);
    }

    return decibels (e);
}

struct DynamicBandCase
{
    const char* name;
    double toneDb;
    float range;       // all four ranges
    float threshold;
};

class ActiveQuadBand : public testing::TestWithParam<DynamicBandCase>
{
};

TEST_P (ActiveQuadBand, GainFollowsTheLevelAboveThresholdAndIsMetered)
{
    const DynamicBandCase& c = GetParam();
    const Parameters p = settings (dynamicEqId, { { "range1", c.range }, { "range2", c.range },
                                                  { "range3", c.range }, { "range4", c.range },
                                                  { "q", 5 }, { "threshold", c.threshold } });
    DynamicsEngine engine (dynamicEqId);
    engine.prepare (rate);
    const ChannelGains gains = toneGains (engine, p, 600.0, gainOf (c.toneDb), rate);

    // The full range 18 dB above the threshold, none below it, in proportion between.
    const double levelDb = followedSineDb (gainOf (c.toneDb), 600.0, frames (1.0) + frames (0.2));
    const double amount = std::clamp ((levelDb - c.threshold) / 18.0, 0.0, 1.0);
    const double expectedDb = amount * c.range;

    // 0.001 dB: the engine's follower runs in single precision on the band-passed tone (about
    // 3e-5 dB apart from this double-precision model).
    EXPECT_NEAR (engine.bandMeter (1), expectedDb, 0.001);
    EXPECT_EQ (engine.gainReduction(), std::max (0.0f, -engine.bandMeter (1)));
    for (int band : { 0, 2, 3 })
        EXPECT_EQ (engine.bandMeter (band), 0.0f) << "band " << band + 1;
    // The bell at the tone's frequency applies the metered gain; within each period the gain
    // ripples with the follower, which moves the tone's level by under 0.001 dB.
    EXPECT_NEAR (decibels (gains.left), expectedDb, 0.005);

    // Back to 0 once the band has been quiet for a while.
    render (engine, constant (0.0f, frames (1.0)), p);
    for (int band = 0; band < 4; ++band)
        EXPECT_EQ (engine.bandMeter (band), 0.0f) << "band " << band + 1 << " after the tone";
    EXPECT_EQ (engine.gainReduction(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Levels, ActiveQuadBand,
    testing::ValuesIn (std::vector<DynamicBandCase> {
        { "BelowThresholdNoGain", -30.0, -12.0f, -24.0f },
        { "HalfwayCutsAboutHalfTheRange", -15.0, -12.0f, -24.0f },
        { "LoudCutsTheWholeRange", -3.0, -12.0f, -24.0f },
        { "LowThresholdQuarterWay", -55.5, -18.0f, -60.0f },
        { "HalfwayBoostsAboutHalfTheRange", -15.0, 10.0f, -24.0f },
        { "LoudBoostsTheWholeRange", -3.0, 18.0f, -24.0f },
    }),
    caseName<DynamicBandCase>);

TEST (ActiveQuad, QuietInputIsLeftExactlyAloneAndReadsZero)
{
    // -60 dBFS noise is far below the default -24 dB threshold: every amount is 0, every bell a
    // 0 dB identity.
    const Parameters p = catalogDefaults (dynamicEqId);
    const Stereo input = noise (frames (0.5), 0.001f, 51u);
    DynamicsEngine engine (dynamicEqId);
    engine.prepare (rate);
    std::vector<float> reductions;

    EXPECT_TRUE (matchesDelayed (render (engine, input, p, &reductions), input));
    EXPECT_EQ (*std::max_element (reductions.begin(), reductions.end()), 0.0f);
    for (int band = 0; band < 4; ++band)
        EXPECT_EQ (engine.bandMeter (band), 0.0f) << "band " << band + 1;
}

//==================================================================================================
// Axis Balance (18)

struct MidSideCase
{
    const char* name;
    float rightSign;   // R = rightSign x L
};

class AxisBalanceMatrix : public testing::TestWithParam<MidSideCase>
{
};

// A mono signal has no side, so whatever the side shelves do, L and R leave identical; a
// side-only signal has no mid and leaves as an exact mirror. Both are exact in float: the absent
// component is 0.0 and its filters keep it so.
TEST_P (AxisBalanceMatrix, KeepsAMonoOrSideOnlySignalSo)
{
    const MidSideCase& c = GetParam();
    const Parameters p = settings (midSideId,
                                   { { "mid_low", -7 }, { "mid_high", 5 }, { "side_low", 15 },
                                     { "side_high", -12 }, { "low_freq", 250 },
                                     { "high_freq", 4000 }, { "output", 2 }, { "mix", 80 } });
    Stereo input = noise (frames (0.2), 0.5f, 61u);
    for (std::size_t i = 0; i < input.frames(); ++i)
        input.right[i] = c.rightSign * input.left[i];

    DynamicsEngine engine (midSideId);
    engine.prepare (rate);
    const Stereo out = render (engine, input, p);

    for (std::size_t i = 0; i < out.frames(); ++i)
        ASSERT_EQ (out.right[i], c.rightSign * out.left[i]) << "frame " << i;
    EXPECT_GT (std::abs (decibels (out.left[1000] / input.left[1000])), 0.01)
        << "the shelves should be heard";
}

INSTANTIATE_TEST_SUITE_P (Signals, AxisBalanceMatrix,
                          testing::ValuesIn (std::vector<MidSideCase> { { "Mono", 1.0f },
                                                                        { "SideOnly", -1.0f } }),
                          caseName<MidSideCase>);

// With all four gains at 0 dB the shelves are identities and only the matrix is left: encoding
// and decoding with the single-precision 1/sqrt(2) round six times and square the constant to
// 0.5 (1 - 3e-8), so each channel comes back within 4 float epsilons of |L| + |R|.
TEST (AxisBalance, FlatReturnsLeftAndRightToFloatRounding)
{
    const Stereo input = noise (frames (0.2), 0.9f, 71u);

    for (float mix : { 100.0f, 35.0f })
    {
        const Parameters p = settings (midSideId, { { "low_freq", 500 }, { "high_freq", 2000 },
                                                    { "mix", mix } });
        DynamicsEngine engine (midSideId);
        engine.prepare (rate);
        const Stereo out = render (engine, input, p);

        for (std::size_t i = 0; i < out.frames(); ++i)
        {
            const float bound = 4.0f * std::numeric_limits<float>::epsilon()
                                * (std::abs (input.left[i]) + std::abs (input.right[i]));
            ASSERT_NEAR (out.left[i], input.left[i], bound) << "frame " << i << ", mix " << mix;
            ASSERT_NEAR (out.right[i], input.right[i], bound) << "frame " << i << ", mix " << mix;
        }
    }
}

//==================================================================================================
// Peak Rungs (19)

Parameters linearLadder (float cutoffHz, float resonance)
{
    return settings (ladderId, { { "cutoff", cutoffHz }, { "resonance", resonance },
                                 { "drive", 0 }, { "tracking", 0 } });
}

// Resonance 0 and drive 0 on a -40 dBFS signal (where tanh is linear to 3e-5) is four identical
// one-poles at the cutoff. Up to four times the cutoff, at 500 Hz and 48 kHz, the analog
// magnitude |1 / (1 + j f / fc)|^4 holds within 0.2 dB: the trapezoidal design meets it at the
// cutoff, while its frequency warping, the half-sample interpolation and the decimation smoother
// at the doubled rate take about 0.15 dB more at 2 kHz.
TEST (PeakRungs, QuietAndUndrivenIsAFourPoleLowpassAtTheCutoff)
{
    constexpr double cutoff = 500.0;
    const Parameters p = linearLadder (static_cast<float> (cutoff), 0.0f);
    std::vector<double> measured;

    for (double hz : { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0 })
    {
        DynamicsEngine engine (ladderId);
        engine.prepare (rate);
        measured.push_back (decibels (toneGains (engine, p, hz, 0.01, rate).left));
        const double analog = -80.0 * std::log10 (std::hypot (1.0, hz / cutoff));
        if (hz <= 2000.0)
        {
            EXPECT_NEAR (measured.back(), analog, 0.2) << hz << " Hz";
        }
    }

    // Well above the cutoff each octave costs close to 24 dB (23.3 in the analog prototype
    // between 4 and 8 times the cutoff, a little more with the losses above).
    EXPECT_NEAR (measured[4] - measured[5], 24.0, 0.5);
}

// Pairs of settings that must sound the same, sample for sample.
struct LadderPairCase
{
    const char* name;
    double sampleRate;
    Settings a;
    Settings b;
    bool loudRight = false;   // hold the envelope above 1 with a loud right channel
};

class PeakRungsPair : public testing::TestWithParam<LadderPairCase>
{
};

// With loudRight the right channel is a constant 3.0, which lifts the envelope (the peak of both
// channels) above 1 within ~20 ms and keeps it there; the left stays silent for 0.1 s, so its
// ladder starts to move only once the cutoff has settled, and only the left channel is compared.
TEST_P (PeakRungsPair, SoundTheSame)
{
    const LadderPairCase& c = GetParam();
    Stereo input = programme (c.sampleRate);

    if (c.loudRight)
    {
        input = constant (0.0f, frames (0.1, c.sampleRate)).then (input);
        std::fill (input.right.begin(), input.right.end(), 3.0f);
    }

    DynamicsEngine a (ladderId), b (ladderId);
    a.prepare (c.sampleRate);
    b.prepare (c.sampleRate);
    Stereo outA = render (a, input, settings (ladderId, c.a));
    Stereo outB = render (b, input, settings (ladderId, c.b));

    if (c.loudRight)
        outA.right = outB.right;
    EXPECT_TRUE (matchesDelayed (outA, outB));
}

INSTANTIATE_TEST_SUITE_P (
    Pairs, PeakRungsPair,
    testing::ValuesIn (std::vector<LadderPairCase> {
        // The cutoff is limited to 0.4 x the rate.
        { "Cutoff20kAt44100RunsAt17640", 44100.0, { { "cutoff", 20000 } },
          { { "cutoff", 17640 } } },
        { "Cutoff20kAt48kRunsAt19200", 48000.0, { { "cutoff", 20000 } }, { { "cutoff", 19200 } } },
        // Tracking 0 ignores the envelope, whatever its times.
        { "TrackingZeroIgnoresTheEnvelope", 48000.0,
          { { "tracking", 0 }, { "response", 1 }, { "cutoff", 800 } },
          { { "tracking", 0 }, { "response", 500 }, { "cutoff", 800 } } },
        // An envelope above 1 counts as 1: +4 octaves from 500 Hz is 8 kHz.
        { "EnvelopeAboveOneOpensFourOctaves", 48000.0,
          { { "tracking", 4 }, { "cutoff", 500 } }, { { "tracking", 0 }, { "cutoff", 8000 } },
          true },
        { "EnvelopeAboveOneClosesFourOctaves", 48000.0,
          { { "tracking", -4 }, { "cutoff", 8000 } }, { { "tracking", 0 }, { "cutoff", 500 } },
          true },
        // Below 20 Hz the cutoff is raised to 20 Hz.
        { "ClosingBelow20HzStopsAt20", 48000.0, { { "tracking", -4 }, { "cutoff", 20 } },
          { { "tracking", 0 }, { "cutoff", 20 } }, true },
    }),
    caseName<LadderPairCase>);

// Full resonance (feedback k = 3.95, just short of the ladder's limit of 4) makes an impulse ring
// as the analog ladder's poles s = wc (r - 1 +- j r), r = k^(1/4) / sqrt 2, say: at r fc (about
// 0.997 fc), dying away with the time constant 1 / ((1 - r) wc), near 51 ms at 1 kHz. It never
// sustains itself.
TEST (PeakRungs, FullResonanceRingsAtTheCutoffAndDiesAway)
{
    constexpr double cutoff = 1000.0;
    const double root = std::pow (3.95, 0.25) / std::sqrt (2.0);
    const double expectedHz = cutoff * root;
    const double expectedTau = 1.0 / (2.0 * pi * cutoff * (1.0 - root));

    const Parameters p = linearLadder (static_cast<float> (cutoff), 1.0f);
    Stereo input = constant (0.0f, frames (2.0));
    input.left[0] = input.right[0] = 0.01f;
    DynamicsEngine engine (ladderId);
    engine.prepare (rate);
    const std::vector<float> ring = render (engine, input, p).left;

    // Ringing frequency from the zero crossings (linearly interpolated) between 20 and 300 ms.
    std::vector<double> crossings;
    for (std::size_t n = static_cast<std::size_t> (frames (0.02));
         n < static_cast<std::size_t> (frames (0.3)); ++n)
        if ((ring[n] < 0.0f) != (ring[n + 1] < 0.0f))
            crossings.push_back (static_cast<double> (n) + ring[n] / (ring[n] - ring[n + 1]));

    ASSERT_GT (crossings.size(), 100u);
    const double measuredHz = 0.5 * static_cast<double> (crossings.size() - 1) * rate
                              / (crossings.back() - crossings.front());
    // 0.1 %: the design is prewarped at the cutoff, so a pole 0.3 % below it barely warps.
    EXPECT_NEAR (measuredHz, expectedHz, 0.001 * expectedHz);

    // Decay between the peaks of 50-100 ms and of 150-200 ms.
    const auto peak = [&ring] (double from, double to)
    {
        float m = 0.0f;
        for (int n = frames (from); n < frames (to); ++n)
            m = std::max (m, std::abs (ring[static_cast<std::size_t> (n)]));
        return static_cast<double> (m);
    };
    const double tau = 0.1 / std::log (peak (0.05, 0.1) / peak (0.15, 0.2));
    // 2 %: peak picking on a 48-sample period and the bilinear mapping of the damping.
    EXPECT_NEAR (tau, expectedTau, 0.02 * expectedTau);
    EXPECT_LT (peak (1.8, 2.0), 1.0e-6 * peak (0.05, 0.1)) << "it should not sustain itself";
}

//==================================================================================================
// Vowel Drift (20): with depth 0 the resonators hold still, so the product is a fixed linear
// filter whose frequency response is the transform of its impulse response. That response must be
// the three cookbook band-passes (Q 15 here) at the formant centres, weighted 1.0, 0.7 and 0.4:
// with Q 15 a centre 0.1 % off changes the response near it by about 3 %.

struct FormantCase
{
    const char* name;
    float vowel;
    float morph;
    float shift;
    double formantsHz[3];
};

class VowelDriftFormants : public testing::TestWithParam<FormantCase>
{
};

// H(hz) of an impulse response, by direct transform.
std::complex<double> transformAt (const std::vector<float>& h, double hz)
{
    const std::complex<double> step = std::polar (1.0, -2.0 * pi * hz / rate);
    std::complex<double> rotation = 1.0, total = 0.0;
    for (float v : h)
    {
        total += static_cast<double> (v) * rotation;
        rotation *= step;
    }
    return total;
}

// The cookbook band-pass with 0 dB peak: alpha (1 - z^-2) / ((1 + alpha) - 2 cos w0 z^-1
// + (1 - alpha) z^-2), alpha = sin w0 / (2 Q).
std::complex<double> bandPassAt (double centreHz, double q, double hz)
{
    const double w0 = 2.0 * pi * centreHz / rate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / rate);
    return alpha * (1.0 - z1 * z1)
           / ((1.0 + alpha) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha) * z1 * z1);
}

TEST_P (VowelDriftFormants, ResponseIsTheWeightedResonatorsAtTheFormants)
{
    const FormantCase& c = GetParam();
    const Parameters p = settings (vowelsId, { { "vowel", c.vowel }, { "morph", c.morph },
                                               { "depth", 0 }, { "shift", c.shift },
                                               { "resonance", 15 } });
    // One second holds the ringing of the slowest resonator (250 Hz, Q 15: 19 ms time constant)
    // down to nothing.
    Stereo input = constant (0.0f, frames (1.0));
    input.left[0] = input.right[0] = 1.0f;
    DynamicsEngine engine (vowelsId);
    engine.prepare (rate);
    const std::vector<float> h = render (engine, input, p).left;

    std::vector<double> frequencies (std::begin (c.formantsHz), std::end (c.formantsHz));
    for (int i = 0; i < 48; ++i)
        frequencies.push_back (100.0 * std::pow (100.0, i / 47.0));

    const double weights[3] = { 1.0, 0.7, 0.4 };

    for (double hz : frequencies)
    {
        std::complex<double> expected = 0.0;
        for (int k = 0; k < 3; ++k)
            expected += weights[k] * bandPassAt (c.formantsHz[k], 15.0, hz);

        // 1e-4: float rounding of each output sample leaves errors near 1e-6 in the transform.
        EXPECT_LT (std::abs (transformAt (h, hz) - expected), 1.0e-4)
            << hz << " Hz: expected |H| " << std::abs (expected) << ", measured "
            << std::abs (transformAt (h, hz));
    }
}

INSTANTIATE_TEST_SUITE_P (
    Vowels, VowelDriftFormants,
    testing::ValuesIn (std::vector<FormantCase> {
        // Halfway between vowels 2 and 3 the morph is geometric.
        { "Vowel2Point5IsTheGeometricMean", 2.5f, 0.0f, 0.0f,
          { std::sqrt (300.0 * 500.0), std::sqrt (2200.0 * 800.0), std::sqrt (3000.0 * 2600.0) } },
        { "MorphAddsToTheVowel", 1.0f, 0.5f, 0.0f,
          { std::sqrt (400.0 * 300.0), std::sqrt (1700.0 * 2200.0), std::sqrt (2600.0 * 3000.0) } },
        { "QuarterWayLeansOnTheLowerVowel", 0.25f, 0.0f, 0.0f,
          { std::pow (800.0, 0.75) * std::pow (400.0, 0.25),
            std::pow (1150.0, 0.75) * std::pow (1700.0, 0.25),
            std::pow (2900.0, 0.75) * std::pow (2600.0, 0.25) } },
        // Positions beyond either end hold the end vowel.
        { "Vowel4MorphedUpStaysOnVowel4", 4.0f, 1.0f, 0.0f, { 350.0, 650.0, 2400.0 } },
        { "Vowel0MorphedDownStaysOnVowel0", 0.0f, -1.0f, 0.0f, { 800.0, 1150.0, 2900.0 } },
        // The shift scales every centre by 2^(st / 12).
        { "ShiftUpAnOctaveDoubles", 1.0f, 0.0f, 12.0f, { 800.0, 3400.0, 5200.0 } },
        { "ShiftDownAnOctaveHalves", 3.0f, 0.0f, -12.0f, { 250.0, 400.0, 1300.0 } },
    }),
    caseName<FormantCase>);

} // namespace
} // namespace vornsuite
