#pragma once

#include "engines/dynamics/BiquadSection.h"

#include <complex>

namespace vornsuite
{

// One biquad of an equalizer's chain: which engine section it runs in and its design values
// before the section's clamps.
struct EqualizerSection
{
    int section = 0;
    BiquadType type = BiquadType::Peak;
    float frequencyHz = 1000.0f;
    float q = 0.707f;
    float gainDb = 0.0f;
};

// The most sections any equalizer chain has (product 16).
constexpr int maxEqualizerSections = 12;

// The chain of equalizer product productId (11 to 18) for the parameter values p (catalog order),
// in the order the sections run; returns how many it wrote to out (0 for other products).
// bandGainsDb: product 17's current bell gains, used for curve 1 (curve 0 draws its ranges);
// product 18's curve 0 is the mid chain, curve 1 the side chain. The engine designs its sections
// from this very list, so what the editor draws is what the audio gets.
int equalizerChain (int productId, const float* p, const float* bandGainsDb, int curve,
                    EqualizerSection* out) noexcept;

// Catalog index of an equalizer's output gain (dB) and of its mix (%), -1 where it has none.
int equalizerOutputParameter (int productId) noexcept;
int equalizerMixParameter (int productId) noexcept;

// An equalizer's whole path designed for one set of values: the chain's biquads (designed as the
// engine designs them), the output gain and the mix. Designed once, it answers at any number of
// frequencies; the drawn curves ask at every other pixel.
struct EqualizerResponse
{
    BiquadCoefficients sections[maxEqualizerSections];
    int count = 0;
    double outputGain = 1.0;
    double mix = 1.0;
    double sampleRate = 48000.0;

    // Complex response at frequencyHz: the biquads times the output gain, blended with the
    // in-phase dry path by the mix.
    std::complex<double> at (double frequencyHz) const noexcept;
};

EqualizerResponse designEqualizerResponse (int productId, const float* p, double sampleRate,
                                           const float* bandGainsDb, int curve) noexcept;

// The same for a single frequency.
std::complex<double> filterResponse (int productId, const float* p, double frequencyHz,
                                     double sampleRate, const float* bandGainsDb,
                                     int curve) noexcept;

} // namespace vornsuite
