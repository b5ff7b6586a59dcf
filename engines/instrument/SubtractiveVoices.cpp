// The subtractive voices: polyBLEP sawtooth and pulse oscillators into a state-variable lowpass
// whose cutoff follows the amplitude envelope. Product 55 is polyphonic with two detuned
// oscillators, vibrato, key tracking and a stereo spread; 56 is monophonic with a sub oscillator
// and drive.

#include "engines/instrument/InstrumentEngine.h"

#include <algorithm>

namespace vornsuite
{

namespace
{

// The polyBLEP correction at phase w for an increment dt.
double blep (double w, double dt) noexcept
{
    if (w < dt)
    {
        const double t = w / dt;
        return 2.0 * t - t * t - 1.0;
    }

    if (w > 1.0 - dt)
    {
        const double t = (w - 1.0) / dt;
        return t * t + 2.0 * t + 1.0;
    }

    return 0.0;
}

// Cycles per sample of an oscillator (sampleTime = 1 / rate), kept where the correction stays
// meaningful.
double increment (double frequency, double sampleTime) noexcept
{
    return std::clamp (frequency * sampleTime, 1.0e-7, 0.45);
}

// Band-limited pulse of the given width at phase w; correctionAtW is blep (w, dt).
float pulseAt (double w, double dt, double width, double correctionAtW) noexcept
{
    const double shifted = w - width;
    const double wrapped = shifted < 0.0 ? shifted + 1.0 : shifted;
    return static_cast<float> ((w < width ? 1.0 : -1.0) + correctionAtW - blep (wrapped, dt));
}

// One sample crossfaded from sawtooth (shape 0) to pulse (shape 1), then the phase advances.
float oscillator (double& w, double dt, float shape, float width) noexcept
{
    const double correction = blep (w, dt);
    const auto saw = static_cast<float> ((2.0 * w - 1.0) - correction);
    float out = saw;

    // At shape 0 the pulse would be weighted by zero: skipping it gives the same sample.
    if (shape != 0.0f)
        out = saw + (pulseAt (w, dt, width, correction) - saw) * shape;

    w = InstrumentEngine::wrapPhase (w + dt);
    return out;
}

// One sample of a band-limited square, then the phase advances.
float square (double& w, double dt) noexcept
{
    const float out = pulseAt (w, dt, 0.5, blep (w, dt));
    w = InstrumentEngine::wrapPhase (w + dt);
    return out;
}

} // namespace

// The voices are taken stage by stage (oscillators, filter coefficients, filters) rather than
// one after the other: each stage's voices are independent, so the processor overlaps them.

void InstrumentEngine::renderClassicThrone (const float* p) noexcept
{
    const auto count = static_cast<std::size_t> (active.count);
    std::array<float, voiceCount> x;

    // Two oscillators p[6] cents apart around the (vibrating) voice frequency, in phase at the
    // start of the voice.
    const double detune[] = { detuneBelow, detuneRatio };
    for (std::size_t k = 0; k < count; ++k)
    {
        Voice& v = *active.voice[k];
        const double centre = active.frequency[k] * vibratoRatio;
        float o[2];
        for (std::size_t n = 0; n < 2; ++n)
            o[n] = oscillator (v.phases[n], increment (centre * detune[n], sampleTime), p[5], p[7]);
        x[k] = (o[0] + o[1]) * 0.5f;
    }

    // The cutoff tracks the key around middle C and opens with the envelope by p[10] octaves;
    // its coefficient is kept while the level and the filter settings hold still.
    for (std::size_t k = 0; k < count; ++k)
    {
        Voice& v = *active.voice[k];
        if (filterInputsChanged || v.filterLevel != v.level)
        {
            const double octaves = (v.note - 60) * static_cast<double> (p[11]) / 12.0
                                   + static_cast<double> (v.level) * p[10];
            v.filterLevel = v.level;
            v.filterCoefficient = lowpassCoefficient (p[8] * std::exp2 (octaves));
        }
    }

    // Seven stereo positions by note, from -0.7 x spread to +0.7 x spread.
    static constexpr float positions[] = { -1.0f, 1.0f / 3.0f - 1.0f, 2.0f / 3.0f - 1.0f, 0.0f,
                                           4.0f / 3.0f - 1.0f, 5.0f / 3.0f - 1.0f, 1.0f };
    for (std::size_t k = 0; k < count; ++k)
    {
        Voice& v = *active.voice[k];
        active.sample[k] = stateVariableLowpass (x[k], v.filterCoefficient, filterDamping,
                                                 v.memory[0], v.memory[1]);
        active.pan[k] = v.panSetting == p[14] ? v.pan : positions[v.note % 7] * p[14] * 0.7f;
        v.panSetting = p[14];
    }
}

void InstrumentEngine::renderSoloLine (const float* p) noexcept
{
    for (std::size_t k = 0; k < static_cast<std::size_t> (active.count); ++k)
    {
        Voice& v = *active.voice[k];
        const double f = active.frequency[k];
        const float o1 = oscillator (v.phases[0], increment (f, sampleTime), p[5], p[6]);
        const float sub = square (v.phases[1], increment (0.5 * f, sampleTime));
        const float x = fastTanh ((o1 + p[7] * sub) / (1.0f + p[7]) * (p[12] + 1.0f));

        if (filterInputsChanged || v.filterLevel != v.level)
        {
            v.filterLevel = v.level;
            const double octaves = static_cast<double> (v.level) * p[10];
            v.filterCoefficient = lowpassCoefficient (p[8] * std::exp2 (octaves));
        }

        active.sample[k] = stateVariableLowpass (x, v.filterCoefficient, filterDamping,
                                                 v.memory[0], v.memory[1]);
        active.pan[k] = 0.0f;
    }
}

} // namespace vornsuite
