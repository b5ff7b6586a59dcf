// Gain-reduction products of the Dynamics engine: 2 fast feedback compressor, 3 linked bus
// compressor, 4 program-dependent variable mu, 5 aligned parallel compressor, 9 lookahead
// sample-peak limiter and 10 complementary three-band compressor.

#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>

namespace vornsuite
{

void DynamicsEngine::runFeedbackCompressor (const float* p, float* left, float* right, int frames) noexcept
{
    const float inputGain = cachedGain (parameterGain[0], p[0]);
    const float outputGain = cachedGain (parameterGain[1], p[4]);
    const auto follower = followerCoefficients (0, p[1], p[2]);
    const float mix = p[6] * 0.01f;
    float reduction = 0.0f;
#if ! VORN_REFERENCE_MATH
    constexpr double decibelsPerOctave = 6.02059991327962390427;   // 20 log10(2)
    constexpr double thresholdOctaves = 18.0 / decibelsPerOctave;
    // The reduction in 256ths of an octave, negative, at most 72 dB.
    constexpr double deepest = -256.0 * 72.0 / decibelsPerOctave;
    const double slope = -256.0 * (p[3] - 1.0f);
    double down = 0.0;
#endif

    for (int i = 0; i < frames; ++i)
    {
        const float dryLeft = sanitised (left[i]);
        const float dryRight = sanitised (right[i]);

        // The detector hears the compressor's own output of the previous frame.
        followPeak (0, feedbackLevel, follower);

        // Fixed threshold of -18 dBFS on the fed-back peak; with the factor (ratio - 1) the loop
        // settles at the ratio.
#if VORN_REFERENCE_MATH
        const float feedback = (-18.0f - levelDb (envelope[0])) * (p[3] - 1.0f);
        reduction = feedback >= 0.0f ? 0.0f : (feedback < -72.0f ? 72.0f : -feedback);
        const float gain = fastDecibelsToGain (-reduction);
#else
        // In octaves of gain the law is one log and one exp with nothing rounded between them:
        // gain = (level / 10^(-18/20))^-(ratio - 1), at most 72 dB down. This loop waits on its
        // own output every frame, so the conversions' length is its speed.
        const double under = fastLog2Plus (envelope[0] > 1.0e-12f ? envelope[0] : 1.0e-12f, thresholdOctaves) * slope;
        down = std::min (std::max (under, deepest), 0.0);
        const float gain = static_cast<float> (fastmath::exp2Of256ths (down));
#endif

        const float driven[2] = { inputGain * dryLeft, inputGain * dryRight };
        float y[2] = { driven[0] * gain, driven[1] * gain };
        // max(|a g|, |b g|) is max(|a|, |b|) g to the bit for a gain that is never negative, and
        // the larger input is known before the gain is.
        feedbackLevel = std::max (std::abs (driven[0]), std::abs (driven[1])) * gain;

        float shaped[2] = { 1.8f * y[0], 1.8f * y[1] };
        fastTanhPair (shaped[0], shaped[1]);

        const float dry[2] = { dryLeft, dryRight };
        float* out[2] = { left + i, right + i };
        for (int ch = 0; ch < 2; ++ch)
        {
            const float coloured = (shaped[ch] / 1.8f - y[ch]) * p[5] + y[ch];
            *out[ch] = dry[ch] + (coloured * outputGain - dry[ch]) * mix;
        }
    }

#if ! VORN_REFERENCE_MATH
    reduction = static_cast<float> (down * (-decibelsPerOctave / 256.0));
#endif
    if (frames > 0)
        reductionDb = reduction > 0.0f ? reduction : 0.0f;
}

void DynamicsEngine::runBusCompressor (const float* p, float* left, float* right, int frames) noexcept
{
    // The side chain is highpassed; the gain lands on the unfiltered input.
    sections[12].design (BiquadType::HighPass, p[4], 0.707, 0.0, sampleRate);
    const auto follower = followerCoefficients (0, p[2], p[3]);
    const auto detect = [this, follower] (float dryLeft, float dryRight, float)
    {
        float sideLeft = dryLeft, sideRight = dryRight;
        sections[12].run (sideLeft, sideRight);
        followPeak (0, std::max (std::abs (sideLeft), std::abs (sideRight)), follower);
        return envelope[0];
    };

    const float slope = cachedSlope (parameterSlope[0], p[1]);
    const float makeup = cachedGain (parameterGain[0], p[6]);
    const auto shape = [p, slope, makeup] (float dryLeft, float dryRight, float level)
    {
        const float over = levelDb (level) - p[0];
        const float reduction = softKneeReduction (over, slope, p[5]);
        const float gain = fastDecibelsToGain (-reduction);

        FrameResult result;
        result.wet[0] = dryLeft * gain * makeup;
        result.wet[1] = dryRight * gain * makeup;
        result.mix = p[7] * 0.01f;
        result.reduction = reduction;
        return result;
    };

    runInPasses (left, right, frames, detect, shape, [] (FrameResult&) {});
}

#if defined(__SSE2__) || defined(_M_X64)
void DynamicsEngine::runVariableMu (const float* p, float* left, float* right, int frames) noexcept
{
    const float drive = cachedGain (parameterGain[0], p[0]);
    const float balance = cachedGain (parameterGain[1], 0.5f * p[3]);
    const float leftDrive = drive * balance, rightDrive = drive / balance;
    const auto power = followerCoefficients (0, p[4], p[2]);
    const auto program = followerCoefficients (1, 100.0f, 3.0f * p[2]);
    const float gainAttack = cachedFollowerCoefficient (attackTime[2], p[4]);
    const double h = 3.0 * static_cast<double> (p[5]) + 1.0;
    const float outputGain = cachedGain (parameterGain[2], p[6]);
    const float mix = p[7] * 0.01f;

    // Per chunk of frames, in passes: the power and program followers frame after frame; the
    // ratio law and the program-dependent release (which wait on nothing of the frame before);
    // the gain follower; the shaper's two curves; its 0.65 smoother. Each frame gets the
    // arithmetic of one pass over it.
    constexpr int chunk = 8;
    float dry[2][chunk], x[2][chunk], rms[chunk], program1[chunk], target[chunk], release[chunk], reduction[chunk];
    __m128d curves[2][chunk];
    const __m128d vh = _mm_set1_pd (h), smoothing = _mm_set1_pd (0.65);
    __m128d y = _mm_setr_pd (outputSmoother[0], outputSmoother[1]);

    for (int start = 0; start < frames; start += chunk)
    {
        const int n = std::min (chunk, frames - start);
        float* const l = left + start;
        float* const r = right + start;

        for (int i = 0; i < n; ++i)
        {
            dry[0][i] = sanitised (l[i]);
            dry[1][i] = sanitised (r[i]);
            x[0][i] = leftDrive * dry[0][i];
            x[1][i] = rightDrive * dry[1][i];
            // Power, then the program level that stretches the recovery of loud material.
            followPeak (0, (x[0][i] * x[0][i] + x[1][i] * x[1][i]) / 2.0f, power);
            rms[i] = std::sqrt (envelope[0]);
            followPeak (1, rms[i], program);
            program1[i] = envelope[1];
        }

        for (int i = 0; i < n; ++i)
        {
            // The ratio grows from 1.25:1 at the threshold toward 5:1 with the level above it.
            const float over = levelDb (rms[i]) - p[1];
            const float j = over > 0.0f ? fastExp (-over / 18.0f) : 1.0f;
            const float ratio = 1.25f + 3.75f * (1.0f - j);
            target[i] = softKneeReduction (over, 1.0f - 1.0f / ratio, 12.0f);
            release[i] = static_cast<float> (followerCoefficient ((1.0f + program1[i]) * p[2], sampleRate));
        }

        for (int i = 0; i < n; ++i)
        {
            float& e = envelope[2];
            flushedOnePole (e, target[i], target[i] <= e ? release[i] : gainAttack);
            reduction[i] = e;
        }

        // The half-sample point and the current sample both pass through the curve and the 0.65
        // smoother: a 2x oversampled shaper with its own decimation lowpass. The two channels are
        // the two lanes.
        for (int i = 0; i < n; ++i)
        {
            const float gain = fastDecibelsToGain (-reduction[i]);
            const float shaped[2] = { x[0][i] * gain, x[1][i] * gain };
            const __m128d g = _mm_setr_pd (shaped[0], shaped[1]);
            const __m128d u = _mm_setr_pd (previousInput[0], previousInput[1]);
            const __m128d half = _mm_mul_pd (_mm_mul_pd (_mm_add_pd (u, g), _mm_set1_pd (0.5)), vh);
            curves[0][i] = _mm_div_pd (quickTanh2 (half), vh);
            curves[1][i] = _mm_div_pd (quickTanh2 (_mm_mul_pd (g, vh)), vh);
            previousInput = { shaped[0], shaped[1] };
        }

        for (int i = 0; i < n; ++i)
        {
            const __m128d k = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (curves[0][i], y), smoothing), y);
            const __m128d next = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (curves[1][i], k), smoothing), k);
            // Flushed like every other memory of this engine, so silence ends in exact zeros.
            y = flushedTiny2 (next);
            alignas (16) double lanes[2];
            _mm_store_pd (lanes, next);
            FrameResult result;
            result.wet[0] = static_cast<float> (lanes[0]) * outputGain;
            result.wet[1] = static_cast<float> (lanes[1]) * outputGain;
            result.mix = mix;
            result.reduction = reduction[i];
            finishFrame (l[i], r[i], dry[0][i], dry[1][i], result);
        }
    }

    alignas (16) double lanes[2];
    _mm_store_pd (lanes, y);
    outputSmoother = { lanes[0], lanes[1] };
}
#else
DynamicsEngine::FrameResult DynamicsEngine::processVariableMu (const float* p, float left,
                                                               float right) noexcept
{
    const float drive = cachedGain (parameterGain[0], p[0]);
    const float balance = cachedGain (parameterGain[1], 0.5f * p[3]);
    const float x[2] = { drive * balance * left, (drive / balance) * right };

    // Power, then the program level that stretches the recovery of loud material.
    const float power = (x[0] * x[0] + x[1] * x[1]) / 2.0f;
    followPeak (0, power, attackTime[0], p[4], releaseTime[0], p[2]);
    const float rms = std::sqrt (envelope[0]);
    followPeak (1, rms, attackTime[1], 100.0f, releaseTime[1], 3.0f * p[2]);

    // The ratio grows from 1.25:1 at the threshold toward 5:1 with the level above it.
    const float over = levelDb (rms) - p[1];
    const float j = over > 0.0f ? fastExp (-over / 18.0f) : 1.0f;
    const float ratio = 1.25f + 3.75f * (1.0f - j);
    const float target = softKneeReduction (over, 1.0f - 1.0f / ratio, 12.0f);

    followPeak (2, target, attackTime[2], p[4], releaseTime[2], (1.0f + envelope[1]) * p[2]);
    const float gain = fastDecibelsToGain (-envelope[2]);

    // The half-sample point and the current sample both pass through the curve and the 0.65
    // smoother: a 2x oversampled shaper with its own decimation lowpass.
    const double h = 3.0 * static_cast<double> (p[5]) + 1.0;
    const float outputGain = cachedGain (parameterGain[2], p[6]);
    FrameResult result;

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const float shaped = x[ch] * gain;
        const double g = shaped;
        const double u = previousInput[ch];
        const double y = outputSmoother[ch];
        const double k = (preciseTanh ((u + g) * 0.5 * h) / h - y) * 0.65 + y;
        const double next = (preciseTanh (g * h) / h - k) * 0.65 + k;

        previousInput[ch] = shaped;
        // Flushed like every other memory of this engine, so silence ends in exact zeros.
        outputSmoother[ch] = flushedTiny (next);
        result.wet[ch] = static_cast<float> (next) * outputGain;
    }

    result.mix = p[7] * 0.01f;
    result.reduction = envelope[2];
    return result;
}
#endif

