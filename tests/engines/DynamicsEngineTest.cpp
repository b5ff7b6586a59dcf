#include "engines/dynamics/BiquadSection.h"
#include "engines/dynamics/DynamicsEngine.h"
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

constexpr double rate = 44100.0;
constexpr float epsilon = std::numeric_limits<float>::epsilon();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

constexpr int feedbackId = 2;     // Cobalt Grip
constexpr int busId = 3;          // Desk Glue
constexpr int shaperId = 6;       // Edge Carver
constexpr int gateId = 7;         // Exact Door
constexpr int deEsserId = 8;      // Satin Hush
constexpr int limiterId = 9;      // Ceiling Keeper
constexpr int threeBandId = 10;   // Three-Way Squeeze

int frames (double seconds, double sampleRate = rate)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}

// A busy stretch of programme: a loud noise burst, a tone with a little noise that crosses every
// default threshold, and a quiet tail, so gains, followers and gates all move.
Stereo programme()
{
    const int part = frames (0.06);
    Stereo s = noise (part, 0.9f, 7u);
    s.then (sum (sine (1000.0, rate, part, 0.4), noise (part, 0.05f, 8u)));
    s.then (noise (part, 0.003f, 9u));
    return s;
}

// Soft-knee law written out from its definition, in double precision.
double kneeLaw (double overDb, double slope, double kneeDb)
{
    if (kneeDb <= 0.0)
        return slope * std::max (overDb, 0.0);
    if (overDb <= -0.5 * kneeDb)
        return 0.0;
    if (overDb >= 0.5 * kneeDb)
        return slope * overDb;
    return slope * (overDb + 0.5 * kneeDb) * (overDb + 0.5 * kneeDb) / (2.0 * kneeDb);
}

// The level in dB that a steady signal of levelDb really has once its amplitude is a float.
double floatLevelDb (double levelDb)
{
    return decibels (static_cast<float> (gainOf (levelDb)));
}

//==================================================================================================
// What every product 2 to 10 shares: the frame around the algorithm.

class DynamicsProduct : public testing::TestWithParam<int>
{
};

TEST_P (DynamicsProduct, MixZeroOutputsTheSanitisedInput)
{
    const int id = GetParam();
    const ProductDescriptor descriptor = makeDynamicsDescriptor (id);
    const auto signal = poisoned (programme());
    // The limiter alone delays, and even its dry path is held at the ceiling: at 0 dB the
    // programme stays below it, so its dry signal comes out as it went in, 10 ms later.
    const std::size_t delay = id == limiterId ? 441 : 0;

    // Every other parameter at its default, its minimum and its maximum: output, make-up and
    // input gains far from 0 dB must not reach a mix of 0.
    const char* extremes[] = { "defaults", "minima", "maxima" };

    for (int extreme = 0; extreme < 3; ++extreme)
    {
        Parameters p = catalogDefaults (id);
        for (int k = 0; k < descriptor.paramCount; ++k)
            if (extreme > 0)
                p[static_cast<std::size_t> (k)] = extreme == 1 ? descriptor.params[k].minimum
                                                               : descriptor.params[k].maximum;

        p[static_cast<std::size_t> (mixIndex (id))] = 0.0f;
        if (id == limiterId)
            p[static_cast<std::size_t> (parameterIndex (id, "ceiling"))] = 0.0f;

        DynamicsEngine engine (id);
        engine.prepare (rate);
        EXPECT_TRUE (matchesDelayed (render (engine, signal.input, p), signal.sanitised, delay))
            << extremes[extreme];
    }
}

TEST_P (DynamicsProduct, NonFiniteInputIsProcessedAsZero)
{
    const int id = GetParam();
    const auto signal = poisoned (programme());
    const Parameters p = catalogDefaults (id);
    DynamicsEngine poisoned (id), clean (id);
    poisoned.prepare (rate);
    clean.prepare (rate);
    std::vector<float> poisonedReductions, cleanReductions;

    // A NaN on the left with a valid right must give both channels exactly as if the left had
    // been 0: in the wet path, in the dry part of the mix and in the detector.
    EXPECT_TRUE (matchesDelayed (render (poisoned, signal.input, p, &poisonedReductions),
                                 render (clean, signal.sanitised, p, &cleanReductions)));
    EXPECT_EQ (poisonedReductions, cleanReductions);
}

// Hostile values are replaced before the algorithm sees them: NaN and infinities by the default,
// finite values outside the range by the nearest bound. So an engine fed the hostile value must
// render sample for sample what an engine fed the replacement renders.
TEST_P (DynamicsProduct, HostileParametersBehaveAsTheDefaultOrTheBound)
{
    const int id = GetParam();
    const Stereo input = programme();

    for (const auto& c : hostileCases (id))
    {
        DynamicsEngine badEngine (id), goodEngine (id);
        badEngine.prepare (rate);
        goodEngine.prepare (rate);
        std::vector<float> badReductions, goodReductions;

        ASSERT_TRUE (matchesDelayed (render (badEngine, input, c.bad, &badReductions),
                                     render (goodEngine, input, c.good, &goodReductions)))
            << c;
        ASSERT_EQ (badReductions, goodReductions) << c;
    }
}

TEST_P (DynamicsProduct, NullParametersAreTheDefaultsAndSlotsPastTheProductAreIgnored)
{
    const int id = GetParam();
    const ProductDescriptor descriptor = makeDynamicsDescriptor (id);
    Parameters defaultsWithJunk = catalogDefaults (id);
    for (auto k = static_cast<std::size_t> (descriptor.paramCount); k < defaultsWithJunk.size(); ++k)
        defaultsWithJunk[k] = k % 2 == 0 ? notANumber : 1.0e30f;

    DynamicsEngine fromNull (id), fromArray (id);
    fromNull.prepare (rate);
    fromArray.prepare (rate);
    std::vector<float> nullReductions, arrayReductions;

    EXPECT_TRUE (matchesDelayed (render (fromNull, programme(), nullptr, &nullReductions),
                                 render (fromArray, programme(), defaultsWithJunk, &arrayReductions)));
    EXPECT_EQ (nullReductions, arrayReductions);
}

// Parameters arrive smoothed, one frame at a time, so a new value must act on the very frame it
// comes with: switching the mix to 0 halfway must give the dry input from that frame on.
TEST_P (DynamicsProduct, AChangedParameterActsOnItsFrame)
{
    const int id = GetParam();
    Parameters before = catalogDefaults (id);
    if (id == limiterId)
        before[static_cast<std::size_t> (parameterIndex (id, "ceiling"))] = 0.0f;
    // A gain on the wet path keeps it audibly apart from the dry signal on every frame.
    for (const char* gain : { "output", "makeup" })
        if (parameterIndex (id, gain) >= 0)
            before[static_cast<std::size_t> (parameterIndex (id, gain))] = 6.0f;
    Parameters after = before;
    after[static_cast<std::size_t> (mixIndex (id))] = 0.0f;

    const Stereo input = programme();
    const std::size_t change = input.frames() / 2, delay = id == limiterId ? 441 : 0;
    Stereo output = input;
    DynamicsEngine engine (id);
    engine.prepare (rate);
    for (std::size_t i = 0; i < input.frames(); ++i)
        engine.process (output.left[i], output.right[i], (i < change ? before : after).data());

    bool processedBefore = false;
    for (std::size_t i = delay; i < change; ++i)
        processedBefore = processedBefore || output.left[i] != input.left[i - delay];
    EXPECT_TRUE (processedBefore) << "the first half should not be dry yet";

    for (std::size_t i = change; i < input.frames(); ++i)
    {
        ASSERT_EQ (output.left[i], input.left[i - delay]) << "frame " << i;
        ASSERT_EQ (output.right[i], input.right[i - delay]) << "frame " << i;
    }
}

// prepare() must clear every signal memory and every cache that depends on the rate: an engine
// that played at another rate first must then sound exactly like a fresh one.
TEST_P (DynamicsProduct, PrepareStartsFromAFreshState)
{
    const int id = GetParam();
    const Parameters p = catalogDefaults (id);
    DynamicsEngine used (id), fresh (id);
    used.prepare (48000.0);
    render (used, sum (programme(), sine (60.0, 48000.0, frames (0.18), 0.5)), p);
    used.prepare (rate);
    fresh.prepare (rate);
    std::vector<float> usedReductions, freshReductions;

    // Start quietly, below every default threshold, where a gate or follower left open by the
    // loud ending above would still show.
    Stereo next = noise (frames (0.05), 0.002f, 11u);
    next.then (programme());
    EXPECT_TRUE (matchesDelayed (render (used, next, p, &usedReductions),
                                 render (fresh, next, p, &freshReductions)));
    EXPECT_EQ (usedReductions, freshReductions);
}

