// Product 59: a struck tine as four decaying partials, the fundamental frequency-modulated by
// the second partial in proportion to the velocity, through a saturating pickup and a tremolo.
// The sounding voices run side by side in lanes.

#include "engines/instrument/InstrumentEngine.h"

#include <algorithm>

namespace vornsuite
{

namespace
{
constexpr double partialRatios[] = { 1.0, 2.0, 3.98, 7.03 };
constexpr float radiansToTurns = 0.159154943091895336f;   // 1 / (2 pi)
constexpr int lanes = InstrumentEngine::voiceCount;
} // namespace

void InstrumentEngine::renderTinePlush (const float* p) noexcept
{
    const double highest = 0.45 * sampleRate;
    const float tine = p[6];
    const float drive = p[10];
    const int count = active.count;
    const int padded = (count + 3) & ~3;

    // Each partial's frequency per unit of the voice's, and its level before the decay.
    double multiple[4];
    float loudness[4];
    for (std::size_t i = 0; i < 4; ++i)
    {
        const auto n = static_cast<double> (i);
        multiple[i] = (1.0 + static_cast<double> (p[7]) * n * n) * partialRatios[i];
        loudness[i] = i == 0 ? 1.0f : tine * p[5] / static_cast<float> (i + 1);
    }

    // Per voice: each partial's phase and its amplitude in this frame (0 when it is silent), and
    // the depth of the strike's modulation per unit of the second partial. Lanes past the voices
    // stay 0.
    alignas (16) float phase[4][lanes], amplitude[4][lanes];   // [partial][voice]
    alignas (16) float strike[lanes];
    for (int k = count; k < padded; ++k)
    {
        for (std::size_t i = 0; i < 4; ++i)
            phase[i][k] = amplitude[i][k] = 0.0f;
        strike[k] = 0.0f;
    }

    for (int k = 0; k < count; ++k)
    {
        Voice& v = *active.voice[static_cast<std::size_t> (k)];
        const double f = active.frequency[static_cast<std::size_t> (k)];

        // Partial i decays as exp(-time (1 + 1.8 i) / p[2]): the fundamental's decay times the
        // factor exp(-1.8 time / p[2]) once per partial above it. The strike's modulation
        // fades with a time constant of 1/6 s.
        double decay = decayOf (v, 0);
        const double partialFactor = decayOf (v, 1);
        const auto strikeDecay = static_cast<float> (decayOf (v, 2));
        strike[k] = 2.0f * tine * v.velocity * strikeDecay * radiansToTurns;

        // A partial at or above 0.45 x rate drops out instead of aliasing; its phase moves on
        // at 0.45 x rate.
        for (std::size_t i = 0; i < 4; ++i)
        {
            const double frequency = multiple[i] * f;
            const bool sounding = frequency < highest;
            amplitude[i][k] = sounding ? loudness[i] * static_cast<float> (decay) : 0.0f;
            phase[i][k] = static_cast<float> (v.phases[i]);
            v.phases[i] = wrapPhase (v.phases[i] + std::min (frequency, highest) * sampleTime);
            decay *= partialFactor;
        }
        advanceDecays (v, 3);
    }

    // All four partials are taken at this frame's phases, the fundamental modulated by the
    // second partial's sine.
    alignas (16) float s0[lanes], s1[lanes], s2[lanes], s3[lanes], argument[lanes];
    sineOfTurns (phase[1], s1, padded);
    for (int k = 0; k < padded; ++k)
        argument[k] = phase[0][k] + strike[k] * s1[k];
    sineOfTurns (argument, s0, padded);
    sineOfTurns (phase[2], s2, padded);
    sineOfTurns (phase[3], s3, padded);

    // The pickup saturates the sum, louder with more drive and scaled back to match.
    alignas (16) float driven[lanes], shaped[lanes];
    for (int k = 0; k < padded; ++k)
        driven[k] = (drive + 1.0f) * (s0[k] * amplitude[0][k] + s1[k] * amplitude[1][k]
                                      + s2[k] * amplitude[2][k] + s3[k] * amplitude[3][k]);
    fastTanhLanes (driven, shaped, padded);

    // Low notes lean left, high notes right.
    for (int k = 0; k < count; ++k)
    {
        const auto slot = static_cast<std::size_t> (k);
        Voice& v = *active.voice[slot];
        active.sample[slot] = shaped[k] / (0.5f * drive + 1.0f) * tremoloGain;
        if (v.panSetting != 0.0f)
            active.pan[slot] = static_cast<float> (v.note - 60) * 0.25f / 60.0f;
        else
            active.pan[slot] = v.pan;
        v.panSetting = 0.0f;
    }
}

} // namespace vornsuite