void DynamicsEngine::runParallelCompressor (const float* p, float* left, float* right, int frames) noexcept
{
    const auto follower = followerCoefficients (0, p[1], p[2]);
    const auto detect = [this, follower] (float, float, float peak)
    {
        followPeak (0, peak, follower);
        return envelope[0];
    };

    // crush 0 %: -12 dB at 4:1 with no make-up; 100 %: -48 dB at 40:1 with 24 dB.
    const float threshold = -12.0f - 0.36f * p[0];
    const float slope = cached (parameterSlope[0], p[0],
                                [] (float crush) { return 1.0f - 1.0f / (4.0f + 0.36f * crush); });
    const auto shape = [p, threshold, slope] (float dryLeft, float dryRight, float level)
    {
        const float reduction = softKneeReduction (levelDb (level) - threshold, slope, 3.0f);
        const float gain = fastDecibelsToGain (0.24f * p[0] - reduction);

        FrameResult result;
        result.wet[0] = 1.5f * dryLeft * gain;
        result.wet[1] = 1.5f * dryRight * gain;
        fastTanhPair (result.wet[0], result.wet[1]);
        result.wet[0] /= 1.5f;
        result.wet[1] /= 1.5f;
        result.mix = p[3] * 0.01f;
        result.reduction = reduction;
        return result;
    };

    // The saturated wet pair through its lowpass, then the output gain.
    const float outputGain = cachedGain (parameterGain[0], p[5]);
    sections[0].design (BiquadType::LowPass, p[4], 0.707, 0.0, sampleRate);
    const auto filter = [this, outputGain] (FrameResult& result)
    {
        sections[0].run (result.wet[0], result.wet[1]);
        result.wet[0] *= outputGain;
        result.wet[1] *= outputGain;
    };

    runInPasses (left, right, frames, detect, shape, filter);
}