// After sound, silence must leave no subnormal or non-finite output behind, and every memory here
// decays to exactly 0 in the end (followers and filters flush below 1e-25; the limiter's ring
// empties), so the tail is made of exact zeros.
TEST_P (DynamicsProduct, SilenceAfterSoundStaysNormalAndEndsInExactZeros)
{
    const int id = GetParam();
    const Parameters p = catalogDefaults (id);
    DynamicsEngine engine (id);
    engine.prepare (rate);
    render (engine, sum (noise (frames (0.5), 0.9f, 21u), sine (110.0, rate, frames (0.5), 0.5)), p);

    EXPECT_TRUE (silenceStaysFiniteAndNormal (engine, p, frames (25.0), frames (1.0)));
}

INSTANTIATE_TEST_SUITE_P (Products, DynamicsProduct, testing::Range (2, 11), productName);

//==================================================================================================
// Frame edges outside the product algorithms

TEST (DynamicsFrame, IdsOutsideTheFamilyPassTheSanitisedInputThrough)
{
    const auto signal = poisoned (programme());
    Parameters junk {};
    junk.fill (-1.0e30f);
    const float* const junkData = junk.data();

    for (int id : { -4, 0, 1, 21, 63 })
    {
        SCOPED_TRACE (id);
        DynamicsEngine engine (id);
        engine.prepare (48000.0);
        EXPECT_EQ (engine.latencySamples(), 0);

        for (const float* parameters : { static_cast<const float*> (nullptr), junkData })
        {
            std::vector<float> reductions;
            EXPECT_TRUE (matchesDelayed (render (engine, signal.input, parameters, &reductions),
                                         signal.sanitised));
            EXPECT_EQ (*std::max_element (reductions.begin(), reductions.end()), 0.0f);
            EXPECT_EQ (*std::min_element (reductions.begin(), reductions.end()), 0.0f);
        }
    }
}

struct PrepareCase
{
    const char* name;
    double requested;
    double expectedRate;
    int limiterLatency;   // ceil(10 ms) at the rate the engine runs at
};

class DynamicsPrepare : public testing::TestWithParam<PrepareCase>
{
};

