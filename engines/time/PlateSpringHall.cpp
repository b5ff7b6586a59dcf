// Reverbs with structures of their own: 32 cross-coupled all-pass plate, 33 three dispersive
// waveguides, 35 modulated comb bank with output diffusion.

#include "engines/time/TimeEngine.h"

#include <algorithm>
#include <cmath>

namespace vornsuite
{

namespace
{
// sin and cos of the hall's fixed per-line LFO offsets 2 pi x 0.137 k. With them one sine and
// cosine of the LFO per frame give all eight modulated delays (sin(a + b) = sin a cos b +
// cos a sin b, within 1e-15 of the direct sines); the eight library sines were most of its cost.
struct HallOffsets
{
    std::array<double, 8> sine {};
    std::array<double, 8> cosine {};
};

const HallOffsets hallOffsets = []
{
    HallOffsets o;
    for (std::size_t k = 0; k < 8; ++k)
    {
        o.sine[k] = std::sin (twoPi * 0.137 * static_cast<double> (k));
        o.cosine[k] = std::cos (twoPi * 0.137 * static_cast<double> (k));
    }
    return o;
}();
} // namespace

TimeEngine::Stereo TimeEngine::processPlate (const float* p, Stereo pre, float damping) noexcept
{
    const float diffusion = p[roles.diffusion];
    const float modulation = p[roles.modulation];

    const float diffused[2] = {
        allpass (allpassLine[1], allpassTap[1],
                 allpass (allpassLine[0], allpassTap[0], pre.left, diffusion), diffusion),
        allpass (allpassLine[3], allpassTap[3],
                 allpass (allpassLine[2], allpassTap[2], pre.right, diffusion), diffusion),
    };

    // The two tank reads swing in quadrature; sin(2 pi (phase + 0.25)) is taken as the cosine.
    const double angle = twoPi * lfoPhase;
    const double swing = 0.6 * static_cast<double> (modulation) * 0.001 * sampleRate;
    double sine, cosine;
    fastSinCos (angle, sine, cosine);
    const float reads[2] = { tankLine[0].read (0.079 * sampleRate + sine * swing),
                             tankLine[1].read (0.093 * sampleRate + cosine * swing) };
    const float tank[2] = { flushedOnePole (filterMemory[0], reads[0], damping),
                            flushedOnePole (filterMemory[1], reads[1], damping) };

    // Decay gains for 79 + 29 and 93 + 29 ms: each tank delay with an allowance of 29 ms for the
    // all-pass in the loop.
    const LineTimes& times = lineTimes (0.0f, p[roles.decay], 2,
                                        [] (int k, float) { return k == 0 ? 108.0 : 122.0; });
    Stereo out;
    float* const result[2] = { &out.left, &out.right };

    for (std::size_t k = 0; k < 2; ++k)
    {
        const float x = times.gain[k] * tank[1 - k] + 0.5f * diffused[k];
        tankLine[k].write (allpass (allpassLine[4 + k], allpassTap[4 + k], x, diffusion));
        // The tap reads the other half's line, after this half's write.
        const float tap = tankLine[1 - k].read (milliseconds (k == 0 ? 39.0 : 46.0));
        *result[k] = 0.3f * tap + tank[k];
    }

    return out;
}

TimeEngine::Stereo TimeEngine::processSpring (const float* p, Stereo input, float tone) noexcept
{
    const float drive = p[4];
    const float dispersion = p[3];
    const float x = 0.3f * (input.left + input.right);   // a sum, not a mean
    const LineTimes& times = lineTimes (p[0], p[roles.decay], 3, [] (int e, float tension)
                                        { return (31.0 + 13.0 * e) * (1.35 - 0.7 * tension); });

    // The three waveguides share no line, so each step runs for all three before the next:
    // three independent all-pass chains the processor can overlap.
    float w[3] {}, y[3] {};

    for (std::size_t e = 0; e < 3; ++e)
    {
        w[e] = tankLine[e].read (times.tap[e]);
        const float u = flushedOnePole (filterMemory[e], w[e], tone);
        y[e] = std::tanh ((x + u * times.gain[e]) * drive) / drive;
    }

    // Four all-passes whose delays grow with the waveguide smear its echoes into chirps.
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t e = 0; e < 3; ++e)
            y[e] = allpass (allpassLine[4 * e + j], allpassTap[4 * e + j], y[e], dispersion);

    for (std::size_t e = 0; e < 3; ++e)
        tankLine[e].write (y[e]);

    return { 0.5f * w[0] - 0.25f * w[1] + 0.5f * w[2], -0.25f * w[0] + 0.5f * w[1] + 0.5f * w[2] };
}

TimeEngine::Stereo TimeEngine::processHall (const float* p, Stereo pre, float damping) noexcept
{
    const LineTimes& times = lineTimes (p[roles.size], p[roles.decay], 8,
                                        [] (int k, float s) { return (41.0 + 7.91 * k) * s; });
    const double angle = twoPi * lfoPhase;
    double sine, cosine;
    fastSinCos (angle, sine, cosine);
    const double swing = milliseconds (0.7 * static_cast<double> (p[roles.modulation]));
    std::array<float, 8> v {};

    for (std::size_t k = 0; k < 8; ++k)
    {
        const double offset = hallOffsets.sine[k] * cosine + hallOffsets.cosine[k] * sine;
        v[k] = tankLine[k].read (std::max (1.0, times.delay[k] + offset * swing));
        // The gain belongs to the unmodulated delay; the input is pre-delayed but not diffused.
        const float u = flushedOnePole (filterMemory[k], v[k], damping);
        tankLine[k].write (u * times.gain[k] + 0.22f * (k % 2 == 0 ? pre.left : pre.right));
    }

    float left = 0.35f * (v[0] + v[2] + v[4] + v[6]);
    float right = 0.35f * (v[1] + v[3] + v[5] + v[7]);
    left = allpass (allpassLine[1], allpassTap[1],
                    allpass (allpassLine[0], allpassTap[0], left, 0.65f), 0.55f);
    right = allpass (allpassLine[3], allpassTap[3],
                     allpass (allpassLine[2], allpassTap[2], right, 0.65f), 0.55f);
    return { left, right };
}

} // namespace vornsuite