float DynamicsEngine::peakTreeMaximum (std::size_t first, std::size_t last) const noexcept
{
    // Bottom-up range query over leaves [first, last + 1). Peaks are never negative, so a
    // node that is not taken contributes 0; selecting instead of branching keeps the odd/even
    // pattern of the bounds from costing mispredictions.
    std::size_t lo = peakTreeBase + first;
    std::size_t hi = peakTreeBase + last + 1;
    float maximum = 0.0f;

    while (lo < hi)
    {
        const std::size_t loOdd = lo & 1u;
        const std::size_t hiOdd = hi & 1u;
        const float fromLo = loOdd != 0 ? peakTree[lo] : 0.0f;
        const float fromHi = hiOdd != 0 ? peakTree[hi - 1] : 0.0f;
        maximum = std::max (maximum, std::max (fromLo, fromHi));
        lo = (lo + loOdd) / 2;
        hi = (hi - hiOdd) / 2;
    }

    return maximum;
}

void DynamicsEngine::runLimiter (const float* p, float* left, float* right, int frames) noexcept
{
    const float ceiling = cachedGain (parameterGain[0], p[0]);

    if (lookaheadRing.empty())
    {
        // Never prepared: no ring to look ahead in, so hold the ceiling by clipping.
        for (int i = 0; i < frames; ++i)
        {
            left[i] = std::clamp (sanitised (left[i]), -ceiling, ceiling);
            right[i] = std::clamp (sanitised (right[i]), -ceiling, ceiling);
        }
        return;
    }

    const std::size_t ringLength = lookaheadRing.size();
    const std::size_t window = limiterWindow (p[1]);
    const float inputGain = cachedGain (parameterGain[1], p[3]);
    const float release = cachedFollowerCoefficient (releaseTime[0], p[2]);
    const float mix = p[4] * 0.01f;
    auto* const ring = lookaheadRing.data();
    float* const tree = peakTree.data();

    // The state lives in locals for the run and goes back at its end.
    std::size_t position = ringPosition;   // frames since prepare, modulo the ring length
    float gain = gainState;
    float maximum = windowPeak;
    bool maximumValid = windowPeakValid;
    std::size_t maximumFrames = windowPeakFrames;
    // The target of the last frame's window maximum: it mostly holds for many frames.
    float targetOf = -1.0f, target = 1.0f;

    for (int i = 0; i < frames; ++i)
    {
        const float dryLeft = sanitised (left[i]);
        const float dryRight = sanitised (right[i]);
        const std::size_t writePosition = position;
        ring[writePosition] = { dryLeft, dryRight };

        std::size_t node = peakTreeBase + writePosition;
        const float leavingPeak = tree[node];
        tree[node] = std::max (std::abs (dryLeft), std::abs (dryRight));

        // Walk up while the maxima change; above an unchanged node nothing changes either.
        while (node > 1)
        {
            const float parentMaximum = std::max (tree[node], tree[node ^ 1u]);
            node /= 2;
            if (tree[node] == parentMaximum)
                break;
            tree[node] = parentMaximum;
        }

        // The oldest frame leaves now: the output lags by the ring length minus one.
        const std::size_t readPosition = writePosition + 1 < ringLength ? writePosition + 1 : 0;
        const std::size_t lastPosition = readPosition + window;
        const std::size_t lastWrapped = lastPosition < ringLength ? lastPosition : lastPosition - ringLength;

        // The window moved on by one frame. While the frame that left it was below its maximum,
        // that maximum is still inside, and only the frame that entered can beat it; otherwise
        // (or when the window length changed) ask the tree. Either way the maximum is exact.
        if (maximumValid && window == maximumFrames && leavingPeak < maximum)
        {
            maximum = std::max (maximum, tree[peakTreeBase + lastWrapped]);
        }
        else
        {
            maximum = lastPosition < ringLength
                          ? peakTreeMaximum (readPosition, lastPosition)
                          : std::max (peakTreeMaximum (readPosition, ringLength - 1),
                                      peakTreeMaximum (0, lastWrapped));
            maximumValid = true;
            maximumFrames = window;
        }

        if (maximum != targetOf)
        {
            targetOf = maximum;
            const float gainedPeak = std::max (maximum * inputGain, 1.0e-20f);
            target = std::min (ceiling / gainedPeak, 1.0f);
        }

        // Instant attack (the window already holds the coming peak), release by the follower law.
        gain = target < gain ? target : followerStep (gain, target, release);

        const auto& delayed = ring[readPosition];
        const float out[2] = { delayed[0] + (delayed[0] * inputGain * gain - delayed[0]) * mix,
                               delayed[1] + (delayed[1] * inputGain * gain - delayed[1]) * mix };
        left[i] = std::clamp (out[0], -ceiling, ceiling);
        right[i] = std::clamp (out[1], -ceiling, ceiling);
        position = readPosition;
    }

    ringPosition = position;
    gainState = gain;
    windowPeak = maximum;
    windowPeakValid = maximumValid;
    windowPeakFrames = maximumFrames;
    // The meter's logarithm waits until someone reads it (see gainReduction()).
    if (frames > 0)
        limiterMeterPending = true;
}

