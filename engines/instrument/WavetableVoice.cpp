// Product 58: wavetables computed at construction from three families of three spectra, each at
// eight band-limited levels; a voice reads eight of them, blends across levels, spectra and
// families, and runs the result through the state-variable lowpass.

#include "engines/instrument/InstrumentEngine.h"

#include <algorithm>

namespace vornsuite
{

namespace
{
constexpr int harmonics = 128;

// Amplitude of harmonic k (1..128) of spectrum j of a family.
double harmonicAmplitude (int family, int j, int k) noexcept
{
    const double kd = k;
    switch (family)
    {
        case 0:
            return std::pow (1.0 / kd, 1.2 + 0.45 * j) * (1.0 + 0.35 * std::cos ((0.6 + 0.3 * j) * kd));
        case 1:
            return (0.6 + 0.4 * std::cos (0.7 * kd + j)) * (k % 2 == 1 ? 1.0 : 0.12)
                   * std::exp (-kd / (8.0 + 14.0 * j)) / std::sqrt (kd);
        default:
        {
            const double bump = (kd - 5.0 * j - 3.0) / 3.0;
            return (std::exp (-bump * bump) + 0.2) * std::pow (1.0 / kd, 1.1);
        }
    }
}
} // namespace

void InstrumentEngine::buildWavetables() noexcept
{
    // sin(2 pi k n / 1024) is the sine of (k n) mod 1024 steps of the table's grid: one cycle of
    // 1024 sines serves every harmonic. Level L holds harmonics 1 to 128 >> L, so the levels are
    // built from the top down, each adding its extra harmonics to the sum of the level above:
    // 128 harmonics per spectrum instead of 255 sums of up to 128.
    std::array<double, wavetableLength> sine {};
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = std::sin (2.0 * pi * static_cast<double> (n) / wavetableLength);

    std::array<double, harmonics + 1> a {};
    std::array<double, wavetableLength> sum {};
    for (int family = 0; family < 3; ++family)
    {
        for (int j = 0; j < 3; ++j)
        {
            double total = 0.0;
            for (int k = 1; k <= harmonics; ++k)
            {
                a[static_cast<std::size_t> (k)] = harmonicAmplitude (family, j, k);
                total += std::abs (a[static_cast<std::size_t> (k)]);
            }

            sum.fill (0.0);
            int below = 0;
            for (int level = wavetableLevels - 1; level >= 0; --level)
            {
                const int top = harmonics >> level;
                for (int k = below + 1; k <= top; ++k)
                {
                    const double amplitude = a[static_cast<std::size_t> (k)];
                    for (int n = 0; n < wavetableLength; ++n)
                    {
                        const auto step = static_cast<std::size_t> ((k * n) & (wavetableLength - 1));
                        sum[static_cast<std::size_t> (n)] += amplitude * sine[step];
                    }
                }
                below = top;

                float* table = wavetables.data()
                               + ((family * 3 + j) * wavetableLevels + level) * wavetableStride;
                for (int n = 0; n < wavetableLength; ++n)
                    table[n] = static_cast<float> (sum[static_cast<std::size_t> (n)] / total);
                table[wavetableLength] = table[0];
            }
        }
    }
}

void InstrumentEngine::renderSpectralVista (const float* p) noexcept
{
    // Family pair and blend.
    const int family = std::min (static_cast<int> (p[5]), 1);
    const float u = p[5] - static_cast<float> (family);

    // Spectrum pair and blend from the scanned and warped position.
    const double scan = std::sin (2.0 * pi * lfoPhase) * p[11];
    const double x = std::clamp (p[6] + scan, 0.0, 1.0);
    const double warped = std::pow (x, std::exp2 (2.0 * p[7] - 1.0));
    const double s = 2.0 * warped;
    const int spectrum = std::min (static_cast<int> (s), 1);
    const auto v = static_cast<float> (s - spectrum);

    const float g = cached (wavetableCutoff, p[8],
                            [this] (float fc) { return lowpassCoefficient (fc); });
    const float damping = 2.0f - 1.85f * p[9];
    const double harmonicLimit = 0.45 * sampleRate / harmonics;

    const float* tables = wavetables.data();
    const auto tableAt = [tables] (int f, int j, int level)
    { return tables + ((f * 3 + j) * wavetableLevels + level) * wavetableStride; };

    for (std::size_t k = 0; k < static_cast<std::size_t> (active.count); ++k)
    {
        Voice& voice = *active.voice[k];
        const double f = active.frequency[k];

        // The level whose highest harmonic stays below 0.45 x rate, and the next one up.
        const double y = f / harmonicLimit;
        int level = 1;
        float b = 0.0f;
        if (y > 1.0)
        {
            const double yLevel = 1.0 + std::log2 (y);
            if (yLevel > 7.0)
            {
                level = 7;
            }
            else
            {
                level = static_cast<int> (yLevel);
                b = static_cast<float> (yLevel - level);
            }
        }
        const int nextLevel = std::min (level + 1, 7);

        double& phase = voice.phases[0];
        const double position = wavetableLength * phase;
        const int n = static_cast<int> (position);
        const auto d = static_cast<float> (position - n);
        const auto read = [n, d] (const float* t) { return t[n] + (t[n + 1] - t[n]) * d; };
        const auto levels = [&] (int fam, int j)
        {
            const float low = read (tableAt (fam, j, level));
            return low + (read (tableAt (fam, j, nextLevel)) - low) * b;
        };
        const auto spectra = [&] (int fam)
        {
            const float first = levels (fam, spectrum);
            return first + (levels (fam, spectrum + 1) - first) * v;
        };
        const float first = spectra (family);
        const float value = first + (spectra (family + 1) - first) * u;

        phase = wrapPhase (phase + f * sampleTime);

        active.sample[k] = stateVariableLowpass (value, g, damping, voice.memory[0], voice.memory[1]);
        active.pan[k] = 0.0f;
    }
}

} // namespace vornsuite
