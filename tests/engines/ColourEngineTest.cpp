#include "engines/colour/ColourEngine.h"
#include "tests/support/ColourEngineTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vornsuite
{
namespace
{

using namespace colourtest;

constexpr int harmonyId = 51;
constexpr int correctionId = 50;

Parameters harmonyParameters (float key, float scale, float interval1, float interval2,
                              float spread, float outputDb = 0.0f, float mix = 1.0f)
{
    return { key, scale, interval1, interval2, spread, outputDb, mix };
}

Parameters correctionParameters (float key, float scale, float retuneMs, float amount,
                                 float outputDb = 0.0f, float mix = 1.0f)
{
    return { key, scale, retuneMs, amount, outputDb, mix };
}

// Catalog defaults of a product, with the mix chosen by the test.
Parameters defaultsOf (int productId, float mix = 1.0f)
{
    return catalogDefaults (productId, 0.0f, mix);
}

// The ratio a pitch product plays at: voice 1 for the harmony, the correction otherwise.
float activeRatio (const ColourEngine& engine, int productId)
{
    return productId == harmonyId ? engine.voiceRatioOf (0) : engine.correctionRatioNow();
}

std::vector<float> tone (double freqHz, double sampleRate, int frames, double amplitude = 0.5)
{
    std::vector<float> samples (static_cast<std::size_t> (frames));

    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t> (i)]
            = static_cast<float> (amplitude * std::sin (2.0 * pi * freqHz * i / sampleRate));

    return samples;
}

// Left carries the tone, right its negation: the detector hears (left + right) / 2 = 0, so the
// voices work from their no-pitch note while each channel still has a clean tone to shift.
Stereo antiphaseTone (double freqHz, double sampleRate, int frames)
{
    Stereo input { tone (freqHz, sampleRate, frames), {} };
    for (float sample : input.left)
        input.right.push_back (-sample);
    return input;
}

Stereo monoTone (double freqHz, double sampleRate, int frames)
{
    const auto samples = tone (freqHz, sampleRate, frames);
    return { samples, samples };
}

// Frequency from upward zero crossings, interpolated within each sample pair.
double zeroCrossingHz (const std::vector<float>& x, std::size_t begin, double sampleRate)
{
    double first = 0.0, last = 0.0;
    int crossings = 0;

    for (std::size_t i = begin; i + 1 < x.size(); ++i)
    {
        if (x[i] <= 0.0f && x[i + 1] > 0.0f)
        {
            const double t = static_cast<double> (i) + x[i] / double (x[i] - x[i + 1]);
            if (crossings++ == 0)
                first = t;
            last = t;
        }
    }

    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

// Amplitude of one sinusoid, Hann-windowed DFT at exactly freqHz.
double toneAmplitude (const std::vector<float>& x, std::size_t begin, double freqHz,
                      double sampleRate)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    const std::size_t count = x.size() - begin;

    for (std::size_t n = 0; n < count; ++n)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * n / count);
        sum += window * x[begin + n] * std::polar (1.0, -2.0 * pi * freqHz * n / sampleRate);
        windowSum += window;
    }

    return 2.0 * std::abs (sum) / windowSum;
}

double semitonesToRatio (double semitones) { return std::pow (2.0, semitones / 12.0); }
double noteOfHz (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }
double hzOfNote (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

// A voice-like waveform at a phase in radians: the fundamental and three falling harmonics.
double voicePartials (double phase)
{
    return std::sin (phase) + 0.5 * std::sin (2 * phase) + 0.3 * std::sin (3 * phase)
           + 0.15 * std::sin (4 * phase);
}

//==================================================================================================
// Frame skeleton

TEST (ColourFrame, NonFiniteInputIsProcessedAsZero)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    // At mix 0 a product without latency returns its sanitised dry input unchanged.
    for (float bad : badValues)
    {
        ColourEngine engine (22);
        engine.prepare (48000.0);
        const Parameters parameters { 6.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.0f };
        float left = bad, right = 0.25f;
        engine.process (left, right, parameters.data());
        EXPECT_EQ (left, 0.0f);
        EXPECT_EQ (right, 0.25f);
    }

    // Left NaN, right valid: both channels come out exactly as if the left input were 0.
    for (int productId : { correctionId, harmonyId })
    {
        SCOPED_TRACE (productId);
        const auto parameters = defaultsOf (productId, 0.5f);
        ColourEngine poisoned (productId), reference (productId);
        poisoned.prepare (48000.0);
        reference.prepare (48000.0);
        const auto right = tone (445.0, 48000.0, 9600);

        for (std::size_t i = 0; i < right.size(); ++i)
        {
            float badLeft = badValues[i % 3], poisonedRight = right[i];
            float zeroLeft = 0.0f, referenceRight = right[i];
            poisoned.process (badLeft, poisonedRight, parameters.data());
            reference.process (zeroLeft, referenceRight, parameters.data());
            ASSERT_EQ (badLeft, zeroLeft) << "frame " << i;
            ASSERT_EQ (poisonedRight, referenceRight) << "frame " << i;
        }

        EXPECT_GT (reference.detectedPitchHz(), 0.0f);   // the right channel was really analysed
    }
}

struct LatencyCase
{
    int productId;
    double sampleRate;   // 0: construct only, never prepare
    int expectedLatency;
};

class ColourLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P (ColourLatency, MixZeroGivesTheInputDelayedByTheLatency)
{
    const auto& c = GetParam();
    ColourEngine engine (c.productId);
    if (c.sampleRate > 0.0)
        engine.prepare (c.sampleRate);
    ASSERT_EQ (engine.latencySamples(), c.expectedLatency);

    // Output at +12 dB must not touch the dry path.
    auto parameters = defaultsOf (c.productId, 0.0f);
    const int outputSlot = ColourEngine::parameterCountFor (c.productId) - 2;
    parameters[static_cast<std::size_t> (outputSlot)] = 12.0f;
    const double rate = c.sampleRate > 0.0 ? c.sampleRate : 48000.0;
    const auto input = monoTone (331.0, rate, 2 * c.expectedLatency + 5000);
    const auto output = render (engine, input, parameters);

    // The input is mono, so each channel is checked against the same delayed tone.
    EXPECT_TRUE (matchesDelayed (output, input, static_cast<std::size_t> (c.expectedLatency)));
}

