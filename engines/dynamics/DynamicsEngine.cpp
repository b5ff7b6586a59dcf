#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>

namespace vornsuite
{

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr double lowestSampleRate = 8000.0;
} // namespace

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
    limiterMeterPending = false;
    limiterWindowMs = -1.0f;
    chainSections = 0;
    ladderCutoffHz = -1.0f;
    feedbackLevel = 0.0f;
    bandGainDb = {};

    attackTime = {};
    releaseTime = {};
    parameterGain = {};
    parameterSlope = {};
    crossoverPoles = {};

    if (productId == 9)
    {
        latency = static_cast<int> (std::ceil (0.01 * sampleRate));
        const std::size_t ringLength = static_cast<std::size_t> (latency) + 1;
        lookaheadRing.assign (ringLength, { 0.0f, 0.0f });

        peakTreeBase = 2;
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

// NaN or infinity takes the default, a finite value is clamped to its range, and slots past the
// product's count stay 0. The parameters of a run are the same for all its frames.
void DynamicsEngine::process (float& left, float& right, const float* parameters) noexcept
{
    processFrame (left, right, intake.take (parameters));
}

void DynamicsEngine::processRun (float* left, float* right, int frames, const float* parameters) noexcept
{
    const float* p = intake.take (parameters);
    for (int i = 0; i < frames; ++i)
        processFrame (left[i], right[i], p);
}

inline __attribute__ ((always_inline)) void DynamicsEngine::processFrame (float& left, float& right,
    const float* p) noexcept
{
    // A NaN or infinity must never reach a filter memory, envelope or ring, where it would stay.
    const float dryLeft = std::isfinite (left) ? left : 0.0f;
    const float dryRight = std::isfinite (right) ? right : 0.0f;
    const float peak = std::max (std::abs (dryLeft), std::abs (dryRight));

    FrameResult result;

    switch (productId)
    {
        case 2: result = processFeedbackCompressor (p, dryLeft, dryRight); break;
        case 3: result = processBusCompressor (p, dryLeft, dryRight); break;
        case 4: result = processVariableMu (p, dryLeft, dryRight); break;
        case 5: result = processParallelCompressor (p, dryLeft, dryRight, peak); break;
        case 6: result = processTransientShaper (p, dryLeft, dryRight, peak); break;
        case 7: result = processGate (p, dryLeft, dryRight, peak); break;
        case 8: result = processDeEsser (p, dryLeft, dryRight); break;
        case 10: result = processThreeBand (p, dryLeft, dryRight); break;
        case 11: case 12: case 13: case 14: case 15: case 16:
            result = processEqualizer (p, dryLeft, dryRight);
            break;
        case 17: result = processDynamicEqualizer (p, dryLeft, dryRight); break;
        case 18: result = processMidSideEqualizer (p, dryLeft, dryRight); break;
        case 19: result = processLadder (p, dryLeft, dryRight, peak); break;
        case 20: result = processVowels (p, dryLeft, dryRight); break;

        case 9:
            // The limiter delays, mixes and clamps on its own and writes the caller's samples.
            left = dryLeft;
            right = dryRight;
            processLimiter (p, left, right, peak);
            return;

        default:
            // IDs outside the family pass through.
            result.wet[0] = dryLeft;
            result.wet[1] = dryRight;
            break;
    }

    left = dryLeft + (result.wet[0] - dryLeft) * result.mix;
    right = dryRight + (result.wet[1] - dryRight) * result.mix;
    reductionDb = result.reduction > 0.0f ? result.reduction : 0.0f;
}

//==================================================================================================
// Building blocks

float DynamicsEngine::softKneeReduction (float overDb, float slope, float kneeDb) noexcept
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

double DynamicsEngine::followerCoefficient (float timeMs, double rate) noexcept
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


} // namespace vornsuite
