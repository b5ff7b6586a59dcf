// Products of the Dynamics engine that shape dynamics without a classic compressor curve:
// 6 dual-envelope transient shaper, 7 hysteretic gate and expander, 8 split-band de-esser.

#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>

namespace vornsuite
{

DynamicsEngine::FrameResult DynamicsEngine::processTransientShaper (const float* p, float left,
                                                                    float right,
                                                                    float peak) noexcept
{
    // A fast and a slow follower: the fast one leads on onsets, the slow one on tails.
    followPeak (0, peak, attackTime[0], 0.3f, releaseTime[0], 20.0f);
    followPeak (1, peak, attackTime[1], 15.0f, releaseTime[1], p[3]);

    // -55 dBFS at 0 % sensitivity, -30 dBFS at 100 %.
    const float sensitivity = cachedGain (parameterGain[0], 0.25f * p[2] - 55.0f);
    const float fast = envelope[0];
    const float slow = envelope[1];

    const float onset = std::clamp ((fast - slow) / (sensitivity + slow), 0.0f, 1.0f);
    float tail = std::clamp ((slow - fast) / (sensitivity + slow), 0.0f, 1.0f);

    // Quiet bodies get less of the sustain change: weighted by how far they reach the
    // sensitivity level.
    const float bodyLevel = slow / sensitivity;
    if (bodyLevel < 0.0f)
        tail = 0.0f;
    else if (bodyLevel <= 1.0f)
        tail *= bodyLevel;

    const float gainDb = onset * p[0] + tail * p[1];
    const float gain = fastDecibelsToGain (gainDb);
    const float outputGain = cachedGain (parameterGain[1], p[4]);

    FrameResult result;
    result.wet[0] = left * gain * outputGain;
    result.wet[1] = right * gain * outputGain;
    result.mix = p[5] * 0.01f;
    result.reduction = gainDb < 0.0f ? -gainDb : 0.0f;
    return result;
}

DynamicsEngine::FrameResult DynamicsEngine::processGate (const float* p, float left, float right,
                                                         float peak) noexcept
{
    followPeak (0, peak, attackTime[0], 0.1f, releaseTime[0], 5.0f);
    const float level = levelDb (envelope[0]);
    const float threshold = p[0];
    const int holdFrames = static_cast<int> (static_cast<double> (p[2]) * sampleRate * 0.001);

    float attenuationDb = 0.0f;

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

    if (! gateOpen)
    {
        // Downward expansion of ratio `expansion` below the threshold, limited to `range`.
        const float expansion = (p[6] - 1.0f) * (threshold - level);
        attenuationDb = expansion > 0.0f ? std::min (expansion, p[1]) : 0.0f;
    }

    const float target = fastDecibelsToGain (-attenuationDb);
    const double c = gainState < target ? cachedFollowerCoefficient (attackTime[1], p[4])
                                        : cachedFollowerCoefficient (releaseTime[1], p[3]);
    gainState = followerStep (gainState, target, c);

    FrameResult result;
    result.wet[0] = left * gainState;
    result.wet[1] = right * gainState;
    result.mix = p[7] * 0.01f;
    result.reduction = -levelDb (gainState);
    return result;
}

DynamicsEngine::FrameResult DynamicsEngine::processDeEsser (const float* p, float left,
                                                            float right) noexcept
{
    float band[2] = { left, right };
    sections[0].design (BiquadType::BandPass, p[0], p[4], 0.0, sampleRate);
    sections[0].run (band[0], band[1]);

    followPeak (0, std::max (std::abs (band[0]), std::abs (band[1])), attackTime[0], 0.25f,
                releaseTime[0], p[5]);

    // 8:1 over the threshold with a 6 dB knee, never more than `range`.
    const float reduction = std::min (softKneeReduction (levelDb (envelope[0]) - p[1], 0.875f,
                                                         6.0f),
                                      p[2]);
    const float gain = fastDecibelsToGain (-reduction);
    const float input[2] = { left, right };

    FrameResult result;

    for (int ch = 0; ch < 2; ++ch)
    {
        // Only the band is turned down; listen crossfades to the band alone.
        const float y = input[ch] - (1.0f - gain) * band[ch];
        result.wet[ch] = y + (band[ch] - y) * p[3];
    }

    result.mix = p[6] * 0.01f;
    result.reduction = reduction;
    return result;
}

} // namespace vornsuite
