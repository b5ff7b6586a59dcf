#pragma once

#include "core/ProductCatalog.h"
#include "engines/BuildingBlocks.h"
#include "engines/dynamics/BiquadSection.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vornsuite
{

struct EqualizerSection;

// DSP engine of the Dynamics / EQ family (products 2 to 20), in place, a run of frames per call
// (or one). The product ID chooses the algorithm once per run, and each product's run loops over
// its frames itself; Engine, reached through Model<DynamicsEngine>, is the one virtual boundary.
class DynamicsEngine
{
public:
    // Remembers the product and its catalog record; runs at 44100 Hz until the first prepare().
    explicit DynamicsEngine (int productId);

    // Stores the rate (not finite or below 8000 Hz runs at 44100), clears every signal state
    // and sizes the limiter's ring. Allocates for product 9 only; never on the audio path.
    void prepare (double sampleRate);
    // One frame in place. parameters holds 32 values in catalog order, or is null (defaults).
    void process (float& left, float& right, const float* parameters) noexcept;
    // `frames` frames in place with the same parameters, as many process() calls would give.
    void processRun (float* left, float* right, int frames, const float* parameters) noexcept;
    // Signed gain in dB of dynamic band 0..3 (product 17); band is clamped.
    float bandMeter (int band) const noexcept;
    // Frames by which the output lags the input: ceil(0.01 x rate) for product 9, else 0.
    int latencySamples() const noexcept { return latency; }
    // Gain reduction of the last frame in dB, never negative.
    float gainReduction() const noexcept;
    double currentSampleRate() const noexcept { return sampleRate; }

    //==============================================================================================
    // Building blocks shared by the product algorithms.

    // 10^(0.05 dB) in single precision.
    static float decibelsToGain (float dB) noexcept { return vornsuite::decibelsToGain (dB); }
    // 20 log10(max(level, 1e-12)): silence reads -240 dB.
    static float levelDb (float level) noexcept
    {
        return fastGainToDecibels (level > 1.0e-12f ? level : 1.0e-12f);
    }
    // Reduction in dB of the soft-knee law for a level overDb above threshold, slope
    // s = 1 - 1/ratio and knee width kneeDb (0 gives the hard knee s x max(o, 0)).
    static float softKneeReduction (float overDb, float slope, float kneeDb) noexcept
    {
        if (! (kneeDb > 0.0f))
            return slope * (overDb > 0.0f ? overDb : 0.0f);

        const float halfKnee = 0.5f * kneeDb;

        if (overDb <= -halfKnee)
            return 0.0f;

        if (overDb < halfKnee)
        {
            const float intoKnee = overDb + halfKnee;
            return slope * intoKnee * intoKnee / (2.0f * kneeDb);
        }

        return slope * overDb;
    }

    // Follower coefficient -expm1(-1 / (rate x t x 0.001)) for t ms, t held above 0.001 ms.
    static double followerCoefficient (float timeMs, double rate) noexcept
    {
        const double t = timeMs > 0.001f ? static_cast<double> (timeMs) : 0.001;
        const double x = -1.0 / (rate * t * 0.001);

        // Product 4 moves its release time on every frame, where a library expm1 would dominate.
        // For |x| < 1/64 six terms of the series leave a relative error below 1e-14, far inside
        // the single precision the coefficient is used in.
        if (x > -1.0 / 64.0)
            return -(x * (1.0 + x * (1.0 / 2.0 + x * (1.0 / 6.0 + x * (1.0 / 24.0
                                                                       + x * (1.0 / 120.0 + x / 720.0))))));

        return -std::expm1 (x);
    }
    // One follower step of e toward x with coefficient c, in single precision.
    static float followerStep (float e, float x, double c) noexcept
    {
        return e + static_cast<float> (c) * (x - e);
    }

private:
    static constexpr int sectionCount = 16;

    // A follower coefficient recomputed only when its time changes: the times come from smoothed
    // parameters that mostly hold still, and expm1 per frame would dominate. The steps use it in
    // single precision; prepare() clears the caches, so the rate is never stale.
    float cachedFollowerCoefficient (CachedValue& cache, float timeMs) const noexcept
    {
        return cached (cache, timeMs, [this] (float t) { return static_cast<float> (followerCoefficient (t, sampleRate)); });
    }

    // Peak follower on envelope[slot]: attack toward a rising x, release otherwise; flushed.
    void followPeak (int slot, float x, CachedValue& attack, float attackMs, CachedValue& release,
                     float releaseMs) noexcept
    {
        float& e = envelope[static_cast<std::size_t> (slot)];
        const float c = x <= e ? cachedFollowerCoefficient (release, releaseMs)
                               : cachedFollowerCoefficient (attack, attackMs);
        flushedOnePole (e, x, c);
    }

    // The attack and release coefficients of a follower whose times hold for a run.
    struct FollowerCoefficients
    {
        float attack, release;
    };

    FollowerCoefficients followerCoefficients (int slot, float attackMs, float releaseMs) noexcept
    {
        const auto i = static_cast<std::size_t> (slot);
        return { cachedFollowerCoefficient (attackTime[i], attackMs),
                 cachedFollowerCoefficient (releaseTime[i], releaseMs) };
    }

    // followPeak with the coefficients taken for the run.
    void followPeak (int slot, float x, FollowerCoefficients c) noexcept
    {
        float& e = envelope[static_cast<std::size_t> (slot)];
        flushedOnePole (e, x, x <= e ? c.release : c.attack);
    }

    // The slope 1 - 1/ratio of a ratio parameter.
    static float cachedSlope (CachedValue& cache, float ratio) noexcept
    {
        return cached (cache, ratio, [] (float r) { return 1.0f - 1.0f / r; });
    }

    // What a product algorithm hands back to the frame: the wet pair, the mix fraction and the
    // reduction in dB.
    struct FrameResult
    {
        float wet[2] { 0.0f, 0.0f };
        float mix = 1.0f;
        float reduction = 0.0f;
    };

    // A NaN or infinity must never reach a filter memory, envelope or ring, where it would stay.
    static float sanitised (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    // The frame's output: dry + (wet - dry) x mix per channel, and the reduction it reports.
    void finishFrame (float& left, float& right, float dryLeft, float dryRight, const FrameResult& result) noexcept
    {
        left = dryLeft + (result.wet[0] - dryLeft) * result.mix;
        right = dryRight + (result.wet[1] - dryRight) * result.mix;
        reductionDb = result.reduction > 0.0f ? result.reduction : 0.0f;
    }

    // A run of frames in passes over chunks of it. detect (dryLeft, dryRight, peak) advances the
    // followers frame after frame and returns what the gain law needs of the frame; shape
    // (dryLeft, dryRight, detected) gives the frame's FrameResult and feeds nothing into the next
    // frame, so the exp and log of one frame overlap those of the next instead of waiting for
    // them; filter (FrameResult&) is what follows the gain law with a memory of its own, in frame
    // order. Each frame gets exactly the arithmetic one pass over it would give.
    template <typename Detect, typename Shape, typename Filter>
    void runInPasses (float* left, float* right, int frames, Detect&& detect, Shape&& shape, Filter&& filter) noexcept
    {
        constexpr int chunk = 8;
        using Detected = decltype (detect (0.0f, 0.0f, 0.0f));
        Detected detected[chunk];
        FrameResult results[chunk];
        float dry[2][chunk];

        for (int start = 0; start < frames; start += chunk)
        {
            const int n = std::min (chunk, frames - start);
            float* l = left + start;
            float* r = right + start;
            for (int i = 0; i < n; ++i)
            {
                dry[0][i] = sanitised (l[i]);
                dry[1][i] = sanitised (r[i]);
                detected[i] = detect (dry[0][i], dry[1][i], std::max (std::abs (dry[0][i]), std::abs (dry[1][i])));
            }
            for (int i = 0; i < n; ++i)
                results[i] = shape (dry[0][i], dry[1][i], detected[i]);
            for (int i = 0; i < n; ++i)
            {
                filter (results[i]);
                finishFrame (l[i], r[i], dry[0][i], dry[1][i], results[i]);
            }
        }
    }

    // Compressors and limiter (CompressorProducts.cpp).
    void runFeedbackCompressor (const float* p, float* left, float* right, int frames) noexcept;
    void runBusCompressor (const float* p, float* left, float* right, int frames) noexcept;
    // Product 4: over a run where SSE2 is there, one frame at a time elsewhere.
    void runVariableMu (const float* p, float* left, float* right, int frames) noexcept;
    FrameResult processVariableMu (const float* p, float left, float right) noexcept;
    void runParallelCompressor (const float* p, float* left, float* right, int frames) noexcept;
    void runLimiter (const float* p, float* left, float* right, int frames) noexcept;
    FrameResult processThreeBand (const float* p, float left, float right) noexcept;
    // Largest input peak over ring leaves [first, last] (inclusive, first <= last).
    float peakTreeMaximum (std::size_t first, std::size_t last) const noexcept;
    // Lookahead window in frames for a lookahead in ms, within [1, latency].
    std::size_t limiterWindow (float lookaheadMs) noexcept;

    // Equalizers (EqualizerProducts.cpp): 11 to 16 run their chain as listed; 17 and 18 have
    // paths of their own.
    FrameResult processEqualizer (const float* p, float left, float right) noexcept;
    // 11 to 16 over a run of frames: the chain section by section over the whole run.
    void processEqualizerRun (const float* p, float* left, float* right, int frames) noexcept;
    // Redesigns the chain of 11 to 16 when a parameter moved since it was last designed.
    void designEqualizerChain (const float* p) noexcept;
    // The designed chain of 11 to 16 over `frames` frames of both channels, in place.
    void runEqualizerChain (float* left, float* right, int frames) noexcept;
    // chain: product 17's chain for the run's parameters (its curve 0).
    FrameResult processDynamicEqualizer (const float* p, float left, float right,
                                         const EqualizerSection* chain) noexcept;
    // Runs sections designed by designMidSideEqualizer for the same parameters.
    FrameResult processMidSideEqualizer (const float* p, float left, float right) noexcept;
    void designMidSideEqualizer (const float* p) noexcept;
    // Output gain and mix of an equalizer (1 where it has none).
    float equalizerGain (const float* p) noexcept;
    float equalizerMixFraction (const float* p) const noexcept;

    // Ladder filter and vowel resonators (FilterEffectProducts.cpp).
    FrameResult processLadder (const float* p, float left, float right, float peak) noexcept;
    FrameResult processVowels (const float* p, float left, float right) noexcept;
    // The vowels over a run, the resonators designed into registers on every frame.
    void runVowels (const float* p, float* left, float* right, int frames) noexcept;

    // Transient shaper, gate and de-esser (ShaperGateProducts.cpp).
    void runTransientShaper (const float* p, float* left, float* right, int frames) noexcept;
    void runGate (const float* p, float* left, float* right, int frames) noexcept;
    void runDeEsser (const float* p, float* left, float* right, int frames) noexcept;

    // Kept first: every frame starts by switching on it.
    int productId = 0;
    ProductDescriptor descriptor;
    ParameterIntake intake;
    double sampleRate = 44100.0;
    double lfoPhase = 0.0;
    int latency = 0;
    int holdCounter = 0;
    bool gateOpen = false;
    mutable float reductionDb = 0.0f;   // the limiter fills it in on reading
    float feedbackLevel = 0.0f;
    std::array<float, 4> bandGainDb {};
    std::array<BiquadSection, sectionCount> sections {};
    std::array<float, 4> envelope {};
    float gainState = 0.0f;
    std::array<std::array<float, 2>, 2> crossoverState {};   // [channel][low, mid]
    std::array<std::array<double, 4>, 2> ladderState {};
    std::array<float, 2> previousInput {};
    std::array<double, 2> outputSmoother {};
    std::vector<std::array<float, 2>> lookaheadRing;
    std::vector<float> peakTree;
    std::size_t peakTreeBase = 0;
    std::size_t ringPosition = 0;              // frames since prepare, modulo the ring length
    float windowPeak = 0.0f;                   // maximum of the limiter's last window
    bool windowPeakValid = false;
    std::size_t windowPeakFrames = 0;          // the window length it was taken over
    // The limiter's reading is derived from gainState when it is read, not on every frame.
    mutable bool limiterMeterPending = false;

    // Derived caches (not signal state); prepare() invalidates them.
    std::array<CachedValue, 4> attackTime {};
    std::array<CachedValue, 4> releaseTime {};
    std::array<CachedValue, 3> parameterGain {};
    std::array<CachedValue, 1> parameterSlope {};   // 1 - 1/ratio of the ratio parameters
    float limiterWindowMs = -1.0f;
    // The parameters the equalizer's sections were last designed from; 0 sections = none yet.
    std::array<float, kMaxParameters> chainParameters {};
    // The wet pairs of a run of equalizer frames.
    static constexpr int equalizerRunLength = 256;
    std::array<float, equalizerRunLength> runWet[2] {};
    int chainSections = 0;
    std::size_t limiterWindowFrames = 1;
    float ladderCutoffHz = -1.0f;              // the cutoff ladderG was taken for (prepare() clears it)
    double ladderG = 0.0;
    struct CrossoverPoles
    {
        float lowHz = -1.0f, highHz = -1.0f;
        float low = 0.0f, high = 0.0f;   // 1 - a of each one-pole
    } crossoverPoles;
};

} // namespace vornsuite
