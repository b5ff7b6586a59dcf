// Products of the Dynamics engine that shape dynamics without a classic compressor curve:
// 6 dual-envelope transient shaper, 7 hysteretic gate and expander, 8 split-band de-esser.

#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>

namespace vornsuite
{

void DynamicsEngine::runTransientShaper (const float* p, float* left, float* right, int frames) noexcept
{
    struct Envelopes
    {
        float fast, slow;
    };

    // -55 dBFS at 0 % sensitivity, -30 dBFS at 100 %.
    const float sensitivity = cachedGain (parameterGain[0], 0.25f * p[2] - 55.0f);
    const float outputGain = cachedGain (parameterGain[1], p[4]);

    // A fast and a slow follower: the fast one leads on onsets, the slow one on tails.
    const auto fast = followerCoefficients (0, 0.3f, 20.0f);
    const auto slow = followerCoefficients (1, 15.0f, p[3]);
    const auto detect = [this, fast, slow] (float, float, float peak)
    {
        followPeak (0, peak, fast);
        followPeak (1, peak, slow);
        return Envelopes { envelope[0], envelope[1] };
    };

    const auto shape = [p, sensitivity, outputGain] (float dryLeft, float dryRight, Envelopes e)
    {
        const float onset = std::clamp ((e.fast - e.slow) / (sensitivity + e.slow), 0.0f, 1.0f);
        float tail = std::clamp ((e.slow - e.fast) / (sensitivity + e.slow), 0.0f, 1.0f);

        // Quiet bodies get less of the sustain change: weighted by how far they reach the
        // sensitivity level.
        const float bodyLevel = e.slow / sensitivity;
        if (bodyLevel < 0.0f)
            tail = 0.0f;
        else if (bodyLevel <= 1.0f)
            tail *= bodyLevel;

        const float gainDb = onset * p[0] + tail * p[1];
        const float gain = fastDecibelsToGain (gainDb);

        FrameResult result;
        result.wet[0] = dryLeft * gain * outputGain;
        result.wet[1] = dryRight * gain * outputGain;
        result.mix = p[5] * 0.01f;
        result.reduction = gainDb < 0.0f ? -gainDb : 0.0f;
        return result;
    };

    runInPasses (left, right, frames, detect, shape, [] (FrameResult&) {});
}

void DynamicsEngine::runGate (const float* p, float* left, float* right, int frames) noexcept
{
    const float threshold = p[0];
    const int holdFrames = static_cast<int> (static_cast<double> (p[2]) * sampleRate * 0.001);
    const auto follower = followerCoefficients (0, 0.1f, 5.0f);
    const float attack = cachedFollowerCoefficient (attackTime[1], p[4]);
    const float release = cachedFollowerCoefficient (releaseTime[1], p[3]);
    const float mix = p[7] * 0.01f;

    for (int i = 0; i < frames; ++i)
    {
        const float dryLeft = sanitised (left[i]);
        const float dryRight = sanitised (right[i]);
        followPeak (0, std::max (std::abs (dryLeft), std::abs (dryRight)), follower);
        const float level = levelDb (envelope[0]);

        if (level >= threshold)
        {
            gateOpen = true;
            holdCounter = holdFrames;
        }
        else if (gateOpen)
        {
            // Inside the hysteresis band the hold is re-armed; below it the hold runs down first.
            if (level >= threshold - p[5])
                holdCounter = holdFrames;
            else if (holdCounter >= 1)
                --holdCounter;
            else
                gateOpen = false;
        }

        // Downward expansion of ratio `expansion` below the threshold, limited to `range`.
        float attenuationDb = 0.0f;
        if (! gateOpen)
        {
            const float expansion = (p[6] - 1.0f) * (threshold - level);
            attenuationDb = expansion > 0.0f ? std::min (expansion, p[1]) : 0.0f;
        }

        const float target = fastDecibelsToGain (-attenuationDb);
        gainState = followerStep (gainState, target, gainState < target ? attack : release);
        left[i] = dryLeft + (dryLeft * gainState - dryLeft) * mix;
        right[i] = dryRight + (dryRight * gainState - dryRight) * mix;
    }

    // The meter reads the last frame's gain.
    if (frames > 0)
    {
        const float reduction = -levelDb (gainState);
        reductionDb = reduction > 0.0f ? reduction : 0.0f;
    }
}

void DynamicsEngine::runDeEsser (const float* p, float* left, float* right, int frames) noexcept
{
    struct Detected
    {
        float band[2];
        float envelope;
    };

    sections[0].design (BiquadType::BandPass, p[0], p[4], 0.0, sampleRate);
    const auto follower = followerCoefficients (0, 0.25f, p[5]);
    const auto detect = [this, follower] (float dryLeft, float dryRight, float)
    {
        Detected d { { dryLeft, dryRight }, 0.0f };
        sections[0].run (d.band[0], d.band[1]);
        followPeak (0, std::max (std::abs (d.band[0]), std::abs (d.band[1])), follower);
        d.envelope = envelope[0];
        return d;
    };

    const auto shape = [p] (float dryLeft, float dryRight, const Detected& d)
    {
        // 8:1 over the threshold with a 6 dB knee, never more than `range`.
        const float reduction = std::min (softKneeReduction (levelDb (d.envelope) - p[1], 0.875f, 6.0f), p[2]);
        const float gain = fastDecibelsToGain (-reduction);
        const float input[2] = { dryLeft, dryRight };

        FrameResult result;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Only the band is turned down; listen crossfades to the band alone.
            const float y = input[ch] - (1.0f - gain) * d.band[ch];
            result.wet[ch] = y + (d.band[ch] - y) * p[3];
        }
        result.mix = p[6] * 0.01f;
        result.reduction = reduction;
        return result;
    };

    runInPasses (left, right, frames, detect, shape, [] (FrameResult&) {});
}

} // namespace vornsuite