TEST_P (DynamicsPrepare, UnusableRatesRunAt44100AndOnlyTheLimiterHasLatency)
{
    const PrepareCase& c = GetParam();

    for (int id = 2; id <= 10; ++id)
    {
        DynamicsEngine engine (id);
        engine.prepare (c.requested);
        EXPECT_EQ (engine.currentSampleRate(), c.expectedRate) << id;
        EXPECT_EQ (engine.latencySamples(), id == limiterId ? c.limiterLatency : 0) << id;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Rates, DynamicsPrepare,
    testing::ValuesIn (std::vector<PrepareCase> {
        { "Zero", 0.0, 44100.0, 441 },
        { "NaN", std::nan (""), 44100.0, 441 },
        { "PlusInfinity", std::numeric_limits<double>::infinity(), 44100.0, 441 },
        { "MinusInfinity", -std::numeric_limits<double>::infinity(), 44100.0, 441 },
        { "Negative", -48000.0, 44100.0, 441 },
        { "JustBelowTheFloor", 7999.0, 44100.0, 441 },
        { "TheFloor", 8000.0, 8000.0, 80 },
        { "Half22050RoundsUp", 22050.0, 22050.0, 221 },   // 220.5 frames
        { "Quarter11025RoundsUp", 11025.0, 11025.0, 111 },   // 110.25 frames
        { "Cd", 44100.0, 44100.0, 441 },
        { "Video", 48000.0, 48000.0, 480 },
        { "Double", 96000.0, 96000.0, 960 },
    }),
    caseName<PrepareCase>);

TEST (DynamicsFrame, BeforePrepareTheEngineRunsAt44100WithoutLatency)
{
    DynamicsEngine engine (limiterId);
    EXPECT_EQ (engine.currentSampleRate(), 44100.0);
    EXPECT_EQ (engine.latencySamples(), 0);
}

TEST (DynamicsFrame, BandMetersClampTheBandAndReadZeroOutsideTheDynamicEqualiser)
{
    DynamicsEngine engine (busId);
    engine.prepare (rate);
    render (engine, programme(), catalogDefaults (busId));

    for (int band : { -3, 0, 3, 9 })
        EXPECT_EQ (engine.bandMeter (band), 0.0f) << band;
}

//==================================================================================================
// Building blocks: the gain law and the follower coefficient

struct KneeCase
{
    const char* name;
    float overDb, slope, kneeDb;
    float expectedDb;   // worked out by hand from the law
};

class SoftKnee : public testing::TestWithParam<KneeCase>
{
};

TEST_P (SoftKnee, FollowsTheLawInEachRegion)
{
    const KneeCase& c = GetParam();
    // The law is a handful of single-precision operations on values below 20 dB: a few ulps.
    EXPECT_NEAR (DynamicsEngine::softKneeReduction (c.overDb, c.slope, c.kneeDb), c.expectedDb,
                 4.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    Regions, SoftKnee,
    testing::ValuesIn (std::vector<KneeCase> {
        { "FarBelowTheKnee", -20.0f, 0.75f, 6.0f, 0.0f },
        { "AtTheLowerEdge", -3.0f, 0.75f, 6.0f, 0.0f },
        { "AtThreshold", 0.0f, 0.75f, 6.0f, 0.5625f },          // 0.75 x 3^2 / 12
        { "InsideTheKnee", 1.5f, 0.75f, 6.0f, 1.265625f },      // 0.75 x 4.5^2 / 12
        { "AtTheUpperEdge", 3.0f, 0.75f, 6.0f, 2.25f },
        { "AboveTheKnee", 10.0f, 0.75f, 6.0f, 7.5f },
        { "WideKneeAtThreshold", 0.0f, 0.2f, 12.0f, 0.3f },     // 0.2 x 6^2 / 24
        { "ZeroSlope", 10.0f, 0.0f, 6.0f, 0.0f },
        { "HardKneeBelow", -5.0f, 0.75f, 0.0f, 0.0f },
        { "HardKneeAtThreshold", 0.0f, 0.75f, 0.0f, 0.0f },
        { "HardKneeAbove", 4.0f, 0.5f, 0.0f, 2.0f },
    }),
    caseName<KneeCase>);

TEST (SoftKneeShape, IsContinuousAtBothEdgesAndNeverFalls)
{
    for (float knee : { 3.0f, 6.0f, 12.0f })
    {
        for (float slope : { 0.2f, 0.75f, 0.975f })
        {
            // Across an edge the law may only move by what its steepest slope allows.
            for (float edge : { -0.5f * knee, 0.5f * knee })
                EXPECT_NEAR (DynamicsEngine::softKneeReduction (edge + 1.0e-3f, slope, knee),
                             DynamicsEngine::softKneeReduction (edge - 1.0e-3f, slope, knee),
                             2.0e-3f * slope + 1.0e-6f)
                    << "knee " << knee << ", slope " << slope << ", edge " << edge;

            float previous = 0.0f;
            for (float over = -20.0f; over <= 20.0f; over += 0.01f)
            {
                const float now = DynamicsEngine::softKneeReduction (over, slope, knee);
                ASSERT_GE (now, previous) << "knee " << knee << ", slope " << slope << " at " << over;
                previous = now;
            }
        }
    }
}

TEST (FollowerCoefficient, IsOneMinusExpOfMinusOneOverTheTimeInSamples)
{
    // expm1 and exp agree to double rounding here.
    EXPECT_NEAR (DynamicsEngine::followerCoefficient (10.0f, 48000.0), 1.0 - std::exp (-1.0 / 480.0),
                 1.0e-15);
    EXPECT_NEAR (DynamicsEngine::followerCoefficient (200.0f, 44100.0),
                 1.0 - std::exp (-1.0 / 8820.0), 1.0e-15);

    // Times at or below 1 microsecond are held there instead of dividing by zero.
    const double held = 1.0 - std::exp (-1.0 / (48000.0 * 0.001 * 0.001));
    for (float t : { 0.0005f, 0.0f, -5.0f })
        EXPECT_NEAR (DynamicsEngine::followerCoefficient (t, 48000.0), held, 1.0e-12) << t;
}

//==================================================================================================
// Biquad section: each cookbook design against its analog prototype, measured by running it

constexpr double biquadRate = 48000.0;

// Response of the analog prototype of each cookbook design at the bilinear-warped frequency. The
// digital section equals it exactly (magnitude and phase) without reference to any coefficient
// formula. For the shelves the design's Q is the slope S, with 1/Q_shelf = sqrt((A + 1/A) k + 2)
// and k = 1/S - 1 held to [0, 3].
std::complex<double> prototypeResponse (BiquadType type, double hz, double f0, double q,
                                        double gainDb, double sampleRate)
{
    const std::complex<double> s (0.0, std::tan (pi * hz / sampleRate) / std::tan (pi * f0 / sampleRate));
    const std::complex<double> one (1.0, 0.0);
    const double a = std::pow (10.0, gainDb / 40.0);
    const double k = std::clamp (1.0 / q - 1.0, 0.0, 3.0);
    const double shelfDamping = std::sqrt (a) * std::sqrt ((a + 1.0 / a) * k + 2.0);

    switch (type)
    {
        case BiquadType::LowPass: return one / (s * s + s / q + one);
        case BiquadType::HighPass: return s * s / (s * s + s / q + one);
        case BiquadType::BandPass: return (s / q) / (s * s + s / q + one);
        case BiquadType::Peak: return (s * s + s * (a / q) + one) / (s * s + s / (a * q) + one);
        case BiquadType::LowShelf:
            return a * (s * s + shelfDamping * s + a) / (a * s * s + shelfDamping * s + one);
        case BiquadType::HighShelf:
            return a * (a * s * s + shelfDamping * s + one) / (s * s + shelfDamping * s + a);
    }
    return one;
}

// Gain in dB of a designed filter at hz, measured from its steady output to a unit cosine over
// one second (a whole number of periods for any whole hz at 48 kHz).
double measuredGainDb (BiquadFilter filter, double hz)
{
    const int settle = frames (0.5, biquadRate), count = frames (1.0, biquadRate);
    std::vector<float> output;

    for (int n = 0; n < settle + count; ++n)
    {
        const float x = static_cast<float> (std::cos (2.0 * pi * hz * n / biquadRate));
        const float y = filter.run (x);
        if (n >= settle)
            output.push_back (y);
    }

    return decibels (amplitudeAt (output, 0, output.size(), hz, biquadRate));
}

struct BiquadCase
{
    const char* name;
    BiquadType type;
    double f0, q, gainDb;
};

// Values every design must take at DC, at f0 and at Nyquist, known without any formula:
// 20 log10 Q at f0 for the low- and highpass, the full gain at the bell's centre and at a
// shelf's far end, half of it (in dB) at a shelf's f0.
std::vector<std::pair<double, double>> anchorsOf (const BiquadCase& c)
{
    const double nyquist = 0.5 * biquadRate;
    switch (c.type)
    {
        case BiquadType::LowPass: return { { 0.0, 0.0 }, { c.f0, decibels (c.q) } };
        case BiquadType::HighPass: return { { nyquist, 0.0 }, { c.f0, decibels (c.q) } };
        case BiquadType::BandPass: return { { c.f0, 0.0 } };
        case BiquadType::Peak: return { { 0.0, 0.0 }, { c.f0, c.gainDb }, { nyquist, 0.0 } };
        case BiquadType::LowShelf:
            return { { 0.0, c.gainDb }, { c.f0, 0.5 * c.gainDb }, { nyquist, 0.0 } };
        case BiquadType::HighShelf:
            return { { 0.0, 0.0 }, { c.f0, 0.5 * c.gainDb }, { nyquist, c.gainDb } };
    }
    return {};
}

class BiquadDesignResponse : public testing::TestWithParam<BiquadCase>
{
};

TEST_P (BiquadDesignResponse, MatchesThePrototypeAndTheAnchors)
{
    const BiquadCase& c = GetParam();
    BiquadFilter filter;
    filter.design (static_cast<int> (c.type), c.f0, c.q, c.gainDb, biquadRate);

    std::vector<double> probes { 0.0, 0.5 * biquadRate };
    for (double ratio : { 0.125, 0.5, 1.0, 2.0, 4.0 })
        if (c.f0 * ratio < 0.5 * biquadRate)
            probes.push_back (std::round (c.f0 * ratio));

    for (double hz : probes)
    {
        const double expected
            = decibels (std::abs (prototypeResponse (c.type, hz, c.f0, c.q, c.gainDb, biquadRate)));
        if (expected < -60.0)
            continue;   // a zero of the response: nothing left to measure

        // The drawn curve is evaluated in double: only rounding separates it from the prototype.
        EXPECT_NEAR (biquadMagnitudeDb (filter.coefficients, hz, biquadRate), expected, 1.0e-6) << hz;
        // The running filter leaves in single precision (about 6e-8 of full scale per sample),
        // which moves a one-second correlation by about 1e-7 dB.
        EXPECT_NEAR (measuredGainDb (filter, hz), expected, 1.0e-5) << hz << " Hz";
    }

    for (const auto& [hz, dB] : anchorsOf (c))
    {
        EXPECT_NEAR (biquadMagnitudeDb (filter.coefficients, hz, biquadRate), dB, 1.0e-6) << hz;
        EXPECT_NEAR (measuredGainDb (filter, hz), dB, 1.0e-5) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Designs, BiquadDesignResponse,
    testing::ValuesIn (std::vector<BiquadCase> {
        { "LowPassButterworth", BiquadType::LowPass, 1200.0, 0.7071, 0.0 },
        { "LowPassResonant", BiquadType::LowPass, 3000.0, 6.0, 0.0 },
        { "HighPassButterworth", BiquadType::HighPass, 400.0, 0.7071, 0.0 },
        { "HighPassResonant", BiquadType::HighPass, 2000.0, 3.0, 0.0 },
        { "BandPassNarrow", BiquadType::BandPass, 1000.0, 2.0, 0.0 },
        { "BandPassWide", BiquadType::BandPass, 5000.0, 0.5, 0.0 },
        { "PeakBoost", BiquadType::Peak, 2000.0, 1.5, 9.0 },
        { "PeakCut", BiquadType::Peak, 800.0, 4.0, -12.0 },
        { "LowShelfSteepest", BiquadType::LowShelf, 300.0, 1.0, 6.0 },
        { "LowShelfGentle", BiquadType::LowShelf, 250.0, 0.5, -9.0 },
        { "HighShelf", BiquadType::HighShelf, 6000.0, 0.7, 6.0 },
        { "HighShelfWithTheSlopeHeld", BiquadType::HighShelf, 4000.0, 0.2, -12.0 },
    }),
    caseName<BiquadCase>);

::testing::AssertionResult sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    if (a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "{ " << a.b0 << ", " << a.b1 << ", " << a.b2 << ", "
                                         << a.a1 << ", " << a.a2 << " } against { " << b.b0 << ", "
                                         << b.b1 << ", " << b.b2 << ", " << b.a1 << ", " << b.a2 << " }";
}

BiquadCoefficients designed (int type, double hz, double q, double gainDb, double sampleRate)
{
    BiquadCoefficients c;
    designBiquad (clampedBiquadDesign (type, hz, q, gainDb, sampleRate), c);
    return c;
}

TEST (BiquadSection, FrequencyAndQAreClampedToWhatTheSectionBuilds)
{
    const double r = biquadRate;
    EXPECT_EQ (clampedBiquadDesign (0, 1.0e6, 0.7, 0.0, r).frequencyHz, 0.45 * r);
    EXPECT_EQ (clampedBiquadDesign (0, 1.0, 0.7, 0.0, r).frequencyHz, 5.0);
    EXPECT_EQ (clampedBiquadDesign (0, -300.0, 0.7, 0.0, r).frequencyHz, 5.0);
    EXPECT_EQ (clampedBiquadDesign (3, 1000.0, 0.01, 6.0, r).q, 0.2);
    EXPECT_EQ (clampedBiquadDesign (3, 1000.0, 500.0, 6.0, r).q, 20.0);

    for (int type = 0; type <= 5; ++type)
    {
        BiquadFilter wild, inRange;
        wild.design (type, 1.0e6, 100.0, 6.0, r);
        inRange.design (type, 0.45 * r, 20.0, 6.0, r);
        EXPECT_TRUE (sameCoefficients (wild.coefficients, inRange.coefficients)) << type;

        wild.design (type, 0.5, 0.001, 6.0, r);
        inRange.design (type, 5.0, 0.2, 6.0, r);
        EXPECT_TRUE (sameCoefficients (wild.coefficients, inRange.coefficients)) << type;
    }
}

TEST (BiquadSection, AnUnknownTypeKeepsThePreviousCoefficients)
{
    BiquadFilter fresh;
    fresh.design (6, 1000.0, 1.0, 6.0, biquadRate);
    EXPECT_EQ (fresh.run (0.625f), 0.625f);   // still the pass-through of a reset section

    BiquadFilter filter;
    filter.design (static_cast<int> (BiquadType::Peak), 1000.0, 1.0, 6.0, biquadRate);
    const BiquadCoefficients before = filter.coefficients;

    for (int type : { -1, 6, 99 })
    {
        filter.design (type, 3000.0, 2.0, -6.0, biquadRate);
        EXPECT_TRUE (sameCoefficients (filter.coefficients, before)) << type;
    }

    BiquadCoefficients untouched { 2.0, 3.0, 4.0, 5.0, 6.0 };
    EXPECT_FALSE (designBiquad (clampedBiquadDesign (6, 1000.0, 1.0, 0.0, biquadRate), untouched));
    EXPECT_TRUE (sameCoefficients (untouched, BiquadCoefficients { 2.0, 3.0, 4.0, 5.0, 6.0 }));
}

TEST (BiquadSection, RedesignKeepsTheRunningMemories)
{
    BiquadFilter filter;
    filter.design (static_cast<int> (BiquadType::LowPass), 500.0, 2.0, 0.0, biquadRate);
    for (int n = 0; n < 100; ++n)
        filter.run (static_cast<float> (std::sin (0.3 * n)));

    const double z1 = filter.z1, z2 = filter.z2;
    const BiquadCoefficients before = filter.coefficients;
    filter.design (static_cast<int> (BiquadType::LowPass), 500.0, 2.0, 0.0, biquadRate);
    EXPECT_TRUE (sameCoefficients (filter.coefficients, before));

    // A new design takes effect at once and, like the same one, leaves the signal running.
    filter.design (static_cast<int> (BiquadType::HighShelf), 2000.0, 0.8, 4.0, biquadRate);
    EXPECT_TRUE (sameCoefficients (filter.coefficients, designed (5, 2000.0, 0.8, 4.0, biquadRate)));
    EXPECT_EQ (filter.z1, z1);
    EXPECT_EQ (filter.z2, z2);
}

TEST (BiquadSection, ShelfSlopeHoldsAtAQuarterAndAtOne)
{
    for (int type : { 4, 5 })
    {
        const BiquadCoefficients steepest = designed (type, 1000.0, 1.0, 9.0, biquadRate);
        const BiquadCoefficients gentlest = designed (type, 1000.0, 0.25, 9.0, biquadRate);

        // k = 1/S - 1 is held at 3 below S = 0.25 and at 0 above S = 1.
        for (double slope : { 0.2, 0.22 })
            EXPECT_TRUE (sameCoefficients (designed (type, 1000.0, slope, 9.0, biquadRate), gentlest))
                << type << " at " << slope;
        for (double slope : { 1.5, 20.0 })
            EXPECT_TRUE (sameCoefficients (designed (type, 1000.0, slope, 9.0, biquadRate), steepest))
                << type << " at " << slope;

        const BiquadCoefficients between = designed (type, 1000.0, 0.5, 9.0, biquadRate);
        EXPECT_FALSE (sameCoefficients (between, steepest)) << type;
        EXPECT_FALSE (sameCoefficients (between, gentlest)) << type;
    }
}

TEST (BiquadSection, DecayingMemoriesFlushToExactZero)
{
    // A resonant low lowpass rings for a long time: about 2Q / w0 = 1900 samples per neper.
    BiquadFilter filter;
    filter.design (static_cast<int> (BiquadType::LowPass), 40.0, 5.0, 0.0, biquadRate);
    filter.run (1.0f);
    int n = 0;

    for (; n < frames (10.0, biquadRate) && (filter.z1 != 0.0 || filter.z2 != 0.0); ++n)
    {
        const float y = filter.run (0.0f);
        ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << "sample " << n;
    }

    EXPECT_EQ (filter.z1, 0.0) << "after " << n << " samples of silence";
    EXPECT_EQ (filter.z2, 0.0);
    EXPECT_EQ (filter.run (0.0f), 0.0f);
}

//==================================================================================================
// Compressors and de-esser: steady reduction against the law, in dB, for a steady level. Each
// product gets a steady signal its detector sees at exactly the level: a constant; a Nyquist tone
// behind the side-chain highpass of 3, which passes it at unity; and for the de-esser a tone at a
// quarter of the rate (samples A, 0, -A, 0) at its band's centre, where the band-pass is unity.

enum class Drive
{
    constant,
    nyquist,
    quarterRate
};

Stereo steady (Drive drive, float level, int length)
{
    if (drive == Drive::constant)
        return constant (level, length);
    if (drive == Drive::nyquist)
        return alternating (level, length);

    Stereo s = constant (0.0f, length);
    for (std::size_t i = 0; i < s.frames(); i += 2)
        s.left[i] = s.right[i] = i % 4 == 0 ? level : -level;
    return s;
}

struct StaticCase
{
    std::string name;
    int id;
    Settings values;
    Drive drive;
    double levelDb;
    double reductionDb;   // expected steady reading
    double outputDb;      // expected steady output level
};

StaticCase busCase (std::string name, double levelDb, float kneeDb, float makeupDb = 0.0f)
{
    const double r = kneeLaw (floatLevelDb (levelDb) + 18.0, 0.75, kneeDb);
    return { "DeskGlue" + name, busId,
             { { "threshold", -18.0f }, { "ratio", 4.0f }, { "knee", kneeDb }, { "makeup", makeupDb } },
             Drive::nyquist, levelDb, r, levelDb - r + makeupDb };
}

StaticCase threeBandCase (std::string name, double levelDb, float makeupDb = 0.0f)
{
    // A constant falls entirely into the low band, so the low threshold alone decides; the
    // other two stay at their -18 dB default, where the wrong one would show.
    const double r = kneeLaw (floatLevelDb (levelDb) + 24.0, 1.0 - 1.0 / 3.0, 6.0);
    return { "ThreeWaySqueeze" + name, threeBandId,
             { { "low_threshold", -24.0f }, { "ratio", 3.0f }, { "makeup", makeupDb } },
             Drive::constant, levelDb, r, levelDb - r + makeupDb };
}

StaticCase feedbackCase (std::string name, double levelDb, float ratio)
{
    // The detector hears the output, so the loop settles where the output level e obeys
    // d = (e + 18)(ratio - 1) with e = input - d: d = (input + 18)(1 - 1/ratio), the ratio law.
    const double r = std::max (0.0, (floatLevelDb (levelDb) + 18.0) * (1.0 - 1.0 / ratio));
    return { "CobaltGrip" + name, feedbackId,
             { { "input", 0.0f }, { "release", 20.0f }, { "ratio", ratio }, { "output", 0.0f },
               { "colour", 0.0f } },
             Drive::constant, levelDb, r, levelDb - r };
}

StaticCase parallelCase (std::string name, double levelDb, float crush)
{
    // Threshold -12 dB and 4:1 at crush 0, -48 dB and 40:1 at 100 %, with up to 24 dB make-up
    // before the tanh stage; a constant passes the tone lowpass unchanged.
    const double threshold = -12.0 - 0.36 * crush, ratio = 4.0 + 0.36 * crush;
    const double r = kneeLaw (floatLevelDb (levelDb) - threshold, 1.0 - 1.0 / ratio, 3.0);
    const double out = std::tanh (1.5 * gainOf (levelDb) * gainOf (0.24 * crush - r)) / 1.5;
    return { "TwinSmash" + name, 5,
             { { "crush", crush }, { "blend", 100.0f }, { "tone", 18000.0f }, { "output", 0.0f } },
             Drive::constant, levelDb, r, decibels (out) };
}

StaticCase variableMuCase (std::string name, double levelDb, float thresholdDb)
{
    // The ratio grows from 1.25:1 at the threshold toward 5:1, and the knee is 12 dB wide. A
    // constant settles the warmth stage on its curve tanh(H x) / H, with H = 3 warmth + 1.
    const double over = floatLevelDb (levelDb) - thresholdDb;
    const double j = over > 0.0 ? std::exp (-over / 18.0) : 1.0;
    const double ratio = 1.25 + 3.75 * (1.0 - j);
    const double r = kneeLaw (over, 1.0 - 1.0 / ratio, 12.0);
    const double h = 3.0 * 0.3 + 1.0;
    const double out = std::tanh (h * gainOf (levelDb) * gainOf (-r)) / h;
    return { "MarqueeTube" + name, 4,
             { { "drive", 0.0f }, { "threshold", thresholdDb }, { "balance", 0.0f },
               { "warmth", 0.3f }, { "output", 0.0f } },
             Drive::constant, levelDb, r, decibels (out) };
}

StaticCase deEsserCase (std::string name, double levelDb, float rangeDb)
{
    // 8:1 with a 6 dB knee, capped at the range. At its centre the band is the signal itself, so
    // y = x - (1 - g) x = g x. The slowest release keeps the detector within 0.01 dB of the peaks
    // that refresh it every other sample.
    const double r = std::min<double> (kneeLaw (floatLevelDb (levelDb) + 24.0, 0.875, 6.0), rangeDb);
    return { "SatinHush" + name, deEsserId,
             { { "frequency", 11025.0f }, { "threshold", -24.0f }, { "range", rangeDb },
               { "width", 1.0f }, { "release", 300.0f } },
             Drive::quarterRate, levelDb, r, levelDb - r };
}

class StaticCurve : public testing::TestWithParam<StaticCase>
{
};

TEST_P (StaticCurve, SteadyReductionAndOutputFollowTheLaw)
{
    const StaticCase& c = GetParam();
    const float level = static_cast<float> (gainOf (c.levelDb));
    const int length = frames (1.5);
    DynamicsEngine engine (c.id);
    engine.prepare (rate);
    const Stereo output = render (engine, steady (c.drive, level, length), settings (c.id, c.values));
    float left = 0.0f, right = 0.0f;
    for (std::size_t i = output.frames() - 100; i < output.frames(); ++i)
    {
        left = std::max (left, std::fabs (output.left[i]));
        right = std::max (right, std::fabs (output.right[i]));
    }

    // Followers stop a few hundred ulps short of a steady target (their step rounds away), about
    // 1e-4 dB; the feedback loop of 2 multiplies that by its ratio - 1. A wrong knee, slope or
    // threshold moves these readings by tenths of a dB at least.
    const double tolerance = 0.01;
    EXPECT_NEAR (engine.gainReduction(), c.reductionDb, tolerance);
    EXPECT_NEAR (decibels (left), c.outputDb, tolerance);
    EXPECT_NEAR (decibels (right), c.outputDb, tolerance);
}

INSTANTIATE_TEST_SUITE_P (
    Levels, StaticCurve,
    testing::ValuesIn (std::vector<StaticCase> {
        busCase ("FarBelowTheKnee", -30.0, 6.0f),
        busCase ("AtTheLowerKneeEdge", -21.0, 6.0f),
        busCase ("AtThreshold", -18.0, 6.0f),
        busCase ("InsideTheKnee", -16.5, 6.0f),
        busCase ("AtTheUpperKneeEdge", -15.0, 6.0f),
        busCase ("AboveTheKnee", -6.0, 6.0f),
        busCase ("AboveTheKneeWithMakeup", -6.0, 6.0f, 6.0f),
        busCase ("HardKneeJustBelow", -19.0, 0.0f),
        busCase ("HardKneeAtThreshold", -18.0, 0.0f),
        busCase ("HardKneeAbove", -12.0, 0.0f),
        threeBandCase ("FarBelowTheKnee", -36.0, 6.0f),
        threeBandCase ("AtThreshold", -24.0),
        threeBandCase ("AboveTheKnee", -6.0, 6.0f),
        feedbackCase ("BelowThreshold", -24.0, 4.0f),
        feedbackCase ("FourToOne", -6.0, 4.0f),
        feedbackCase ("TwentyToOne", 0.0, 20.0f),
        parallelCase ("NoCrushAtThresholdInsideTheKnee", -12.0, 0.0f),
        parallelCase ("NoCrushAboveTheKnee", -6.0, 0.0f),
        parallelCase ("HalfCrush", -20.0, 50.0f),
        parallelCase ("FullCrush", -36.0, 100.0f),
        parallelCase ("FullCrushBelowTheKneeStillGetsMakeup", -60.0, 100.0f),
        variableMuCase ("ExactlyAtThresholdIsOneAndAQuarterToOne", -12.0, -12.0f),
        variableMuCase ("EighteenDbOverHasTheProgramRatio", -6.0, -24.0f),
        variableMuCase ("BelowTheKnee", -30.0, -12.0f),
        deEsserCase ("BelowTheKnee", -28.0, 24.0f),
        deEsserCase ("InsideTheKnee", -23.0, 24.0f),
        deEsserCase ("AboveTheKnee", -16.0, 24.0f),
        deEsserCase ("CappedAtTheRange", -6.0, 9.0f),
    }),
    caseName<StaticCase>);

//==================================================================================================
// 3: bus compressor timing and side chain

TEST (DeskGlue, ReductionFollowsTheAttackAndReleaseTimeConstants)
{
    // Hard knee, so the reading is 0.75 (level + 18) while the envelope is above -18 dBFS.
    const Parameters p = settings (busId, { { "threshold", -18.0f }, { "ratio", 4.0f },
                                            { "attack", 10.0f }, { "release", 200.0f },
                                            { "sc_hpf", 20.0f }, { "knee", 0.0f } });
    const float high = 1.0f, low = static_cast<float> (gainOf (-12.0));
    const int step = frames (1.5);
    Stereo input = alternating (high, step);
    input.then (alternating (low, frames (1.5)));
    std::vector<float> reductions;
    DynamicsEngine engine (busId);
    engine.prepare (rate);
    render (engine, input, p, &reductions);

    // After n + 1 follower steps the envelope has covered 1 - (1 - c)^(n + 1) of the way.
    const auto expectedAt = [] (int n, double from, double to, float timeMs)
    {
        const double c = 1.0 - std::exp (-1.0 / (rate * timeMs * 0.001));
        const double envelope = to + (from - to) * std::pow (1.0 - c, n + 1);
        return 0.75 * std::max (0.0, decibels (envelope) + 18.0);
    };

    // The side-chain highpass rings briefly after each step, and the float envelope drifts from
    // its double prediction by a few ulps a step: together about 1e-4 dB here. A time constant
    // off by one frame in a few hundred already moves the reading by more than 0.005 dB.
    for (double taus : { 0.25, 0.5, 1.0, 2.0 })
    {
        const int attackFrame = frames (taus * 0.010);
        EXPECT_NEAR (reductions[static_cast<std::size_t> (attackFrame)],
                     expectedAt (attackFrame, 0.0, high, 10.0f), 0.005)
            << taus << " attack time constants";

        const int releaseFrame = frames (taus * 0.200);
        EXPECT_NEAR (reductions[static_cast<std::size_t> (step + releaseFrame)],
                     expectedAt (releaseFrame, high, low, 200.0f), 0.005)
            << taus << " release time constants";
    }
}

TEST (DeskGlue, TheSideChainHighpassFiltersOnlyTheDetector)
{
    // A full-scale 40 Hz tone: behind a 500 Hz side-chain highpass the detector hears it 44 dB
    // down, below threshold, and the tone itself comes out untouched; behind 20 Hz it is
    // compressed.
    const Stereo input = sine (40.0, rate, frames (1.0), 1.0);
    const Settings common { { "threshold", -18.0f }, { "ratio", 4.0f }, { "knee", 6.0f },
                            { "makeup", 0.0f } };

    Settings filtered = common;
    filtered.emplace_back ("sc_hpf", 500.0f);
    DynamicsEngine engine (busId);
    engine.prepare (rate);
    EXPECT_TRUE (matchesDelayed (render (engine, input, settings (busId, filtered)), input));

    Settings open = common;
    open.emplace_back ("sc_hpf", 20.0f);
    DynamicsEngine compressing (busId);
    compressing.prepare (rate);
    render (compressing, input, settings (busId, open));
    EXPECT_GT (compressing.gainReduction(), 10.0f);
}

//==================================================================================================
// 2: feedback compressor

TEST (CobaltGrip, BelowMinus18DbfsFedBackItIsUntouched)
{
    // Peaks of 0.12 (-18.4 dBFS) at unity input gain, no colour, output 0 dB: the output, which
    // is also the detector's input, never reaches -18 dBFS.
    const Stereo input = sum (noise (frames (0.5), 0.06f, 31u), sine (300.0, rate, frames (0.5), 0.06));
    std::vector<float> reductions;
    DynamicsEngine engine (feedbackId);
    engine.prepare (rate);
    const Parameters p = settings (feedbackId, { { "input", 0.0f }, { "output", 0.0f },
                                                 { "colour", 0.0f }, { "ratio", 20.0f } });

    EXPECT_TRUE (matchesDelayed (render (engine, input, p, &reductions), input));
    EXPECT_EQ (*std::max_element (reductions.begin(), reductions.end()), 0.0f);
}

TEST (CobaltGrip, ReductionStopsAt72Db)
{
    Stereo input = constant (0.0f, frames (0.1));
    input.then (noise (frames (0.2), 1.0f, 32u));
    std::vector<float> reductions;
    DynamicsEngine engine (feedbackId);
    engine.prepare (rate);
    const Stereo output = render (engine, input,
                                  settings (feedbackId, { { "input", 36.0f }, { "ratio", 20.0f },
                                                          { "attack", 0.02f } }),
                                  &reductions);

    // The first loud frame passes at +36 dB before the fed-back detector reacts: it drives the
    // law far past 72 dB, where the reading must stop.
    EXPECT_FLOAT_EQ (*std::max_element (reductions.begin(), reductions.end()), 72.0f);
    for (float sample : output.left)
        ASSERT_TRUE (std::isfinite (sample));
}

TEST (CobaltGrip, ColourOneTurnsEverySampleIntoTanhOf1Point8YOver1Point8)
{
    // The detector takes its level before the colour stage, so the clean and the coloured engine
    // compute the same y and differ only by the curve.
    const Stereo input = sum (noise (frames (0.3), 0.5f, 33u), sine (200.0, rate, frames (0.3), 0.4));
    const Settings base { { "output", 0.0f }, { "mix", 100.0f } };
    Settings cleanSettings = base, colouredSettings = base;
    cleanSettings.emplace_back ("colour", 0.0f);
    colouredSettings.emplace_back ("colour", 1.0f);

    DynamicsEngine clean (feedbackId), coloured (feedbackId);
    clean.prepare (rate);
    coloured.prepare (rate);
    const Stereo y = render (clean, input, settings (feedbackId, cleanSettings));
    const Stereo shaped = render (coloured, input, settings (feedbackId, colouredSettings));

    for (std::size_t i = 0; i < input.frames(); ++i)
    {
        for (const auto& [clean1, coloured1] : { std::pair (y.left[i], shaped.left[i]),
                                                 std::pair (y.right[i], shaped.right[i]) })
        {
            // Both outputs pass the mix as dry + (wet - dry): a few roundings of values up to
            // the input-gained level.
            const double expected = std::tanh (1.8 * clean1) / 1.8;
            ASSERT_NEAR (coloured1, expected, 4.0 * epsilon * std::max (1.0f, std::fabs (clean1)))
                << "frame " << i;
        }
    }
}

//==================================================================================================
// 9: lookahead limiter

TEST (CeilingKeeper, NeverExceedsTheCeilingAtAnyMixOrInputGain)
{
    // Crest up to +6 dBFS with two isolated full-height clicks.
    Stereo input = noise (frames (0.3), 2.0f, 41u);
    input.left[3000] = 2.0f;
    input.right[9000] = -2.0f;

    for (float ceilingDb : { -18.0f, -1.0f, 0.0f })
    {
        const float ceiling = DynamicsEngine::decibelsToGain (ceilingDb);
        float loudest = 0.0f;

        for (float mix : { 0.0f, 35.0f, 100.0f })
        {
            for (float inputDb : { -12.0f, 0.0f, 36.0f })
            {
                DynamicsEngine engine (limiterId);
                engine.prepare (rate);
                const Stereo output = render (engine, input,
                                              settings (limiterId, { { "ceiling", ceilingDb },
                                                                     { "mix", mix },
                                                                     { "input", inputDb } }));
                float peak = 0.0f;
                for (std::size_t i = 0; i < output.frames(); ++i)
                    peak = std::max ({ peak, std::fabs (output.left[i]), std::fabs (output.right[i]) });

                EXPECT_LE (peak, ceiling) << ceilingDb << " dB, mix " << mix << ", input " << inputDb;
                loudest = std::max (loudest, peak);
            }
        }

        EXPECT_GE (loudest, 0.99f * ceiling) << "the programme should push " << ceilingDb
                                             << " dB to its ceiling";
    }
}

TEST (CeilingKeeper, JumpsToTheCeilingOverAFullScaleToneAndReadsItsReduction)
{
    // Half a second of a quiet constant lets the gain rise toward 1; then 441 Hz at 44.1 kHz,
    // 100 samples a period with exact peaks of 1. The first peak to enter the window drops the
    // gain at once to ceiling / 1, and since every later window holds a peak too, it stays there
    // exactly. (Rising toward a target, the gain would stall short of it instead: its release
    // step falls below half an ulp about 1e-4 before the target.)
    Stereo input = constant (0.01f, frames (0.5));
    input.then (sine (441.0, rate, frames (1.0), 1.0));
    DynamicsEngine engine (limiterId);
    engine.prepare (rate);
    const Stereo output = render (engine, input, settings (limiterId, { { "ceiling", -6.0f } }));
    const float ceiling = DynamicsEngine::decibelsToGain (-6.0f);
    float peak = 0.0f;
    for (std::size_t i = output.frames() - 4410; i < output.frames(); ++i)
        peak = std::max (peak, std::fabs (output.left[i]));

    EXPECT_NEAR (engine.gainReduction(), 6.0f, 1.0e-4f);
    EXPECT_LE (peak, ceiling);
    EXPECT_GE (peak, ceiling * (1.0f - 4.0f * epsilon));
}

TEST (CeilingKeeper, FadesInWithTheReleaseTimeAfterPrepare)
{
    // A constant well below the ceiling: the target gain is 1 throughout, and the gain rises
    // from 0 by the follower law, while the first 441 frames read the ring's zeros.
    const float level = 0.25f;
    DynamicsEngine engine (limiterId);
    engine.prepare (rate);
    std::vector<float> reductions;
    const Stereo output = render (engine, constant (level, frames (1.0)),
                                  settings (limiterId, { { "release", 100.0f } }), &reductions);
    const double c = 1.0 - std::exp (-1.0 / (rate * 0.1));
    const auto gainAfter = [c] (int n) { return 1.0 - std::pow (1.0 - c, n + 1); };

    for (std::size_t i = 0; i < 441; ++i)
        ASSERT_EQ (output.left[i], 0.0f) << "frame " << i;

    EXPECT_NEAR (reductions[0], -decibels (gainAfter (0)), 1.0e-3);
    // The gain state is a float stepped once per frame: its relative error grows like the square
    // root of the step count times 6e-8, far below 1e-4 here.
    for (int n : { 441, 441 + 2205, 441 + 4410, 441 + 13230 })
    {
        const auto i = static_cast<std::size_t> (n);
        EXPECT_NEAR (output.left[i] / (level * gainAfter (n)), 1.0, 1.0e-4) << "frame " << n;
        EXPECT_NEAR (reductions[i], -decibels (gainAfter (n)), 1.0e-3) << "frame " << n;
    }
}

struct LookaheadCase
{
    const char* name;
    double sampleRate;
    float lookaheadMs;
    int window;   // frames the gain drops before a peak reaches the output
};

class CeilingKeeperLookahead : public testing::TestWithParam<LookaheadCase>
{
};

TEST_P (CeilingKeeperLookahead, AClickIsAlreadyReducedWhenItReachesTheOutput)
{
    const LookaheadCase& c = GetParam();
    DynamicsEngine engine (limiterId);
    engine.prepare (c.sampleRate);
    const int latency = static_cast<int> (std::ceil (0.01 * c.sampleRate));
    ASSERT_EQ (engine.latencySamples(), latency);

    // A quiet constant on both channels, one full-scale click on the left half a second in.
    const float background = 0.01f;
    const int click = frames (0.5, c.sampleRate);
    Stereo input = constant (background, click + latency + 2000);
    input.left[static_cast<std::size_t> (click)] = 1.0f;
    const Stereo output = render (engine, input,
                                  settings (limiterId, { { "ceiling", -6.0f },
                                                         { "lookahead", c.lookaheadMs },
                                                         { "release", 5.0f } }));
    const float ceiling = DynamicsEngine::decibelsToGain (-6.0f);
    const auto arrival = static_cast<std::size_t> (click + latency);
    const auto onset = arrival - static_cast<std::size_t> (c.window);

    // The linked gain holds the background (on the right) until the click enters the window,
    // then drops at once to ceiling / peak, the window's length ahead of the click...
    EXPECT_GT (output.right[onset - 1], 0.99f * background);
    EXPECT_NEAR (output.right[onset], background * ceiling, 1.0e-8f);
    // ...which comes out, 10 ms late, at the ceiling by the gain rather than by the clamp.
    EXPECT_NEAR (output.left[arrival], ceiling, 2.0f * epsilon);
    EXPECT_LE (output.left[arrival], ceiling);
    EXPECT_NEAR (output.right[arrival], background * ceiling, 1.0e-8f);

    // Once the click has left the window the gain releases (5 ms) back toward 1: a window
    // maximum that kept the old peak would hold the reduction instead.
    EXPECT_GT (output.right.back(), 0.99f * background);
}

INSTANTIATE_TEST_SUITE_P (
    Windows, CeilingKeeperLookahead,
    testing::ValuesIn (std::vector<LookaheadCase> {
        { "TwoMilliseconds", 44100.0, 2.0f, 88 },
        { "RoundsToTheNearestFrame", 44100.0, 3.4f, 150 },   // 149.94 frames
        { "ShortestAt44k", 44100.0, 0.1f, 4 },
        { "TenMillisecondsIsTheWholeRing", 44100.0, 10.0f, 441 },
        { "TenMillisecondsIsTheWholeRingAt48k", 48000.0, 10.0f, 480 },
        { "ShorterThanOneFrameStillLooksOneAhead", 8000.0, 0.1f, 1 },   // 0.8 frames
        { "BelowTheRangeIsHeldAtTheShortest", 8000.0, 0.01f, 1 },
    }),
    caseName<LookaheadCase>);

TEST (CeilingKeeper, UnpreparedItHardClipsAtTheCeiling)
{
    DynamicsEngine engine (limiterId);
    const Parameters p = settings (limiterId, { { "ceiling", -6.0f }, { "input", 12.0f } });
    const float ceiling = DynamicsEngine::decibelsToGain (-6.0f);

    float left = 2.0f, right = -0.3f;
    engine.process (left, right, p.data());
    EXPECT_EQ (left, ceiling);
    EXPECT_EQ (right, -0.3f);   // no input gain and no delay without a ring

    left = 0.1f;
    right = -5.0f;
    engine.process (left, right, p.data());
    EXPECT_EQ (left, 0.1f);
    EXPECT_EQ (right, -ceiling);
    EXPECT_EQ (engine.gainReduction(), 0.0f);
}

//==================================================================================================
// 10: three-band compressor

TEST (ThreeWaySqueeze, AtRatioOneTheBandsSumBackToTheInput)
{
    const Stereo input = sum (noise (frames (1.0), 0.5f, 51u), sine (90.0, rate, frames (1.0), 0.4));
    std::vector<float> reductions;
    DynamicsEngine engine (threeBandId);
    engine.prepare (rate);
    const Stereo output = render (engine, input,
                                  settings (threeBandId, { { "ratio", 1.0f }, { "makeup", 0.0f } }),
                                  &reductions);

    // Splitting, summing and mixing round about six times, each by at most half an ulp of a value
    // below 2 (the bands of a 0.9 peak signal), so 6 ulps of 1.0 bound the error.
    float worst = 0.0f;
    for (std::size_t i = 0; i < input.frames(); ++i)
        worst = std::max ({ worst, std::fabs (output.left[i] - input.left[i]),
                            std::fabs (output.right[i] - input.right[i]) });

    EXPECT_LE (worst, 6.0f * epsilon);
    EXPECT_EQ (*std::max_element (reductions.begin(), reductions.end()), 0.0f);
}

TEST (ThreeWaySqueeze, WithThresholdsAt0DbAQuietInputOnlyGetsTheMakeup)
{
    // Bands of a -26 dBFS signal stay far below a 0 dB threshold and its 3 dB half-knee.
    const Stereo input = sum (noise (frames (1.0), 0.03f, 52u), sine (90.0, rate, frames (1.0), 0.02));
    std::vector<float> reductions;
    DynamicsEngine engine (threeBandId);
    engine.prepare (rate);
    const Stereo output = render (engine, input,
                                  settings (threeBandId, { { "low_threshold", 0.0f },
                                                           { "mid_threshold", 0.0f },
                                                           { "high_threshold", 0.0f },
                                                           { "ratio", 12.0f }, { "makeup", 6.0f } }),
                                  &reductions);
    const float makeup = DynamicsEngine::decibelsToGain (6.0f);

    // The same six roundings as at ratio 1, now of values below 0.1 (half an ulp is 0.03 of
    // epsilon), plus the make-up product: 0.4 epsilon, scaled by the make-up.
    for (std::size_t i = 0; i < input.frames(); ++i)
    {
        ASSERT_NEAR (output.left[i], input.left[i] * makeup, 0.4f * makeup * epsilon) << i;
        ASSERT_NEAR (output.right[i], input.right[i] * makeup, 0.4f * makeup * epsilon) << i;
    }
    EXPECT_EQ (*std::max_element (reductions.begin(), reductions.end()), 0.0f);
}

//==================================================================================================
// 6: transient shaper

TEST (EdgeCarver, FlatAttackAndSustainLeaveOnlyTheOutputGain)
{
    const Stereo input = programme();
    std::vector<float> reductions;
    DynamicsEngine engine (shaperId);
    engine.prepare (rate);
    const Stereo output = render (engine, input,
                                  settings (shaperId, { { "attack", 0.0f }, { "sustain", 0.0f },
                                                        { "sensitivity", 100.0f },
                                                        { "output", 9.0f } }),
                                  &reductions);
    const float gain = DynamicsEngine::decibelsToGain (9.0f);

    // The wet x g passes the mix as dry + (wet - dry): two roundings, an ulp of the larger.
    for (std::size_t i = 0; i < input.frames(); ++i)
    {
        for (const auto& [in, out] : { std::pair (input.left[i], output.left[i]),
                                       std::pair (input.right[i], output.right[i]) })
        {
            const float expected = in * gain;
            ASSERT_NEAR (out, expected, 2.0f * epsilon * std::max (std::fabs (in), std::fabs (expected)))
                << "frame " << i;
        }
    }
    EXPECT_EQ (*std::max_element (reductions.begin(), reductions.end()), 0.0f);
}

TEST (EdgeCarver, AConstantIsAnOnsetAtFirstAndThenLeftAlone)
{
    const float level = 0.3f;
    std::vector<float> reductions;
    DynamicsEngine engine (shaperId);
    engine.prepare (rate);
    const Stereo output = render (engine, constant (level, frames (2.0)),
                                  settings (shaperId, { { "attack", 12.0f }, { "sustain", -12.0f },
                                                        { "output", 0.0f } }),
                                  &reductions);

    // Both followers start at 0, so the first frames are an onset, boosted by up to 12 dB.
    const float onsetGain = *std::max_element (output.left.begin(), output.left.begin() + 100) / level;
    EXPECT_GT (decibels (onsetGain), 11.0);

    // Settled, fast and slow envelope agree. The slow one stalls a few hundred ulps short of the
    // level (its step is below half an ulp), which leaves a gain of about 1e-3 dB at most.
    EXPECT_NEAR (decibels (output.left.back() / level), 0.0, 2.0e-3);
    EXPECT_LT (reductions.back(), 2.0e-3f);
}

TEST (EdgeCarver, AttackOnlyBoostsAndSustainOnlyCuts)
{
    // Bursts with decaying tails, so both onsets and tails occur.
    Stereo input;
    for (int burst = 0; burst < 4; ++burst)
    {
        Stereo tone = sine (220.0 * (burst + 1), rate, frames (0.15), 0.6);
        for (std::size_t i = 0; i < tone.frames(); ++i)
        {
            const auto decay = static_cast<float> (std::exp (-static_cast<double> (i) / frames (0.03)));
            tone.left[i] *= decay;
            tone.right[i] *= decay;
        }
        input.then (tone);
    }

    for (const bool attackOnly : { true, false })
    {
        SCOPED_TRACE (attackOnly ? "attack +9 dB, sustain 0 dB" : "attack 0 dB, sustain -9 dB");
        std::vector<float> reductions;
        DynamicsEngine engine (shaperId);
        engine.prepare (rate);
        const Stereo output = render (engine, input,
                                      settings (shaperId, { { "attack", attackOnly ? 9.0f : 0.0f },
                                                            { "sustain", attackOnly ? 0.0f : -9.0f },
                                                            { "output", 0.0f } }),
                                      &reductions);
        double largestBoost = 0.0, largestCut = 0.0;

        for (std::size_t i = 0; i < input.frames(); ++i)
        {
            const float in = std::fabs (input.left[i]), out = std::fabs (output.left[i]);
            // An ulp of slack for the mix's dry + (wet - dry) at unity gain.
            if (attackOnly)
                ASSERT_GE (out, in * (1.0f - epsilon)) << "frame " << i;
            else
                ASSERT_LE (out, in * (1.0f + epsilon)) << "frame " << i;

            if (in > 1.0e-3f)
            {
                largestBoost = std::max (largestBoost, decibels (out / in));
                largestCut = std::max (largestCut, -decibels (out / in));
            }
        }

        const float mostReduction = *std::max_element (reductions.begin(), reductions.end());
        if (attackOnly)
        {
            EXPECT_GT (largestBoost, 3.0);   // the onsets were lifted
            EXPECT_EQ (mostReduction, 0.0f);
        }
        else
        {
            EXPECT_GT (largestCut, 3.0);     // the tails were cut, and the meter shows it
            EXPECT_NEAR (mostReduction, largestCut, 0.01);
        }
    }
}

//==================================================================================================
// 7: gate

struct GateCase
{
    const char* name;
    float hysteresisDb;
    float holdMs;
    bool revisitsTheBand;   // dips below the band for less than the hold, then sits inside it
    double afterDb;         // level of the final drop
    bool closes;
};

class ExactDoorHold : public testing::TestWithParam<GateCase>
{
};

TEST_P (ExactDoorHold, ClosesOnlyAfterTheHoldBelowThresholdMinusHysteresis)
{
    const GateCase& c = GetParam();
    constexpr double gateRate = 48000.0;
    const float loud = 0.1f, inBand = static_cast<float> (gainOf (-43.0));
    const float quiet = static_cast<float> (gainOf (c.afterDb));
    const int firstDrop = frames (0.5, gateRate);
    Stereo input = constant (loud, firstDrop);
    if (c.revisitsTheBand)
        input.then (constant (static_cast<float> (gainOf (-60.0)), frames (0.03, gateRate)))
            .then (constant (inBand, frames (0.2, gateRate)));

    const float before = c.revisitsTheBand ? inBand : loud;
    const auto drop = static_cast<int> (input.frames());
    input.then (constant (quiet, frames (1.0, gateRate)));

    DynamicsEngine engine (gateId);
    engine.prepare (gateRate);
    const Stereo output = render (engine, input,
                                  settings (gateId, { { "threshold", -40.0f },
                                                      { "hysteresis", c.hysteresisDb },
                                                      { "hold", c.holdMs }, { "release", 100.0f },
                                                      { "attack", 1.0f } }));

    // First frame whose gain leaves 1: the release step of a closing gate takes 2e-4 off at
    // once, while an open gate stalls within 2e-6 of 1.
    std::size_t closedAt = input.frames();
    for (std::size_t i = static_cast<std::size_t> (firstDrop); i < input.frames(); ++i)
    {
        if (output.left[i] < input.left[i] * (1.0f - 5.0e-5f))
        {
            closedAt = i;
            break;
        }
    }

    if (! c.closes)
    {
        EXPECT_EQ (closedAt, input.frames()) << "closed at frame " << closedAt << ", the drop at " << drop;
        return;
    }

    // The detector releases with 5 ms: k + 1 steps after the drop it reads
    // quiet + (before - quiet) (1 - c)^(k + 1). The hold starts afresh at the first frame below
    // threshold - hysteresis (a stay inside the band re-arms it) and counts trunc(hold x rate)
    // frames before the gate closes.
    const double c5 = 1.0 - std::exp (-1.0 / (gateRate * 0.005));
    const double closeDb = -40.0 - c.hysteresisDb;
    int below = 0;
    while (decibels (quiet + (before - quiet) * std::pow (1.0 - c5, below + 1)) >= closeDb)
        ++below;

    const auto hold = static_cast<int> (c.holdMs * gateRate * 0.001);
    // The float envelope differs from its double prediction by about 1e-6 of its value, while
    // it falls by 0.4 % a frame at the crossing: the frame is exact.
    EXPECT_EQ (closedAt, static_cast<std::size_t> (drop + below + hold)) << "the drop at " << drop;
}

INSTANTIATE_TEST_SUITE_P (
    Levels, ExactDoorHold,
    testing::ValuesIn (std::vector<GateCase> {
        { "HoldsOpenForTheHoldTime", 6.0f, 50.0f, false, -60.0, true },
        { "ZeroHoldClosesAtTheCrossing", 6.0f, 0.0f, false, -60.0, true },
        { "InsideTheHysteresisBandStaysOpen", 6.0f, 50.0f, false, -43.0, false },
        { "WithoutHysteresisTheSameLevelCloses", 0.0f, 50.0f, false, -43.0, true },
        { "TheBandReArmsTheHold", 6.0f, 50.0f, true, -60.0, true },
    }),
    caseName<GateCase>);

struct ExpanderCase
{
    const char* name;
    double levelDb;   // -infinity: silence
    float expansion;
    float rangeDb;
    double expectedDb;   // (expansion - 1)(threshold - level), at most the range
};

class ExactDoorExpander : public testing::TestWithParam<ExpanderCase>
{
};

TEST_P (ExactDoorExpander, SettlesAtTheExpansionBelowThresholdLimitedByTheRange)
{
    const ExpanderCase& c = GetParam();
    const float level = std::isfinite (c.levelDb) ? static_cast<float> (gainOf (c.levelDb)) : 0.0f;
    DynamicsEngine engine (gateId);
    engine.prepare (48000.0);
    const Stereo output = render (engine, constant (level, frames (1.0, 48000.0)),
                                  settings (gateId, { { "threshold", -40.0f },
                                                      { "expansion", c.expansion },
                                                      { "range", c.rangeDb } }));

    // The gain follower stalls within a few ulps of its target: 1e-3 dB is ample.
    EXPECT_NEAR (engine.gainReduction(), c.expectedDb, 1.0e-3);
    if (level > 0.0f)
    {
        EXPECT_NEAR (decibels (output.left.back() / level), -c.expectedDb, 1.0e-3);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Levels, ExactDoorExpander,
    testing::ValuesIn (std::vector<ExpanderCase> {
        { "ExpansionOneNeverAttenuates", -70.0, 1.0f, 60.0f, 0.0 },
        { "ExpansionOneNeverAttenuatesSilence", -std::numeric_limits<double>::infinity(), 1.0f,
          90.0f, 0.0 },
        { "OneAndAHalfToOne", -70.0, 1.5f, 60.0f, 15.0 },
        { "RangeLimitsTheDepth", -70.0, 8.0f, 60.0f, 60.0 },
        { "SilenceSettlesAtRange90", -std::numeric_limits<double>::infinity(), 8.0f, 90.0f, 90.0 },
    }),
    caseName<ExpanderCase>);

//==================================================================================================
// 8: de-esser

constexpr double deEsserRate = 48000.0;

struct DeEsserCase
{
    const char* name;
    float thresholdDb;
    float rangeDb;   // the band is loud enough that the law asks for more than this
};

class SatinHushBand : public testing::TestWithParam<DeEsserCase>
{
};

TEST_P (SatinHushBand, OnlyTheSibilantBandIsTurnedDownAndByNoMoreThanTheRange)
{
    const DeEsserCase& c = GetParam();
    const double sibilant = 6500.0, low = 200.0, amplitude = 0.4;
    const int settle = frames (0.5, deEsserRate), count = frames (1.0, deEsserRate);
    const Stereo input = sum (sine (low, deEsserRate, settle + count, amplitude),
                              sine (sibilant, deEsserRate, settle + count, amplitude));
    std::vector<float> reductions;
    DynamicsEngine engine (deEsserId);
    engine.prepare (deEsserRate);
    const Stereo output = render (engine, input,
                                  settings (deEsserId, { { "frequency", 6500.0f },
                                                         { "threshold", c.thresholdDb },
                                                         { "range", c.rangeDb }, { "width", 1.0f } }),
                                  &reductions);

    for (std::size_t i = static_cast<std::size_t> (settle); i < reductions.size(); ++i)
        ASSERT_NEAR (reductions[i], c.rangeDb, 1.0e-4f) << "frame " << i;

    // With the gain g steady, y = x - (1 - g) band(x) is a fixed filter 1 - (1 - g) H: exactly
    // g at the band's centre and barely anything five octaves below. Measured over whole
    // periods; float rounding stays far below 0.01 dB.
    const double g = gainOf (-c.rangeDb);
    for (double hz : { low, sibilant })
    {
        const double expected = decibels (std::abs (
            1.0 - (1.0 - g) * prototypeResponse (BiquadType::BandPass, hz, sibilant, 1.0, 0.0, deEsserRate)));
        const double measured = decibels (
            amplitudeAt (output.left, static_cast<std::size_t> (settle), static_cast<std::size_t> (count), hz,
                         deEsserRate)
            / amplitude);
        EXPECT_NEAR (measured, expected, 0.01) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Ranges, SatinHushBand,
    testing::ValuesIn (std::vector<DeEsserCase> {
        { "DefaultRange", -24.0f, 9.0f },
        { "FullRange", -60.0f, 24.0f },
    }),
    caseName<DeEsserCase>);

TEST (SatinHush, LeavesTheInputUntouchedWhenThereIsNothingToReduce)
{
    const int length = frames (1.0, deEsserRate);

    // Range 0: even a full-scale tone in the band passes exactly.
    const Stereo sibilant = sum (sine (6500.0, deEsserRate, length, 0.9), noise (length, 0.05f, 61u));
    DynamicsEngine noRange (deEsserId);
    noRange.prepare (deEsserRate);
    std::vector<float> reductions;
    EXPECT_TRUE (matchesDelayed (render (noRange, sibilant, settings (deEsserId, { { "range", 0.0f } }),
                                         &reductions),
                                 sibilant));
    EXPECT_EQ (*std::max_element (reductions.begin(), reductions.end()), 0.0f);

    // A full-scale 200 Hz tone reaches the 6.5 kHz band 31 dB down, below the -24 dB threshold
    // and its knee: no reduction, so not a single sample changes.
    const Stereo low = sine (200.0, deEsserRate, length, 1.0);
    DynamicsEngine engine (deEsserId);
    engine.prepare (deEsserRate);
    EXPECT_TRUE (matchesDelayed (render (engine, low, catalogDefaults (deEsserId)), low));
}

TEST (SatinHush, ListenOutputsTheBandPassSignal)
{
    const Stereo input = sum (noise (frames (0.5, deEsserRate), 0.5f, 62u),
                              sine (5000.0, deEsserRate, frames (0.5, deEsserRate), 0.4));
    DynamicsEngine engine (deEsserId);
    engine.prepare (deEsserRate);
    const Stereo output = render (engine, input,
                                  settings (deEsserId, { { "frequency", 5000.0f }, { "width", 2.5f },
                                                         { "listen", 1.0f }, { "mix", 100.0f } }));

    BiquadSection band;
    band.design (BiquadType::BandPass, 5000.0, 2.5, 0.0, deEsserRate);

    // y + (band - y) x 1, then dry + (wet - dry) x 1: four roundings of values below 2.
    for (std::size_t i = 0; i < input.frames(); ++i)
    {
        float left = input.left[i], right = input.right[i];
        band.run (left, right);
        ASSERT_NEAR (output.left[i], left, 4.0f * epsilon) << "frame " << i;
        ASSERT_NEAR (output.right[i], right, 4.0f * epsilon) << "frame " << i;
    }
}

} // namespace
} // namespace vornsuite
