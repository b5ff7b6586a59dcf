// The stereo and pitch effects: 45 tremolo with harmonic shaping and auto-pan, 46 mid/side
// width with a mono bass fold and balance, 47 doubler of two micro-pitch-shifted voices, 48
// single-sideband frequency shifter on a Hilbert pair, blended with ring modulation.

#include "engines/time/TimeEngine.h"

#include <algorithm>
#include <cmath>

namespace vornsuite
{

namespace
{
// Attenuates the left when balance is positive, the right when negative.
void applyBalance (float& left, float& right, float balance) noexcept
{
    if (balance > 0.0f)
        left *= 1.0f - balance;
    else if (balance < 0.0f)
        right *= 1.0f + balance;
}

// (sin x + shape sin 3x / 3 + shape sin 5x / 5) / (1 + 8/15 shape), from sin x alone by the
// multiple-angle identities sin 3x = 3s - 4s^3 and sin 5x = 5s - 20s^3 + 16s^5.
double shapedWave (double s, double shape) noexcept
{
    const double s2 = s * s;
    const double third = 3.0 * s - 4.0 * s2 * s;
    const double fifth = s * (5.0 - 20.0 * s2 + 16.0 * s2 * s2);
    return (s + shape * third / 3.0 + shape * fifth / 5.0) / (1.0 + 0.5333333333333333 * shape);
}
} // namespace

TimeEngine::Stereo TimeEngine::processStereoPitch (const float* p, Stereo& dry) noexcept
{
    switch (productId)
    {
        case 47: return processDoubler (p, dry);
        case 48: return processShifter (p, dry);
        default: break;
    }

    if (productId == 45)
    {
        advancePhase (lfoPhase, static_cast<double> (p[0]) / sampleRate);
        const double t = twoPi * lfoPhase;
        const double offset = p[4] >= 0.5f ? pi : static_cast<double> (p[3]) * pi / 180.0;
        const double depth = p[2];
        const double gainL = 1.0 - depth * (shapedWave (fastSin (t), p[1]) + 1.0) / 2.0;
        const double gainR = 1.0 - depth * (shapedWave (fastSin (t + offset), p[1]) + 1.0) / 2.0;
        return { static_cast<float> (gainL) * dry.left, static_cast<float> (gainR) * dry.right };
    }

    // 46
    const float mid = (dry.left + dry.right) / 2.0f;
    const float side = (dry.left - dry.right) / 2.0f;
    const float step = cachedDampingStep (p[2]);
    const float bass = flushedOnePole (filterMemory[0], side, step);
    const float side2 = (side - p[1] * bass) * p[0];
    const float gain = cachedGain (outputGain, p[4]);
    Stereo wet { (mid + side2) * gain, (mid - side2) * gain };
    applyBalance (wet.left, wet.right, p[3]);
    return wet;
}

TimeEngine::Stereo TimeEngine::processDoubler (const float* p, Stereo dry) noexcept
{
    const double window = milliseconds (p[3]);
    const double base = milliseconds (p[1]);

    if (! doublerStep.valid || doublerStep.detune != p[0] || doublerStep.window != p[3])
    {
        doublerStep.valid = true;
        doublerStep.detune = p[0];
        doublerStep.window = p[3];
        for (std::size_t v = 0; v < 2; ++v)
        {
            const double cents = v == 0 ? -p[0] : p[0];
            doublerStep.increment[v] = (1.0 - std::exp2 (cents / 1200.0)) / window;
        }
    }

    // Two taps half a window apart sweep through the window, each faded out by the Hann weight
    // as it jumps back.
    const float input[2] = { dry.left, dry.right };
    float voice[2];

    for (std::size_t v = 0; v < 2; ++v)
    {
        advancePhase (voicePhase[v], doublerStep.increment[v]);
        const double phase = voicePhase[v];
        double other = phase + 0.5;
        other -= other >= 1.0 ? 1.0 : 0.0;

        const float first = voiceLine[v].read (std::max (1.0, phase * window + base));
        const float second = voiceLine[v].read (std::max (1.0, other * window + base));
        const float w = hannWeight (phase);
        voice[v] = first * w + second * (1.0f - w);
        voiceLine[v].write (input[v]);
    }

    Stereo wet { voice[0], voice[1] };
    widen (wet.left, wet.right, p[2]);
    applyBalance (wet.left, wet.right, p[4]);
    return wet;
}

TimeEngine::Stereo TimeEngine::processShifter (const float* p, Stereo& dry) noexcept
{
    constexpr int length = hilbertLength;
    const auto index = static_cast<std::size_t> (hilbertIndex);
    const float input[2] = { dry.left, dry.right };
    float real[2], imaginary[2];

    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& ring = hilbertRing[c];
        ring[index] = ring[index + length] = input[c];
        // ring[(S - m) mod 129] is the doubled ring at S + 129 - m.
        real[c] = ring[index + length - length / 2];

        // The odd taps m = 127 - 2q against S + 2 + 2q, in eight partial sums that the compiler
        // can keep side by side in vector registers.
        const float* window = ring.data() + index + 2;
        float partial[8] = {};
        for (std::size_t q = 0; q < hilbertOdd.size(); q += 8)
            for (std::size_t u = 0; u < 8; ++u)
                partial[u] += hilbertOdd[q + u] * window[2 * (q + u)];

        imaginary[c] = ((partial[0] + partial[4]) + (partial[1] + partial[5]))
                       + ((partial[2] + partial[6]) + (partial[3] + partial[7]));
    }

    const double shift = static_cast<double> (p[0]) + p[1];
    advancePhase (voicePhase[0], shift / sampleRate);
    advancePhase (voicePhase[1], (shift + p[3]) / sampleRate);

    const float ring = p[2];
    const float gain = cachedGain (outputGain, p[4]);
    float wet[2];

    for (std::size_t c = 0; c < 2; ++c)
    {
        // The oscillator only multiplies float samples, so its angle is taken in float.
        const auto angle = static_cast<float> (twoPi * voicePhase[c]);
        float sine, cosine;
        fastSinCos (angle, sine, cosine);
        wet[c] = ((real[c] * cosine - imaginary[c] * sine) * (1.0f - ring)
                  + real[c] * cosine * ring) * gain;
    }

    hilbertIndex = static_cast<int> (index) + 1 == length ? 0 : static_cast<int> (index) + 1;
    dry = { real[0], real[1] };
    return { wet[0], wet[1] };
}

} // namespace vornsuite
