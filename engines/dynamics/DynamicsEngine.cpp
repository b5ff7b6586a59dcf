/*
 * Runs one dynamics or equalizer algorithm, chosen by product ID, over stereo audio in place.
 * prepare() fixes the sample rate and clears signal state and cached coefficients, which otherwise
 * carry over from one run to the next. process() is a one-frame run through processRun(), which
 * takes the parameters once and then switches on the product. Some products receive the whole run,
 * while others go frame by frame through a shared lambda that sanitises the input and lets
 * finishFrame() mix and store the reduction for the meter.
 */
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/EqualizerChain.h"

#include <algorithm>

namespace vornsuite
{

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr double lowestSampleRate = 8000.0;
} // namespace

// The descriptor member is declared before intake, so it is already built when intake reads it.
// The lookahead ring and peak tree stay empty until prepare() sizes them.
DynamicsEngine::DynamicsEngine (int productIdToUse)
    : productId (productIdToUse),
      descriptor (makeDynamicsDescriptor (productIdToUse)),
      intake (descriptor)
{
    for (auto& section : sections)
        section.reset();
}

void DynamicsEngine::prepare (double newSampleRate)
{
    // A rate below the floor is replaced, not clamped: 4000 Hz runs at 44100, not 8000. Follower
    // coefficients divide by the rate, so zero or NaN must not get through.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate >= lowestSampleRate
                     ? newSampleRate
                     : defaultSampleRate;

    for (auto& section : sections)
        section.reset();

    envelope = {};
    gainState = 0.0f;
    crossoverState = {};
    ladderState = {};
    previousInput = {};
    outputSmoother = {};
    lfoPhase = 0.0;
    holdCounter = 0;
    gateOpen = false;
    ringPosition = 0;
    windowPeak = 0.0f;
    windowPeakValid = false;
    reductionDb = 0.0f;
    // With gainState now 0, a reading still pending here would report 240 dB instead of 0.
    limiterMeterPending = false;
    limiterWindowMs = -1.0f;
    chainSections = 0;
    ladderCutoffHz = -1.0f;
    feedbackLevel = 0.0f;
    bandGainDb = {};

    // These caches are keyed by the parameter value alone, so a follower time that stays the same
    // would keep its coefficient for the old rate.
    attackTime = {};
    releaseTime = {};
    parameterGain = {};
    parameterSlope = {};
    crossoverPoles = {};

    if (productId == 9)
    {
        latency = static_cast<int> (std::ceil (0.01 * sampleRate));
        // One slot more than the delay, so the newest frame and the one latency frames older fit
        // together. At 44100 Hz the latency is 441 and the ring holds 442 frames.
        const std::size_t ringLength = static_cast<std::size_t> (latency) + 1;
        lookaheadRing.assign (ringLength, { 0.0f, 0.0f });

        peakTreeBase = 2;
        // Rounds the leaf count up to a power of two: 442 ring slots give a base of 512 and a tree
        // of 1024 floats.
        while (peakTreeBase < ringLength)
            peakTreeBase *= 2;
        peakTree.assign (2 * peakTreeBase, 0.0f);
    }
    else
    {
        latency = 0;
        lookaheadRing.clear();
        lookaheadRing.shrink_to_fit();
        peakTree.clear();
        peakTree.shrink_to_fit();
        peakTreeBase = 0;
    }
}

float DynamicsEngine::gainReduction() const noexcept
{
    // The limiter's reading is worked out once and kept, so further calls return the stored value.
    // A gain of 0.5 reads about 6.02 dB.
    if (limiterMeterPending)
    {
        // 240 dB once the gain is below the 1e-12 floor, else -20 log10(gain), never negative.
        limiterMeterPending = false;
        const float reduction = gainState < 1.0e-12f ? 240.0f : -20.0f * std::log10 (gainState);
        reductionDb = reduction > 0.0f ? reduction : 0.0f;
    }

    return reductionDb;
}

float DynamicsEngine::bandMeter (int band) const noexcept
{
    return bandGainDb[static_cast<std::size_t> (band < 0 ? 0 : (band > 3 ? 3 : band))];
}

void DynamicsEngine::process (float& left, float& right, const float* parameters) noexcept
{
    processRun (&left, &right, 1, parameters);
}

// NaN or infinity takes the default, a finite value is clamped to its range, and slots past the
// product's count stay 0; the parameters of a run are the same for all its frames. The product
// is chosen once for the run, and its frames go through a loop of their own.
void DynamicsEngine::processRun (float* left, float* right, int frames, const float* parameters) noexcept
{
    const float* p = intake.take (parameters);

    // product (dryLeft, dryRight, peak) gives a frame's FrameResult.
    const auto run = [this, left, right, frames] (auto&& product)
    {
        for (int i = 0; i < frames; ++i)
        {
            // Both inputs are copied before finishFrame() overwrites them, and a NaN or infinity
            // becomes 0 in the dry signal too.
            const float dryLeft = sanitised (left[i]);
            const float dryRight = sanitised (right[i]);
            const float peak = std::max (std::abs (dryLeft), std::abs (dryRight));
            finishFrame (left[i], right[i], dryLeft, dryRight, product (dryLeft, dryRight, peak));
        }
    };

    switch (productId)
    {
        case 2: runFeedbackCompressor (p, left, right, frames); break;
        case 3: runBusCompressor (p, left, right, frames); break;
        case 4:
#if defined(__SSE2__) || defined(_M_X64)
            runVariableMu (p, left, right, frames);
#else
            run ([this, p] (float l, float r, float) { return processVariableMu (p, l, r); });
#endif
            break;
        case 5: runParallelCompressor (p, left, right, frames); break;
        case 6: runTransientShaper (p, left, right, frames); break;
        case 7: runGate (p, left, right, frames); break;
        case 8: runDeEsser (p, left, right, frames); break;
        case 9: runLimiter (p, left, right, frames); break;
        case 10: run ([this, p] (float l, float r, float) { return processThreeBand (p, l, r); }); break;
        case 11: case 12: case 13: case 14: case 15: case 16:
#if defined(__SSE2__) || defined(_M_X64)
            processEqualizerRun (p, left, right, frames);
#else
            run ([this, p] (float l, float r, float) { return processEqualizer (p, l, r); });
#endif
            break;
        case 17:
        {
            // Designed once per run on the stack; the lambda may hold it by reference because
            // run() finishes before this scope ends.
            EqualizerSection chain[4];
            equalizerChain (17, p, nullptr, 0, chain);
            run ([this, p, &chain] (float l, float r, float) { return processDynamicEqualizer (p, l, r, chain); });
            break;
        }
        case 18:
            // Must come before the frames, which run through the sections designed here.
            designMidSideEqualizer (p);
            run ([this, p] (float l, float r, float) { return processMidSideEqualizer (p, l, r); });
            break;
        case 19: run ([this, p] (float l, float r, float peak) { return processLadder (p, l, r, peak); }); break;
        case 20:
#if defined(__SSE2__) || defined(_M_X64)
            runVowels (p, left, right, frames);
#else
            run ([this, p] (float l, float r, float) { return processVowels (p, l, r); });
#endif
            break;

        default:
            // IDs outside the family pass through.
            run ([] (float l, float r, float)
                 {
                     // The default mix of 1 and reduction of 0 stand, so finite input comes out
                     // unchanged.
                     FrameResult result;
                     result.wet[0] = l;
                     result.wet[1] = r;
                     return result;
                 });
            break;
    }
}

//==================================================================================================
// Building blocks

} // namespace vornsuite
