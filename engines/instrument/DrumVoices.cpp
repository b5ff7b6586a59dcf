// Product 61: eight drum sounds built from sines, the shared noise and exponential decays. Each
// voice ends by itself; its length and most of its decays follow one time scale,
// T = (tail + 0.5) x decay.

#include "engines/instrument/InstrumentEngine.h"

#include <algorithm>

namespace vornsuite
{

namespace
{

// The kit's time constants: the first seven are multiples of T, the last four fixed seconds.
constexpr double scaledTaus[] = { 0.65, 0.17, 0.32, 0.09, 0.25, 0.55, 1.5 };
constexpr double fixedTaus[] = { 0.025, 0.008, 0.005, 0.02 };
enum Tau
{
    long65, snareTone, snareNoise, closedHat, quarter, tomBody, cymbalBody,
    kickPitch, kickClick, clapBurst, tomPitch, none = -1
};

// The decays each sound reads, in the order its formula uses them (at most three, kept per
// voice from frame to frame).
constexpr int decaysOf[8][3] = {
    { long65, kickPitch, kickClick },   // kick
    { snareTone, snareNoise, none },    // snare
    { closedHat, none, none },          // closed hi-hat
    { long65, none, none },             // open hi-hat
    { quarter, clapBurst, none },       // clap
    { tomBody, tomPitch, none },        // tom
    { cymbalBody, none, none },         // cymbal
    { quarter, none, none },            // bell
};

constexpr double metallicRatios[] = { 1.0, 1.342, 1.791, 2.137, 2.641, 3.173 };

// The clap's bursts 11 and 23 ms after the first one, each exp(-(t - start) / 5 ms): the first
// burst's decay times exp(start / 5 ms).
const double secondBurst = std::exp (0.011 / 0.005);
const double thirdBurst = std::exp (0.023 / 0.005);
} // namespace

void InstrumentEngine::renderKitCurrent (const float* p) noexcept
{
    const float attack = p[1], body = p[3], tone = p[6];
    const auto timeScale = static_cast<float> ((p[4] + 0.5f) * p[2]);

    // Every time constant's factor for one frame, redone (and every voice's decays re-anchored)
    // when the time scale moves.
    std::array<double, 11> taus {};
    for (std::size_t i = 0; i < 7; ++i)
        taus[i] = scaledTaus[i] * static_cast<double> (timeScale);
    for (std::size_t i = 0; i < 4; ++i)
        taus[7 + i] = fixedTaus[i];
    kit.rescaled = timeScale != kit.timeScale;
    if (kit.rescaled)
    {
        kit.timeScale = timeScale;
        kit.end = std::max (15.0 * static_cast<double> (timeScale), 0.1);
        for (std::size_t i = 0; i < taus.size(); ++i)
            kit.factors[i] = std::exp (-sampleTime / taus[i]);
    }

    const double r = cached (kit.pitchRatio, p[5], [] (float st) { return std::exp2 (st / 12.0f); });
    const float c = cached (kit.toneCoefficient, tone, [this] (float t)
                            { return float (std::exp (-twoPi * (900.0 + 10000.0 * t) / sampleRate)); });
    const double highest = 0.45 * sampleRate;

    for (std::size_t k = 0; k < static_cast<std::size_t> (active.count); ++k)
    {
        Voice& v = *active.voice[k];
        const double t = v.time;
        const int type = v.drumType;

        std::array<double, 3> e {};
        for (std::size_t j = 0; j < 3; ++j)
        {
            const int tau = decaysOf[type][j];
            if (tau == none)
                break;
            const auto slot = static_cast<std::size_t> (tau);
            double& value = v.decays[j];
            if (kit.rescaled)
                value = std::exp (-t / taus[slot]);
            e[j] = value;
            carryDecay (value, kit.factors[slot]);
        }

        const float w = nextNoise();
        float& z = v.memory[0];
        z += (1.0f - c) * (w - z);
        const float high = w - z;

        // The sound's oscillator frequencies; their sines are taken before the phases advance.
        std::array<double, 6> hz {};
        int oscillators = 0;
        switch (type)
        {
            case 0: hz[0] = r * (48.0 + 125.0 * e[1]); oscillators = 1; break;
            case 1: hz[0] = 180.0 * r; hz[1] = 330.0 * r; oscillators = 2; break;
            case 2:
            case 3:
            case 6:
            {
                const double base = (type == 6 ? 1290.0 : 3700.0) * r;
                for (std::size_t i = 0; i < 6; ++i)
                    hz[i] = base * metallicRatios[i];
                oscillators = 6;
                break;
            }
            case 5:
                hz[0] = noteFrequencies[static_cast<std::size_t> (v.note + 3 + 12)] * r
                        * (1.0 + 0.4 * e[1]);
                hz[1] = 1.59 * hz[0];
                oscillators = 2;
                break;
            case 7: hz[0] = 540.0 * r; hz[1] = 800.0 * r; hz[2] = 1130.0 * r; oscillators = 3; break;
            default: break;
        }

        alignas (16) float turns[8] {}, sines[8] {};
        for (std::size_t i = 0; i < static_cast<std::size_t> (oscillators); ++i)
        {
            turns[i] = static_cast<float> (v.phases[i]);
            v.phases[i] = wrapPhase (v.phases[i] + std::min (hz[i], highest) * sampleTime);
        }
        if (oscillators > 0)
            sineOfTurns (turns, sines, oscillators > 4 ? 8 : 4);

        // The six metallic oscillators ring-modulated together.
        const auto ring = [&sines]
        { return sines[0] * sines[1] * sines[2] * sines[3] * sines[4] * sines[5]; };
        const auto f = [] (double x) { return static_cast<float> (x); };
        float s = 0.0f;
        switch (type)
        {
            case 0:
                s = ((0.2f + 0.8f * body) * sines[0] * f (e[0]) + w * tone * 0.18f * f (e[2])) * p[7];
                break;
            case 1:
                s = ((sines[0] * body + 0.2f * sines[1]) * f (e[0])
                     + (0.3f + tone) * z * f (e[1])) * p[8];
                break;
            case 2:
            case 3:
                s = f (e[0]) * (2.0f * ring() + 0.6f * high) * p[9];
                break;
            case 4:
            {
                double bursts = 1.0;
                if (t >= 0.011) bursts += secondBurst;
                if (t >= 0.023) bursts += thirdBurst;
                s = (0.4f * f (e[0]) + f (e[1] * bursts)) * high * p[10];
                break;
            }
            case 5:
                s = f (e[0]) * ((0.2f + 0.8f * body) * sines[0] + 0.2f * sines[1]) * p[11];
                break;
            case 6:
                s = f (e[0]) * (2.0f * ring() + 0.6f * high) * p[12];
                break;
            case 7:
                s = (sines[0] * sines[1] + 0.2f * sines[2]) * f (e[0]) * p[12];
                break;
            default:
                break;
        }

        // A linear fade-in over the attack time from the strike.
        if (const double fade = t / attack; fade < 1.0)
            s *= static_cast<float> (fade);

        active.sample[k] = s;
        active.pan[k] = 0.0f;
    }
}

} // namespace vornsuite
