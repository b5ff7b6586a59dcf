// The reverbs' shared front end (pre-delay, damping step, slow modulation phase) and back end
// (width), and the delay-network reverbs: 31 diffused eight-line chamber, 34 early image taps
// with a four-line tank, 40 the eight-line network with a pitch shifter in its feedback.

#include "engines/time/TimeEngine.h"

#include <algorithm>

namespace vornsuite
{

TimeEngine::Stereo TimeEngine::processReverb (const float* p, float left, float right) noexcept
{
    // Pre-delay. 33 and 40 have none, and below a microsecond the input goes on as it is, but
    // the lines are written either way (34 reads its early taps from them).
    const float predelayMs = roles.predelay >= 0 ? p[roles.predelay] : 0.0f;
    Stereo pre { left, right };

    if (static_cast<double> (predelayMs) >= 0.001)
    {
        // Both lines have one size and one write index, so one tap serves both.
        const DelayLine::Tap tap = echoLine[0].tapFor (milliseconds (predelayMs));
        pre.left = echoLine[0].read (tap);
        pre.right = echoLine[1].read (tap);
    }

    echoLine[0].write (left);
    echoLine[1].write (right);

    const float damping = cachedDampingStep (p[roles.damping]);
    advancePhase (lfoPhase, 0.19 / sampleRate);

    Stereo out;
    switch (productId)
    {
        case 32: out = processPlate (p, pre, damping); break;
        case 33: out = processSpring (p, pre, damping); break;
        case 35: out = processHall (p, pre, damping); break;
        default: out = processNetwork (p, pre, damping); break;
    }

    widen (out.left, out.right, p[roles.width]);
    return out;
}

TimeEngine::Stereo TimeEngine::processNetwork (const float* p, Stereo pre, float damping) noexcept
{
    const bool booth = productId == 34;
    const int count = booth ? 4 : 8;
    const float size = p[roles.size];
    const float diffusion = roles.diffusion >= 0 ? p[roles.diffusion] : 0.65f;

    const float diffused[2] = { allpass (allpassLine[0], allpassTap[0], pre.left, diffusion),
                                allpass (allpassLine[1], allpassTap[1], pre.right, diffusion) };

    const float decay = p[roles.decay];
    const LineTimes& times = booth
        ? lineTimes (size, decay, 4, [] (int k, float s) { return (11.0 + 6.83 * k) * s; })
        : lineTimes (size, decay, 8, [] (int k, float s) { return (23.0 + 9.71 * k) * s; });

    std::array<float, 8> v {};
    float sum = 0.0f;

    for (std::size_t k = 0; k < static_cast<std::size_t> (count); ++k)
    {
        v[k] = flushedOnePole (filterMemory[k], tankLine[k].read (times.tap[k]), damping);
        sum += v[k];
    }

    // The Householder mix reflects every line against the mean of all: v - 2 S / n.
    const float reflected = 2.0f * sum / static_cast<float> (count);

    if (productId == 40)
    {
        // Shimmer: a two-tap shifter over a 60 ms window on the network's mean, fed back with
        // alternating signs so it adds no mean of its own.
        if (! shimmerStep.valid || shimmerStep.semitones != p[0])
        {
            shimmerStep.valid = true;
            shimmerStep.semitones = p[0];
            shimmerStep.increment = (1.0 - std::pow (2.0, static_cast<double> (p[0]) / 12.0))
                                    / (0.06 * sampleRate);
        }

        advancePhase (voicePhase[0], shimmerStep.increment);
        const double phase = voicePhase[0];
        const double other = phase + 0.5 < 1.0 ? phase + 0.5 : phase - 0.5;
        const double window = 0.06 * sampleRate, base = 0.002 * sampleRate;
        const float weight = hannWeight (phase);
        const float shifted = voiceLine[0].read (std::max (1.0, phase * window + base)) * weight
                              + voiceLine[0].read (std::max (1.0, other * window + base))
                                    * (1.0f - weight);
        voiceLine[0].write (sum / 8.0f);

        const float feedback = p[2];
        for (std::size_t k = 0; k < 8; ++k)
        {
            const float signedFeedback = k % 2 == 0 ? -feedback : feedback;
            tankLine[k].write (0.3f * diffused[k % 2]
                               + ((v[k] - reflected) * (1.0f - feedback) + signedFeedback * shifted)
                                     * times.gain[k]);
        }
    }
    else
    {
        for (std::size_t k = 0; k < static_cast<std::size_t> (count); ++k)
            tankLine[k].write (times.gain[k] * (v[k] - reflected) + 0.3f * diffused[k % 2]);
    }

    Stereo late;
    late.left = 0.4f * (booth ? v[0] + v[2] : v[0] + v[2] + v[4] + v[6]);
    late.right = 0.4f * (booth ? v[1] + v[3] : v[1] + v[3] + v[5] + v[7]);

    if (! booth)
        return late;

    const Stereo early = earlyReflections (size, p[roles.predelay]);
    const float balance = p[1];
    return { early.left * (1.0f - balance) + late.left * balance,
             early.right * (1.0f - balance) + late.right * balance };
}

TimeEngine::Stereo TimeEngine::earlyReflections (float size, float predelayMs) const noexcept
{
    // Six tap pairs on the pre-delay lines, read after this frame's write; each pair takes one
    // tap from either channel's line, crossed from pair to pair.
    Stereo early;

    for (int u = 0; u < 6; ++u)
    {
        const float weight = 0.24f - 0.025f * static_cast<float> (u);
        const double a = std::max (1.0, milliseconds ((3.1 + 4.7 * u) * size + predelayMs));
        const double b = std::max (1.0, milliseconds ((4.8 + 4.7 * u) * size + predelayMs));
        early.left += weight * echoLine[static_cast<std::size_t> (u % 2)].read (a);
        early.right += weight * echoLine[static_cast<std::size_t> ((u + 1) % 2)].read (b);
    }

    return early;
}

} // namespace vornsuite