std::size_t DynamicsEngine::limiterWindow (float lookaheadMs) noexcept
{
    // lround(lookahead x rate x 0.001) frames, held inside [1, latency]; cached on the
    // parameter because it mostly holds still.
    if (lookaheadMs != limiterWindowMs)
    {
        limiterWindowMs = lookaheadMs;
        const long frames = std::lround (static_cast<double> (lookaheadMs) * sampleRate * 0.001);
        limiterWindowFrames = static_cast<std::size_t> (std::clamp (frames, 1L,
                                                                    static_cast<long> (latency)));
    }

    return limiterWindowFrames;
}

DynamicsEngine::FrameResult DynamicsEngine::processThreeBand (const float* p, float left,
                                                              float right) noexcept
{
    if (crossoverPoles.lowHz != p[0] || crossoverPoles.highHz != p[1])
    {
        crossoverPoles.lowHz = p[0];
        crossoverPoles.highHz = p[1];
        const auto pole = [this] (float hz)
        { return static_cast<float> (std::exp (-twoPi * static_cast<double> (hz) / sampleRate)); };
        crossoverPoles.low = 1.0f - pole (p[0]);
        crossoverPoles.high = 1.0f - pole (p[1]);
    }

    // Complementary split: low + mid + high rebuilds the input.
    const float input[2] = { left, right };
    float band[3][2] {};

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        // Flushed like every other memory of this engine, so silence ends in exact zeros.
        auto& state = crossoverState[ch];
        const float rest = input[ch] - flushedOnePole (state[0], input[ch], crossoverPoles.low);
        flushedOnePole (state[1], rest, crossoverPoles.high);

        band[0][ch] = state[0];
        band[1][ch] = state[1];
        band[2][ch] = rest - state[1];
    }

    const float slope = cachedSlope (parameterSlope[0], p[5]);
    constexpr float attackMs[3] = { 20.0f, 3.0f, 3.0f };
    constexpr float releaseMs[3] = { 200.0f, 80.0f, 80.0f };
    float wet[2] = { 0.0f, 0.0f };
    float largest = 0.0f;

    for (int i = 0; i < 3; ++i)
    {
        const auto slot = static_cast<std::size_t> (i);
        followPeak (i, std::max (std::abs (band[i][0]), std::abs (band[i][1])), attackTime[slot],
                    attackMs[i], releaseTime[slot], releaseMs[i]);

        const float reduction = softKneeReduction (levelDb (envelope[slot]) - p[2 + i], slope, 6.0f);
        const float gain = fastDecibelsToGain (-reduction);
        wet[0] += band[i][0] * gain;
        wet[1] += band[i][1] * gain;
        largest = i == 0 ? reduction : std::max (largest, reduction);
    }

    const float makeup = cachedGain (parameterGain[0], p[6]);
    FrameResult result;
    result.wet[0] = wet[0] * makeup;
    result.wet[1] = wet[1] * makeup;
    result.mix = p[7] * 0.01f;
    result.reduction = largest;
    return result;
}

} // namespace vornsuite