INSTANTIATE_TEST_SUITE_P (Products, ColourLatency,
                          ::testing::Values (LatencyCase { 51, 48000.0, 1440 },
                                             LatencyCase { 50, 48000.0, 1440 },
                                             LatencyCase { 51, 44100.0, 1323 },
                                             LatencyCase { 50, 44100.0, 1323 },
                                             LatencyCase { 51, 0.0, 1440 },
                                             LatencyCase { 21, 48000.0, 192 },
                                             LatencyCase { 23, 44100.0, 176 },
                                             LatencyCase { 53, 48000.0, 0 }));

TEST (ColourFrame, OutputGainScalesOnlyTheWetPart)
{
    const auto input = monoTone (300.0, 48000.0, 12000);

    for (float outputDb : { -12.0f, 6.0f })
    {
        SCOPED_TRACE (outputDb);
        ColourEngine wetEngine (harmonyId), dryEngine (harmonyId), mixedEngine (harmonyId);
        for (auto* engine : { &wetEngine, &dryEngine, &mixedEngine })
            engine->prepare (48000.0);

        const auto wet = render (wetEngine, input, harmonyParameters (0, 1, 4, 7, 0.5f, 0, 1));
        const auto dry = render (dryEngine, input, harmonyParameters (0, 1, 4, 7, 0.5f, 0, 0));
        const auto mixed = render (mixedEngine, input,
                                   harmonyParameters (0, 1, 4, 7, 0.5f, outputDb, 0.5f));
        const double gain = std::pow (10.0, outputDb / 20.0);

        for (std::size_t i = 0; i < input.left.size(); ++i)
        {
            ASSERT_NEAR (mixed.left[i], dry.left[i] + 0.5 * (wet.left[i] * gain - dry.left[i]),
                         2e-6);
            ASSERT_NEAR (mixed.right[i], dry.right[i] + 0.5 * (wet.right[i] * gain - dry.right[i]),
                         2e-6);
        }
    }
}

TEST (ColourFrame, DecimationFactorFollowsTheRate)
{
    EXPECT_EQ (ColourEngine (harmonyId).decimationFactor(), 6);

    const std::pair<double, int> cases[] = { { 44100.0, 5 }, { 48000.0, 6 }, { 96000.0, 12 },
                                             { 8000.0, 1 },  { 4000.0, 1 },  { 15999.0, 1 } };
    ColourEngine engine (harmonyId);

    for (const auto& [rate, factor] : cases)
    {
        engine.prepare (rate);
        EXPECT_EQ (engine.decimationFactor(), factor) << rate;
    }
}

