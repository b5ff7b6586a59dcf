// Product 57: four sine operators computed at twice the sample rate, either as the chain
// 4 -> 3 -> 2 -> 1 or as the parallel pairs 2 -> 1 and 4 -> 3, with feedback on operator 4 and a
// modulator envelope of its own. The sounding voices run side by side in lanes.

#include "engines/instrument/InstrumentEngine.h"

#include <algorithm>

namespace vornsuite
{

namespace
{
constexpr float radiansToTurns = 0.159154943091895336f;   // 1 / (2 pi)
constexpr int lanes = InstrumentEngine::voiceCount;
using Halves = float[2][lanes];
} // namespace

void InstrumentEngine::renderPhaseBrass (const float* p) noexcept
{
    const float feedback = p[12] * radiansToTurns;
    const float pairs = p[13];
    // Every operator stays below 0.8 x rate, under the Nyquist limit of the doubled rate.
    const double highest = 0.8 * sampleRate;
    const double halfSampleTime = 0.5 * sampleTime;
    const int count = active.count;
    const int padded = (count + 3) & ~3;

    // Per voice: the operators' phases at both half samples, the modulation indices (in turns)
    // and operator 4's last output. Lanes past the voices compute sines of 0.
    alignas (16) float phase[2][4][lanes];   // [half][operator][voice]
    alignas (16) float index2[lanes], index3[lanes], index4[lanes], last4[lanes];
    for (int k = count; k < padded; ++k)
    {
        for (auto& half : phase)
            for (auto& op : half)
                op[k] = 0.0f;
        index2[k] = index3[k] = index4[k] = last4[k] = 0.0f;
    }

    for (int k = 0; k < count; ++k)
    {
        Voice& v = *active.voice[static_cast<std::size_t> (k)];
        const double f = active.frequency[static_cast<std::size_t> (k)];

        // The indices fall from their full value to p[15] of it with time constant p[14] from
        // the voice's start, whatever the amplitude envelope does.
        const double fading = decayOf (v, 0);
        const auto e = static_cast<float> ((1.0 - static_cast<double> (p[15])) * fading + p[15]);
        index2[k] = p[9] * e * radiansToTurns;
        index3[k] = p[10] * e * radiansToTurns;
        index4[k] = p[11] * e * radiansToTurns;
        last4[k] = v.memory[0];

        for (std::size_t op = 0; op < 4; ++op)
        {
            const double frequency = std::min (static_cast<double> (p[5 + op]) * f, highest);
            const double step = frequency * halfSampleTime;
            double& w = v.phases[op];
            phase[0][op][k] = static_cast<float> (w);
            w = wrapPhase (w + step);
            phase[1][op][k] = static_cast<float> (w);
            w = wrapPhase (w + step);
        }
        advanceDecays (v, 1);
    }

    // Operator 4 of the second half needs its own output of the first; everything else of the
    // two halves is independent, so each operator is taken for both halves one after the other.
    alignas (16) Halves argument, o4, o3, o2, chain;
    for (int half = 0; half < 2; ++half)
    {
        const float* previous = half == 0 ? last4 : o4[0];
        for (int k = 0; k < padded; ++k)
            argument[half][k] = phase[half][3][k] + feedback * previous[k];
        sineOfTurns (argument[half], o4[half], padded);
    }

    // Operator op of both halves, phase-modulated by index x modulator.
    const auto stage = [&] (int op, const float* index, const Halves& modulator, Halves& out)
    {
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < padded; ++k)
                argument[half][k] = phase[half][op][k] + index[k] * modulator[half][k];
        for (int half = 0; half < 2; ++half)
            sineOfTurns (argument[half], out[half], padded);
    };
    stage (2, index4, o4, o3);
    stage (1, index3, o3, o2);
    stage (0, index2, o2, chain);

    // The pair carrier hears operator 2's own unmodulated sine; the step value crossfades from
    // the chain to the average of the pairs. At 0 (the chain alone) the pairs' weight is zero
    // and they are not computed.
    if (pairs != 0.0f)
    {
        alignas (16) Halves own2, pair;
        for (int half = 0; half < 2; ++half)
            sineOfTurns (phase[half][1], own2[half], padded);
        stage (0, index2, own2, pair);
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < padded; ++k)
            {
                const float both = (pair[half][k] + o3[half][k]) / 2.0f;
                chain[half][k] = chain[half][k] + (both - chain[half][k]) * pairs;
            }
    }

    // The voice's sample is the sum of both halves' values, each weighted 0.5.
    for (int k = 0; k < count; ++k)
    {
        const auto slot = static_cast<std::size_t> (k);
        active.sample[slot] = chain[0][k] * 0.5f + chain[1][k] * 0.5f;
        active.pan[slot] = 0.0f;
        active.voice[slot]->memory[0] = o4[1][k];
    }
}

} // namespace vornsuite