TEST (ColourFrame, UnusableRatesKeepThePreviousRate)
{
    ColourEngine engine (harmonyId);
    engine.prepare (44100.0);

    for (double rate : { 0.0, -48000.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        engine.prepare (rate);
        EXPECT_EQ (engine.currentSampleRate(), 44100.0);
        EXPECT_EQ (engine.latencySamples(), 1323);
    }

    const auto output = render (engine, monoTone (300.0, 44100.0, 4000),
                                harmonyParameters (0, 1, 4, 7, 0.7f));
    for (float sample : output.left)
        ASSERT_TRUE (std::isfinite (sample));
}

//==================================================================================================
// Impulse response

TEST (ColourImpulseResponse, ProceduralResponseIsNormalisedAndSurvivesPrepare)
{
    ColourEngine engine (53);
    EXPECT_TRUE (engine.impulseResponseTaps().empty());
    engine.prepare (48000.0);

    const auto taps = engine.impulseResponseTaps();
    ASSERT_EQ (taps.size(), 256u);

    double absoluteSum = 0.0;
    for (float tap : taps)
        absoluteSum += std::abs (tap);
    EXPECT_NEAR (absoluteSum, 1.0 / 0.45, 1e-5);

    // Shape: two decaying partials, 2400 Hz and 420 Hz, relative to tap 10.
    const auto shape = [] (std::size_t i)
    {
        const double t = i / 48000.0;
        const double partials = std::sin (2 * pi * 2400 * t) + 0.35 * std::sin (2 * pi * 420 * t);
        return partials * std::exp (-1800 * t);
    };
    for (std::size_t i : { 3, 40, 200 })
        EXPECT_NEAR (taps[i] / taps[10], shape (i) / shape (10), 1e-4) << i;

    engine.prepare (44100.0);
    EXPECT_EQ (engine.impulseResponseTaps(), taps);
}

TEST (ColourImpulseResponse, SuppliedResponseIsKeptUpTo2048Taps)
{
    struct Case
    {
        std::size_t supplied;
        std::size_t kept;
    };

    for (const auto& c : { Case { 0, 1 }, Case { 300, 300 }, Case { 5000, 2048 } })
    {
        SCOPED_TRACE (c.supplied);
        std::vector<float> taps (c.supplied);
        for (std::size_t i = 0; i < taps.size(); ++i)
            taps[i] = 0.5f - 0.001f * static_cast<float> (i % 700);

        ColourEngine engine (53);
        engine.setImpulseResponse (taps);
        engine.prepare (96000.0);   // a supplied response is never replaced or normalised
        const auto& kept = engine.impulseResponseTaps();
        ASSERT_EQ (kept.size(), c.kept);

        if (c.supplied == 0)
            EXPECT_EQ (kept[0], 1.0f);
        else
            EXPECT_TRUE (std::equal (kept.begin(), kept.end(), taps.begin()));
    }
}

//==================================================================================================
// Building blocks

TEST (ColourBuildingBlocks, DecibelsAndCoefficients)
{
    const std::pair<float, double> gains[] = { { 0.0f, 1.0 }, { -20.0f, 0.1 },
                                               { 12.0f, 3.981071705534973 }, { -6.0206f, 0.5 } };
    for (const auto& [dB, gain] : gains)
        EXPECT_NEAR (ColourEngine::decibelsToGain (dB), gain, gain * 1e-5) << dB;

    ColourEngine engine (25);
    engine.prepare (48000.0);
    EXPECT_NEAR (engine.lowpassCoefficient (1000.0f), std::exp (-2 * pi * 1000 / 48000), 1e-7);
    EXPECT_NEAR (engine.followerCoefficient (0.02), std::exp (-1.0 / 960.0), 1e-7);
    EXPECT_NEAR (engine.shaperCoefficient(), std::exp (-2 * pi * 0.42 / 4), 1e-7);
    EXPECT_EQ (engine.clampedCutoffHz (1.0f), 5.0f);
    EXPECT_EQ (engine.clampedCutoffHz (std::nanf ("")), 5.0f);
    EXPECT_EQ (engine.clampedCutoffHz (1000.0f), 1000.0f);
    EXPECT_EQ (engine.clampedCutoffHz (1.0e6f), 21600.0f);
}

TEST (ColourBuildingBlocks, DecayingMemoriesFlushToZeroInsteadOfTurningSubnormal)
{
    float lowpass = 1.0f;
    float dcInput = 0.0f, dcOutput = 0.0f;
    ColourEngine::dcBlock (1.0f, dcInput, dcOutput);   // a unit step, then silence

    for (int i = 0; i < 40000; ++i)
    {
        ColourEngine::onePole (lowpass, 0.0f, 0.9f);
        ColourEngine::dcBlock (0.0f, dcInput, dcOutput);
        ASSERT_NE (std::fpclassify (lowpass), FP_SUBNORMAL) << i;
        ASSERT_NE (std::fpclassify (dcOutput), FP_SUBNORMAL) << i;
    }

    EXPECT_EQ (lowpass, 0.0f);
    EXPECT_EQ (dcOutput, 0.0f);

    // The blocker passes a step and then removes the constant part.
    float in = 0.0f, out = 0.0f;
    EXPECT_EQ (ColourEngine::dcBlock (1.0f, in, out), 1.0f);
    float y = 1.0f;
    for (int i = 0; i < 5000; ++i)
        y = ColourEngine::dcBlock (1.0f, in, out);
    EXPECT_LT (std::abs (y), 1e-6f);
}

TEST (ColourBuildingBlocks, RingReadInterpolatesWrapsAndStaysInside)
{
    const std::vector<float> ring { 0, 10, 20, 30, 40, 50, 60, 70 };

    struct Case
    {
        std::size_t writeIndex;
        float delay;
        float expected;
    };

    const Case cases[] = {
        { 5, 0.0f, 50.0f },      // the sample written this frame
        { 5, 1.25f, 37.5f },
        { 5, 6.5f, 65.0f },      // wraps below 0
        { 0, 0.5f, 35.0f },      // interpolates between the last and the first slot
        { 3, std::nanf (""), 30.0f },
        { 3, -4.0f, 30.0f },
        { 3, 1.0e9f, 40.0f },    // held at size - 1
        { 3, std::numeric_limits<float>::infinity(), 40.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ColourEngine::readRing (ring, c.writeIndex, c.delay), c.expected)
            << c.writeIndex << " " << c.delay;
}

TEST (ColourBuildingBlocks, HannWeightFollowsTheRaisedCosine)
{
    // Exact where the shifter's taps wrap (0 and 1 for the first tap, 0.5 for the second).
    EXPECT_EQ (ColourEngine::hannWeight (0.0), 0.0f);
    EXPECT_EQ (ColourEngine::hannWeight (0.5), 1.0f);
    EXPECT_EQ (ColourEngine::hannWeight (1.0), 0.0f);

    for (int i = 0; i <= 4000; ++i)
    {
        const double phase = i / 4000.0;
        ASSERT_NEAR (ColourEngine::hannWeight (phase), 0.5 - 0.5 * std::cos (2 * pi * phase), 1e-7)
            << phase;
    }
}

TEST (ColourBuildingBlocks, NoiseIsUniformInUnitRange)
{
    std::uint32_t state = 73919u;
    double sum = 0.0, sumOfSquares = 0.0;
    constexpr int draws = 200000;

    for (int i = 0; i < draws; ++i)
    {
        const float value = ColourEngine::nextNoise (state);
        ASSERT_GE (value, -1.0f);
        ASSERT_LE (value, 1.0f);
        ASSERT_NE (state, 0u);
        sum += value;
        sumOfSquares += value * value;
    }

    EXPECT_NEAR (sum / draws, 0.0, 0.01);
    EXPECT_NEAR (sumOfSquares / draws, 1.0 / 3.0, 0.01);
}

TEST (ColourBuildingBlocks, OversampledShaperCallsTheCurveFourTimesAndFilters)
{
    ColourEngine engine (24);
    engine.prepare (48000.0);
    ColourEngine::ShaperState state;
    std::vector<float> seen;
    const auto clip = [&seen] (float u)
    {
        seen.push_back (u);
        return u > 0.5f ? 0.5f : u;
    };

    float y = ColourEngine::oversampledShape (state, 1.0f, engine.shaperCoefficient(), clip);
    EXPECT_EQ (seen, (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f }));
    EXPECT_GT (y, 0.0f);
    EXPECT_LT (y, 0.5f);   // the lowpasses smooth the step

    for (int i = 0; i < 100; ++i)
        y = ColourEngine::oversampledShape (state, 1.0f, engine.shaperCoefficient(), clip);
    EXPECT_NEAR (y, 0.5f, 1e-6f);
}

//==================================================================================================
// Scale snap

TEST (ColourScaleSnap, NearestAllowedNoteWithTheLowerWinningTies)
{
    struct Case
    {
        float target;
        int key;
        int scale;
        int expected;
    };

    const Case cases[] = {
        { 64.0f, 0, 1, 64 },    { 63.0f, 2, 1, 62 },   { 60.0f, 2, 1, 59 },   { 73.0f, 0, 1, 72 },
        { 73.17f, 0, 1, 74 },   { 64.5f, 0, 1, 64 },   { 64.5f, 0, 0, 65 },   { 63.4f, 0, 0, 63 },
        { 64.0f, 0, 2, 63 },    { 69.0f, 0, 2, 68 },   { 66.0f, 0, 7, 65 },   { 69.17f, 1, 1, 70 },
        { -3.5f, 0, 0, -4 },    { 61.0f, 11, 1, 61 },  { 61.0f, -1, 1, 61 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ColourEngine::snapToScale (c.target, c.key, c.scale), c.expected)
            << c.target << " key " << c.key << " scale " << c.scale;
}

//==================================================================================================
// Pitch detector

// The detector written straight from its definition: per lag, three plain sums over the window.
class PlainDetector
{
public:
    explicit PlainDetector (double sampleRateToUse)
        : sampleRate (sampleRateToUse),
          factor (std::max (1, static_cast<int> (sampleRateToUse / 8000)))
    {
    }

    void feed (float left, float right)
    {
        if (++counter < factor)
            return;
        counter = 0;
        ring[static_cast<std::size_t> (writeIndex)] = (left + right) * 0.5f;
        writeIndex = (writeIndex + 1) % 1024;
        if (++hop <= 127)
            return;
        hop = 0;
        hz = analyse();
    }

    float hz = 0.0f;

private:
    double valueBack (int age) const   // 0 = newest
    {
        return ring[static_cast<std::size_t> (((writeIndex - 1 - age) % 1024 + 1024) % 1024)];
    }

    float analyse() const
    {
        double energy = 0.0;
        for (int n = 0; n < 512; ++n)
            energy += valueBack (n) * valueBack (n);
        if (energy < 0.0001)
            return 0.0f;

        const double r = sampleRate / factor;
        const int minLag = std::max (2, static_cast<int> (r / 1000));
        const int maxLag = std::min (400, static_cast<int> (r / 65));
        float previous = -1.0f, beforePrevious = -1.0f, best = -1.0f;
        int bestLag = 0;
        std::vector<float> correlations (static_cast<std::size_t> (maxLag + 1));
        const auto c = [&correlations] (int lag) -> double
        { return correlations[static_cast<std::size_t> (lag)]; };

        // The chosen lag L becomes a frequency at the vertex of the parabola through c(L - 1),
        // c(L), c(L + 1), when both neighbours were evaluated and the three bend down.
        const auto frequencyAt = [&] (int lag)
        {
            if (lag - 1 < minLag || lag + 1 > maxLag)
                return static_cast<float> (r / lag);
            const double curvature = c (lag - 1) - 2 * c (lag) + c (lag + 1);
            if (! (curvature < 0))
                return static_cast<float> (r / lag);
            const double offset = 0.5 * (c (lag - 1) - c (lag + 1)) / curvature;
            return static_cast<float> (r / (lag + std::clamp (offset, -0.5, 0.5)));
        };

        for (int lag = minLag; lag <= maxLag; ++lag)
        {
            double cross = 0.0, own = 0.0, lagged = 0.0;
            for (int n = 511; n >= 0; --n)
            {
                cross += valueBack (n) * valueBack (n + lag);
                own += valueBack (n) * valueBack (n);
                lagged += valueBack (n + lag) * valueBack (n + lag);
            }
            const double product = own * lagged;
            const auto now = static_cast<float> (product > 1e-20 ? cross / std::sqrt (product)
                                                                 : cross / 1e-10);
            correlations[static_cast<std::size_t> (lag)] = now;
            if (previous > beforePrevious && now < previous && previous > 0.88f)
                return frequencyAt (lag - 1);
            if (now > best)
            {
                best = now;
                bestLag = lag;
            }
            beforePrevious = previous;
            previous = now;
        }

        return best > 0.7f && bestLag > 0 ? frequencyAt (bestLag) : 0.0f;
    }

    double sampleRate;
    int factor;
    std::array<float, 1024> ring {};
    int writeIndex = 0, counter = 0, hop = 0;
};

TEST (ColourPitchDetector, DecisionsMatchThePlainCorrelation)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        bool findsPitch;   // guards against a table of signals that never reach a decision
        float (*signal) (int frame, double rate);
    };

    const Case cases[] = {
        { "sine 220", 48000.0, true,
          [] (int i, double r) { return float (0.5 * std::sin (2 * pi * 220 * i / r)); } },
        { "sine 523 at 44.1k", 44100.0, true,
          [] (int i, double r) { return float (0.3 * std::sin (2 * pi * 523.25 * i / r)); } },
        { "rich 196", 48000.0, true, [] (int i, double r)
          {
              double s = 0;
              for (int h = 1; h <= 8; ++h)
                  s += std::sin (2 * pi * 196 * h * i / r) / h;
              return float (0.3 * s);
          } },
        { "gliding vibrato", 96000.0, true, [] (int i, double r)
          {
              const double t = i / r;
              const double vibrato = 0.3 * std::sin (2 * pi * 5 * t);
              return float (0.4 * std::sin (2 * pi * (180 * t + 40 * t * t) + vibrato));
          } },
        { "onset after silence", 48000.0, true, [] (int i, double r)
          { return i < 20000 ? 0.0f : float (0.6 * std::sin (2 * pi * 310 * i / r)); } },
        { "decaying pluck", 48000.0, true, [] (int i, double r)
          { return float (0.9 * std::exp (-3.0 * i / r) * std::sin (2 * pi * 146.8 * i / r)); } },
        // Below about 79 Hz the first lag already correlates above 0.88: reported as r / minLag.
        { "low sine 60", 48000.0, true,
          [] (int i, double r) { return float (0.5 * std::sin (2 * pi * 60 * i / r)); } },
        { "pulses near the longest lag", 48000.0, true, [] (int i, double r)
          { return std::fmod (i * 66.5 / r, 1.0) < 0.05 ? 0.8f : -0.04f; } },
        // A period just past the longest lag: the strongest lag is the last, with no right
        // neighbour to read between.
        { "pulses at the longest lag", 48000.0, true, [] (int i, double r)
          { return std::fmod (i * 65.02 / r, 1.0) < 0.05 ? 0.8f : -0.04f; } },
        // The first local maximum (about 0.84, at the 300 Hz period) is refused; 150 Hz is found.
        { "weak subharmonic", 48000.0, true, [] (int i, double r)
          {
              return float (0.5 * std::sin (2 * pi * 300 * i / r)
                            + 0.147 * std::sin (2 * pi * 150 * i / r));
          } },
        // Noise holds every peak below 0.88: the strongest lag is taken and read between lags.
        { "noisy 220", 48000.0, true, [] (int i, double r)
          {
              std::uint32_t s = static_cast<std::uint32_t> (i) * 2654435761u + 12345u;
              const double sine = 0.5 * std::sin (2 * pi * 220 * i / r);
              return float (sine) + 0.3f * ColourEngine::nextNoise (s);
          } },
        // Every lag correlates exactly 1: no peak, and the first lag of the maximum is kept.
        { "constant", 48000.0, true, [] (int, double) { return 0.5f; } },
        // A -180 dB tone cut by noise bursts: when a burst has just begun, the lagged windows
        // past it hold only the whisper, far below the rounding of a naively slid energy sum.
        { "whisper and bursts", 48000.0, false, [] (int i, double r)
          {
              std::uint32_t s = static_cast<std::uint32_t> (i) * 2654435761u + 12345u;
              return i % 6000 < 4800 ? float (1e-9 * std::sin (2 * pi * 233 * i / r))
                                     : 0.8f * ColourEngine::nextNoise (s);
          } },
        { "noise", 48000.0, false, [] (int i, double)
          {
              std::uint32_t s = static_cast<std::uint32_t> (i) * 2654435761u + 12345u;
              return ColourEngine::nextNoise (s) * 0.3f;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ColourEngine engine (harmonyId);
        engine.prepare (c.sampleRate);
        PlainDetector plain (c.sampleRate);
        const auto parameters = harmonyParameters (0, 1, 4, 7, 0.7f);
        int pitchedFrames = 0;

        for (int i = 0; i < static_cast<int> (c.sampleRate * 1.5); ++i)
        {
            float left = c.signal (i, c.sampleRate), right = left;
            plain.feed (left, right);
            engine.process (left, right, parameters.data());
            ASSERT_EQ (engine.detectedPitchHz(), plain.hz) << "frame " << i;
            pitchedFrames += plain.hz > 0.0f ? 1 : 0;
        }

        EXPECT_EQ (pitchedFrames > 0, c.findsPitch);
    }
}

struct SteadyToneCase
{
    const char* name;
    double sampleRate;
    bool voiceLike;   // false: a plain sine
};

class SteadyTone : public ::testing::TestWithParam<SteadyToneCase> {};

TEST_P (SteadyTone, PitchIsReadBetweenTheLagsOfTheDecimatedStream)
{
    const auto& c = GetParam();
    const auto frames = static_cast<int> (c.sampleRate * 0.3);

    // Quarter-tone steps put the period anywhere between two lags. Above 600 Hz a period spans
    // only 9 to 13 lags, and three of them fit the sharper peak of a tone with partials less well.
    for (double hz = 100.0; hz <= 900.0; hz *= std::pow (2.0, 1.0 / 24.0))
    {
        ColourEngine engine (harmonyId);
        engine.prepare (c.sampleRate);
        const auto parameters = harmonyParameters (0, 1, 4, 7, 0.7f);
        double worstCents = 0.0;

        for (int i = 0; i < frames; ++i)
        {
            const double phase = 2.0 * pi * hz * i / c.sampleRate;
            float left = static_cast<float> (0.3 * (c.voiceLike ? voicePartials (phase)
                                                                : std::sin (phase)));
            float right = left;
            engine.process (left, right, parameters.data());

            // Every analysis of the second half sees the tone alone.
            if (i >= frames / 2)
                worstCents = std::max (worstCents,
                                       std::abs (centsBetween (engine.detectedPitchHz(), hz)));
        }

        EXPECT_LT (worstCents, hz < 600.0 ? 5.0 : 10.0) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndWaveforms, SteadyTone,
    ::testing::Values (SteadyToneCase { "sine48k", 48000.0, false },
                       SteadyToneCase { "sine44k1", 44100.0, false },
                       SteadyToneCase { "voice48k", 48000.0, true },
                       SteadyToneCase { "voice44k1", 44100.0, true },
                       SteadyToneCase { "voice96k", 96000.0, true }),
    [] (const auto& test) { return std::string (test.param.name); });

//==================================================================================================
// Key-aware dual harmony (51)

struct NoPitchCase
{
    float key;
    float scale;
    float interval1;
    float interval2;
    int expectedShift1;
    int expectedShift2;
};

class HarmonyWithoutPitch : public ::testing::TestWithParam<NoPitchCase> {};

TEST_P (HarmonyWithoutPitch, VoicesShiftByTheSnappedIntervalFromMiddleC)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0, inputHz = 300.0;   // 300 Hz: the two taps stay in phase
    ColourEngine engine (harmonyId);
    engine.prepare (rate);

    // Spread 1 puts voice 1 alone on the left and voice 2 alone on the right.
    const auto output = render (engine, antiphaseTone (inputHz, rate, 72000),
                                harmonyParameters (c.key, c.scale, c.interval1, c.interval2, 1.0f));

    ASSERT_EQ (engine.detectedPitchHz(), 0.0f);
    const double expected1 = semitonesToRatio (c.expectedShift1);
    const double expected2 = semitonesToRatio (c.expectedShift2);
    EXPECT_NEAR (engine.voiceRatioOf (0), expected1, expected1 * 1e-4);
    EXPECT_NEAR (engine.voiceRatioOf (1), expected2, expected2 * 1e-4);
    const double hz1 = inputHz * expected1, hz2 = inputHz * expected2;
    EXPECT_NEAR (zeroCrossingHz (output.left, 48000, rate), hz1, hz1 * 2e-4);
    EXPECT_NEAR (zeroCrossingHz (output.right, 48000, rate), hz2, hz2 * 2e-4);
}

INSTANTIATE_TEST_SUITE_P (KeysAndScales, HarmonyWithoutPitch,
                          ::testing::Values (NoPitchCase { 0, 1, 4, 7, 4, 7 },    // C major
                                             NoPitchCase { 2, 1, 3, 0, 2, -1 },   // D major ties
                                             NoPitchCase { 0, 2, 4, 9, 3, 8 },    // C minor ties
                                             NoPitchCase { 0, 0, -5, 12, -5, 12 }));

struct DetectedCase
{
    double sampleRate;
    float scale;
    float interval;
    int expectedTargetNote;
};

class HarmonyWithPitch : public ::testing::TestWithParam<DetectedCase> {};

TEST_P (HarmonyWithPitch, DetectedNoteIsHarmonisedOnTheScale)
{
    const auto& c = GetParam();
    ColourEngine engine (harmonyId);
    engine.prepare (c.sampleRate);
    render (engine, monoTone (440.0, c.sampleRate, static_cast<int> (c.sampleRate * 0.6)),
            harmonyParameters (0, c.scale, c.interval, c.interval, 0.7f));

    // The period of 440 Hz lies between two lags of the decimated stream at 48 and 44.1 kHz. At
    // 48 kHz the nearest whole lag alone reads 444.4 Hz, 17 cents sharp, and the voices with it.
    EXPECT_NEAR (centsBetween (engine.detectedPitchHz(), 440.0), 0.0, 3.0);
    const double shift = c.expectedTargetNote - 69;
    for (int voice : { 0, 1 })
        EXPECT_NEAR (12.0 * std::log2 (engine.voiceRatioOf (voice)), shift, 0.05) << voice;
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndScales, HarmonyWithPitch,
    ::testing::Values (DetectedCase { 48000.0, 1, 3, 72 },    // C major: C5
                       DetectedCase { 44100.0, 1, 3, 72 },
                       DetectedCase { 48000.0, 0, 4, 73 },    // chromatic grid
                       DetectedCase { 48000.0, 1, 7, 76 },
                       DetectedCase { 44100.0, 2, 6, 75 },    // C minor: Eb
                       DetectedCase { 8800.0, 1, 3, 72 }));   // no decimation: lag 20 exactly

TEST (Harmony, SpreadPullsTheOtherVoiceOutOfEachSide)
{
    constexpr double rate = 48000.0;
    const auto input = antiphaseTone (300.0, rate, 96000);
    const double hz1 = 300.0 * semitonesToRatio (4), hz2 = 300.0 * semitonesToRatio (7);

    for (float spread : { 0.0f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (spread);
        ColourEngine engine (harmonyId);
        engine.prepare (rate);
        const auto output = render (engine, input, harmonyParameters (0, 1, 4, 7, spread));

        // Each voice of an input tone of amplitude 0.5 comes out at 0.6 x 0.5 x its gain.
        EXPECT_NEAR (toneAmplitude (output.left, 48000, hz1, rate), 0.3, 0.01);
        EXPECT_NEAR (toneAmplitude (output.left, 48000, hz2, rate), 0.3 * (1 - spread), 0.01);
        EXPECT_NEAR (toneAmplitude (output.right, 48000, hz1, rate), 0.3 * (1 - spread), 0.01);
        EXPECT_NEAR (toneAmplitude (output.right, 48000, hz2, rate), 0.3, 0.01);
    }
}

TEST (Harmony, UnisonVoicesReadTheDelayedInputAtFullWeight)
{
    // Key C, intervals 0, no pitch: ratios stay 1 and phases 0, so each voice is exactly the
    // input delayed by the latency and the wet signal is 0.6 x (2 - spread) of it.
    const auto input = antiphaseTone (257.0, 48000.0, 6000);

    for (float spread : { 0.0f, 0.7f, 1.0f })
    {
        SCOPED_TRACE (spread);
        ColourEngine engine (harmonyId);
        engine.prepare (48000.0);
        const auto output = render (engine, input, harmonyParameters (0, 1, 0, 0, spread));
        EXPECT_EQ (engine.voiceRatioOf (0), 1.0f);
        EXPECT_EQ (engine.voiceRatioOf (1), 1.0f);

        for (std::size_t i = 1440; i < input.left.size(); ++i)
        {
            ASSERT_NEAR (output.left[i], 0.6 * (2 - spread) * input.left[i - 1440], 1e-6) << i;
            ASSERT_NEAR (output.right[i], 0.6 * (2 - spread) * input.right[i - 1440], 1e-6) << i;
        }
    }
}

TEST (Harmony, TapWrapsAreHiddenByTheCrossfade)
{
    // At 110 Hz the two taps are 2.2 periods apart, so a tap heard while its delay jumps by a
    // whole window would step the output by up to 0.6. Heard properly, each shifted voice is
    // a smooth 0.3-amplitude tone: consecutive samples differ by little more than
    // 2 pi f_out / rate x 0.3, under 0.01 even an octave up.
    const auto input = antiphaseTone (110.0, 48000.0, 48000);

    for (float interval : { 12.0f, 7.0f, -12.0f })
    {
        SCOPED_TRACE (interval);
        ColourEngine engine (harmonyId);
        engine.prepare (48000.0);
        const auto output = render (engine, input, harmonyParameters (0, 0, interval, 0, 1.0f));

        float largestStep = 0.0f;
        for (std::size_t i = 4800; i < output.left.size(); ++i)
            largestStep = std::max (largestStep, std::abs (output.left[i] - output.left[i - 1]));

        EXPECT_LT (largestStep, 0.015f);
        EXPECT_GT (largestStep, 0.001f);   // the voice really sounds
    }
}

TEST (Harmony, SilenceReturnsTheVoicesToTheNoPitchTargets)
{
    constexpr int toneFrames = 24000;
    ColourEngine engine (harmonyId);
    engine.prepare (48000.0);
    const auto parameters = harmonyParameters (0, 1, 4, 7, 0.7f);
    render (engine, monoTone (440.0, 48000.0, toneFrames), parameters);
    ASSERT_GT (engine.detectedPitchHz(), 0.0f);
    ASSERT_GT (std::abs (engine.voiceRatioOf (0) - semitonesToRatio (4)), 0.01);

    // Once the newest 512 decimated values are silent, the next analysis drops the pitch.
    int framesUntilNoPitch = -1;
    for (int i = 0; i < 24000; ++i)
    {
        float left = 0.0f, right = 0.0f;
        engine.process (left, right, parameters.data());
        if (framesUntilNoPitch < 0 && engine.detectedPitchHz() == 0.0f)
            framesUntilNoPitch = i;
    }

    EXPECT_GE (framesUntilNoPitch, 0);
    EXPECT_LE (framesUntilNoPitch, (512 + 128) * 6);
    EXPECT_NEAR (engine.voiceRatioOf (0), semitonesToRatio (4), semitonesToRatio (4) * 1e-4);
    EXPECT_NEAR (engine.voiceRatioOf (1), semitonesToRatio (7), semitonesToRatio (7) * 1e-4);
}

//==================================================================================================
// Pitch correction (50)

TEST (PitchCorrection, RatioWithinATenThousandthOfOnePassesTheDelayedInputExactly)
{
    // Amount 0 keeps the ratio at exactly 1; amount 0.004 settles it 4e-5 below 1, where the
    // shifter is bypassed rather than letting its window drift for minutes.
    for (float amount : { 0.0f, 0.004f })
    {
        SCOPED_TRACE (amount);
        ColourEngine engine (correctionId);
        engine.prepare (48000.0);
        const auto input = monoTone (445.0, 48000.0, 48000);
        const auto output = render (engine, input, correctionParameters (0, 0, 1, amount));

        EXPECT_GT (engine.detectedPitchHz(), 0.0f);
        EXPECT_LT (std::abs (engine.correctionRatioNow() - 1.0f), 1e-4f);
        EXPECT_EQ (engine.correctionRatioNow() == 1.0f, amount == 0.0f);

        EXPECT_TRUE (matchesDelayed (output, input, 1440, 1440));
    }
}

struct CorrectionCase
{
    double inputHz;
    float key;
    float scale;
    float amount;
    int correctedNote;
};

class PitchCorrectionTarget : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P (PitchCorrectionTarget, RatioSettlesOnTheSnappedNote)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    ColourEngine engine (correctionId);
    engine.prepare (rate);
    const auto output = render (engine, monoTone (c.inputHz, rate, 48000),
                                correctionParameters (c.key, c.scale, 10, c.amount));

    // 445 and 450 Hz share lag 18 of the 8 kHz detector stream; read between lags, each keeps
    // its own pitch, and the correction is measured from it.
    ASSERT_NEAR (centsBetween (engine.detectedPitchHz(), c.inputHz), 0.0, 1.0);
    const double expected = semitonesToRatio ((c.correctedNote - noteOfHz (c.inputHz)) * c.amount);
    EXPECT_NEAR (centsBetween (engine.correctionRatioNow(), expected), 0.0, 1.0);

    // At 450 Hz the shifter's taps are whole periods apart, so the output is a clean tone.
    if (c.inputHz == 450.0)
    {
        EXPECT_NEAR (centsBetween (zeroCrossingHz (output.left, 24000, rate), 450.0 * expected),
                     0.0, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    KeysAndAmounts, PitchCorrectionTarget,
    ::testing::Values (CorrectionCase { 445.0, 0, 0, 1.0f, 69 },   // 20 cents sharp
                       CorrectionCase { 450.0, 0, 0, 1.0f, 69 },
                       CorrectionCase { 450.0, 0, 1, 1.0f, 69 },   // A is in C major
                       CorrectionCase { 450.0, 1, 1, 1.0f, 70 },   // C# major: A# is nearer
                       CorrectionCase { 450.0, 0, 2, 1.0f, 70 },   // C minor: Bb is nearer
                       CorrectionCase { 450.0, 0, 0, 0.5f, 69 }));

//==================================================================================================
// Pitch of a sung melody, measured from the output

// One note of a legato line: an equal-tempered note and how far the singer is off it.
struct SungNote
{
    int note;
    double centsOff;
};

// Notes of the vocal range, 21 to 40 cents sharp or flat.
const std::vector<SungNote> offKeyMelody {
    { 57, 32.0 },  { 60, -27.0 }, { 62, 38.0 },  { 64, -35.0 }, { 65, 24.0 },  { 67, -22.0 },
    { 69, 38.0 },  { 72, -31.0 }, { 71, 27.0 },  { 67, 40.0 },  { 64, -38.0 }, { 62, 21.0 },
    { 55, -29.0 }, { 53, 34.0 },
};

// The voice-like tone sung legato: the phase runs on across the note changes.
std::vector<float> sungLine (const std::vector<SungNote>& notes, double sampleRate,
                             int framesPerNote)
{
    std::vector<float> samples;
    double phase = 0.0;

    for (const auto& sung : notes)
    {
        const double step = 2.0 * pi * hzOfNote (sung.note + sung.centsOff / 100.0) / sampleRate;

        for (int i = 0; i < framesPerNote; ++i)
        {
            samples.push_back (static_cast<float> (0.3 * voicePartials (phase)));
            phase = std::fmod (phase + step, 2.0 * pi);
        }
    }

    return samples;
}

// Frequency of the component near nominalHz in x[begin, end): the signal is mixed down by
// nominalHz in Hann-windowed 40 ms frames every 5 ms, and the slope of the unwrapped phase of
// those frames (least squares over the frame centres) is the offset from nominalHz. Harmonics
// fall far outside the window's main lobe, and the phase of a steady tone grows exactly linearly,
// so a clean tone is measured to a small fraction of a cent.
double fundamentalHz (const std::vector<float>& x, std::size_t begin, std::size_t end,
                      double nominalHz, double sampleRate)
{
    const auto frame = static_cast<std::size_t> (0.04 * sampleRate);
    const std::size_t hop = frame / 8;
    const double omega = 2.0 * pi * nominalHz / sampleRate;
    std::vector<double> centres, phases;

    for (std::size_t start = begin; start + frame <= end; start += hop)
    {
        std::complex<double> sum;
        for (std::size_t n = 0; n < frame; ++n)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * pi * (n + 0.5) / frame);
            sum += window * x[start + n] * std::polar (1.0, -omega * double (start + n));
        }

        double phase = std::arg (sum);
        if (! phases.empty())
            phase += 2.0 * pi * std::round ((phases.back() - phase) / (2.0 * pi));
        centres.push_back (start + 0.5 * (frame - 1.0));
        phases.push_back (phase);
    }

    const auto count = static_cast<double> (centres.size());
    double meanT = 0.0, meanP = 0.0;
    for (std::size_t k = 0; k < centres.size(); ++k)
    {
        meanT += centres[k] / count;
        meanP += phases[k] / count;
    }
    double covariance = 0.0, variance = 0.0;
    for (std::size_t k = 0; k < centres.size(); ++k)
    {
        covariance += (centres[k] - meanT) * (phases[k] - meanP);
        variance += (centres[k] - meanT) * (centres[k] - meanT);
    }

    return nominalHz + covariance / variance * sampleRate / (2.0 * pi);
}

class OffKeyMelody : public ::testing::TestWithParam<double> {};

TEST_P (OffKeyMelody, ChromaticCorrectionLandsEveryNoteOnTheNearestNote)
{
    const double rate = GetParam();
    const auto framesPerNote = static_cast<std::size_t> (rate / 2);
    const auto line = sungLine (offKeyMelody, rate, static_cast<int> (framesPerNote));
    ColourEngine engine (correctionId);
    engine.prepare (rate);
    const auto latency = static_cast<std::size_t> (engine.latencySamples());
    const auto output = render (engine, { line, line }, correctionParameters (0, 0, 40, 1));

    // From half-way through a note plus the latency (the correction has settled and the delayed
    // signal is this note's) until the next note reaches the detector.
    std::vector<double> errors;

    for (std::size_t k = 0; k < offKeyMelody.size(); ++k)
    {
        const auto& sung = offKeyMelody[k];
        const double sungHz = hzOfNote (sung.note + sung.centsOff / 100.0);
        const std::size_t begin = k * framesPerNote + framesPerNote / 2 + latency;
        const std::size_t end = (k + 1) * framesPerNote;
        ASSERT_NEAR (centsBetween (fundamentalHz (line, begin, end, sungHz, rate), sungHz), 0.0,
                     0.05) << "note " << k;

        const double error = centsBetween (fundamentalHz (output.left, begin, end, sungHz, rate),
                                           hzOfNote (sung.note));
        EXPECT_LT (std::abs (error), 5.0) << "note " << k;
        EXPECT_LE (std::abs (error), std::abs (sung.centsOff)) << "note " << k;
        errors.push_back (std::abs (error));
    }

    std::sort (errors.begin(), errors.end());
    EXPECT_LT (errors[errors.size() / 2], 3.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, OffKeyMelody, ::testing::Values (48000.0, 44100.0));

//==================================================================================================
// Ratio glides of both products

struct GlideCase
{
    int productId;
    float retuneMs;   // pitch correction only
    double timeConstantSeconds;
};

class RatioGlide : public ::testing::TestWithParam<GlideCase> {};

TEST_P (RatioGlide, RemainingDistanceFallsByEPerTimeConstant)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    constexpr std::size_t switchAt = 24000;
    const bool harmony = c.productId == harmonyId;

    // Harmony: silence (no pitch) with the intervals stepping from 0 to 12, target ratio 2.
    // Correction: a 445 Hz tone with the amount stepping from 0 to 1, target ratio 440 Hz over
    // the detected pitch, which moves by only hundredths of a cent from one analysis to the next.
    const auto before = harmony ? harmonyParameters (0, 1, 0, 0, 0.7f)
                                : correctionParameters (0, 0, c.retuneMs, 0);
    const auto after = harmony ? harmonyParameters (0, 1, 12, 12, 0.7f)
                               : correctionParameters (0, 0, c.retuneMs, 1);
    const auto input = harmony ? Stereo { std::vector<float> (48000), std::vector<float> (48000) }
                               : monoTone (445.0, rate, 48000);
    const auto timeConstant = static_cast<std::size_t> (std::lround (c.timeConstantSeconds * rate));

    ColourEngine engine (c.productId);
    engine.prepare (rate);
    const auto ratio = [&] { return activeRatio (engine, c.productId); };
    const auto target = [&] { return harmony ? 2.0 : 440.0 / engine.detectedPitchHz(); };
    std::vector<double> remaining;

    for (std::size_t i = 0; i < input.left.size(); ++i)
    {
        float left = input.left[i], right = input.right[i];
        engine.process (left, right, (i < switchAt ? before : after).data());

        if (i + 1 == switchAt)
        {
            ASSERT_EQ (ratio(), 1.0f);
        }
        if (i + 1 == switchAt + timeConstant || i + 1 == switchAt + 2 * timeConstant)
            remaining.push_back ((ratio() - target()) / (1.0 - target()));
    }

    ASSERT_EQ (remaining.size(), 2u);
    EXPECT_NEAR (remaining[0], std::exp (-1.0), 0.01);
    EXPECT_NEAR (remaining[1], std::exp (-2.0), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Products, RatioGlide,
                          ::testing::Values (GlideCase { harmonyId, 0.0f, 0.02 },
                                             GlideCase { correctionId, 1.0f, 0.001 },
                                             GlideCase { correctionId, 20.0f, 0.02 },
                                             GlideCase { correctionId, 100.0f, 0.1 }));

//==================================================================================================
// Robustness

TEST (ColourRobustness, LongSilenceGivesFiniteNormalOutput)
{
    for (int productId : { correctionId, harmonyId })
    {
        SCOPED_TRACE (productId);
        ColourEngine engine (productId);
        engine.prepare (44100.0);
        const auto parameters = defaultsOf (productId, 0.5f);
        render (engine, monoTone (392.0, 44100.0, 22050), parameters);
        ASSERT_TRUE (silenceStaysFiniteAndNormal (engine, parameters, 44100 * 20));

        float left = 0.0f, right = 0.0f;
        engine.process (left, right, parameters.data());
        EXPECT_EQ (left, 0.0f);
        EXPECT_EQ (right, 0.0f);
        EXPECT_EQ (engine.detectedPitchHz(), 0.0f);
        EXPECT_EQ (std::fpclassify (activeRatio (engine, productId)), FP_NORMAL);
    }
}

TEST (ColourRobustness, HostileParametersDoNotBreakTheEngine)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), infinity, -infinity,
                              3.0e38f, -3.0e38f, 1000.0f };
    const auto input = monoTone (445.0, 48000.0, 9600);

    for (int productId : { correctionId, harmonyId })
    {
        const auto sane = defaultsOf (productId);

        // Slots 0 to 3 feed the pitch state of both products (key, scale, then the intervals or
        // retune and amount); output, mix and spread only scale the frame they arrive in.
        for (int slot = 0; slot < 4; ++slot)
        {
            for (float value : hostile)
            {
                SCOPED_TRACE (::testing::Message() << productId << " slot " << slot << " = "
                                                   << value);
                ColourEngine engine (productId);
                engine.prepare (48000.0);
                auto parameters = sane;
                parameters[static_cast<std::size_t> (slot)] = value;

                // Hostile values, then sane ones again: every frame stays finite throughout.
                for (const auto& frame : { parameters, sane })
                {
                    const auto output = render (engine, input, frame);
                    for (std::size_t i = 0; i < output.left.size(); ++i)
                        ASSERT_TRUE (std::isfinite (output.left[i] + output.right[i])) << i;
                }

                const float ratio = activeRatio (engine, productId);
                EXPECT_TRUE (std::isfinite (ratio) && ratio > 0.0f) << ratio;
            }
        }
    }
}

} // namespace
} // namespace vornsuite
