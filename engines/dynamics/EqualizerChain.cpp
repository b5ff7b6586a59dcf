/*
 * Turns the parameters of products 11 to 18 into an ordered list of filter sections and computes
 * the complex frequency response that list produces. equalizerChain picks types, frequencies, Q
 * and gains; designEqualizerResponse turns them into biquad coefficients and adds output gain and
 * mix; EqualizerResponse::at multiplies the sections at one frequency. Nothing here keeps state
 * between calls, so a result depends on its arguments alone.
 */
#include "engines/dynamics/EqualizerChain.h"

#include "engines/BuildingBlocks.h"

#include <cmath>

namespace vornsuite
{

namespace
{
constexpr float scalpelCentresHz[6] = { 60.0f, 180.0f, 540.0f, 1600.0f, 4800.0f, 12000.0f };
// These centres are used as they stand, while the tables above and below are multiplied by a
// frequency parameter.
constexpr float sliderCentresHz[12] = { 31.0f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f,
                                        2000.0f, 3000.0f, 4000.0f, 6000.0f, 8000.0f, 16000.0f };
constexpr float dynamicCentresHz[4] = { 120.0f, 600.0f, 2800.0f, 9000.0f };

EqualizerSection sectionOf (int section, BiquadType type, float frequencyHz, float q,
                            float gainDb) noexcept
{
    EqualizerSection s;
    s.section = section;
    s.type = type;
    s.frequencyHz = frequencyHz;
    s.q = q;
    s.gainDb = gainDb;
    return s;
}
} // namespace

// Fills out from index 0 and returns how many entries were written; the rest stay untouched. The
// caller must provide room for 12 entries, the longest chain (product 16). Each section number
// equals its position in out. An ID without a chain writes nothing and returns 0.
int equalizerChain (int productId, const float* p, const float* bandGainsDb, int curve,
                    EqualizerSection* out) noexcept
{
    switch (productId)
    {
        case 11:
            // The cut shelves sit above the boost frequency (low) and above the peak (high), so
            // boost and cut at once overlap as in a passive design.
            out[0] = sectionOf (0, BiquadType::LowShelf, p[2], 0.7f, p[0]);
            // Cut parameters are positive amounts, hence the minus sign. With p[2] at 100 Hz the
            // boost sits at 100 Hz and the cut at 180 Hz, so equal settings do not cancel.
            out[1] = sectionOf (1, BiquadType::LowShelf, 1.8f * p[2], 0.55f, -p[1]);
            out[2] = sectionOf (2, BiquadType::Peak, p[5], p[6], p[3]);
            out[3] = sectionOf (3, BiquadType::HighShelf, 1.3f * p[5], 0.65f, -p[4]);
            return 4;

        case 12:
            out[0] = sectionOf (0, BiquadType::HighPass, p[0], 0.707f, 0.0f);
            out[1] = sectionOf (1, BiquadType::LowShelf, 110.0f, 0.7f, p[1]);
            out[2] = sectionOf (2, BiquadType::Peak, p[2], p[4], p[3]);
            out[3] = sectionOf (3, BiquadType::HighShelf, 9000.0f, 0.7f, p[5]);
            return 4;

        case 13:
            // The slope parameter is the shelf slope itself.
            out[0] = sectionOf (0, BiquadType::HighShelf, p[0], p[2], p[1]);
            return 1;

        case 14:
            // The resonance is the highpass Q: a resonant bump just above the cut.
            out[0] = sectionOf (0, BiquadType::HighPass, p[0], p[3], 0.0f);
            out[1] = sectionOf (1, BiquadType::LowShelf, p[1], 0.8f, p[2]);
            return 2;

        case 15:
            for (int i = 0; i < 6; ++i)
                out[i] = sectionOf (i, BiquadType::Peak, scalpelCentresHz[i] * p[6], p[7], p[i]);
            return 6;

        case 16:
            // The bands narrow as their gain grows: Q 1.1 at 0 dB, 2.45 at 15 dB.
            for (int i = 0; i < 12; ++i)
                out[i] = sectionOf (i, BiquadType::Peak, sliderCentresHz[i],
                                    1.1f + 0.09f * std::abs (p[i]), p[i]);
            return 12;

        // A null bandGainsDb is allowed: curve 1 then falls back to the set gains. p[4] moves all
        // four bells together; 0.5 puts them at 60, 300, 1400 and 4500 Hz.
        case 17:
            // Curve 0 shows each bell's full range, curve 1 the gains it applies now.
            for (int i = 0; i < 4; ++i)
                out[i] = sectionOf (i, BiquadType::Peak, dynamicCentresHz[i] * p[4], p[5],
                                    curve == 1 && bandGainsDb != nullptr ? bandGainsDb[i] : p[i]);
            return 4;

        case 18:
        {
            // Curve 0 is the mid chain, curve 1 the side chain.
            const bool side = curve == 1;
            // Mid and side have their own gains but share both corner frequencies.
            out[0] = sectionOf (0, BiquadType::LowShelf, p[4], 0.7f, side ? p[2] : p[0]);
            out[1] = sectionOf (1, BiquadType::HighShelf, p[5], 0.7f, side ? p[3] : p[1]);
            return 2;
        }

        default:
            return 0;
    }
}

// Index into p of the output gain in dB, or -1 for a product without one; test the sign before
// indexing.
int equalizerOutputParameter (int productId) noexcept
{
    switch (productId)
    {
        case 11: return 7;
        case 12: return 6;
        case 13: return 3;
        case 14: return 4;
        case 16: return 12;
        case 18: return 6;
        default: return -1;
    }
}

int equalizerMixParameter (int productId) noexcept
{
    switch (productId)
    {
        case 12: return 7;
        case 13: return 4;
        case 14: return 5;
        case 17: return 7;
        case 18: return 7;
        default: return -1;
    }
}

// The design is kept apart from the evaluation so that one result can serve many frequencies. p is
// read without a null check.
EqualizerResponse designEqualizerResponse (int productId, const float* p, double sampleRate,
                                           const float* bandGainsDb, int curve) noexcept
{
    EqualizerSection chain[maxEqualizerSections];
    EqualizerResponse r;
    r.sampleRate = sampleRate;
    r.count = equalizerChain (productId, p, bandGainsDb, curve, chain);

    for (int i = 0; i < r.count; ++i)
    {
        const auto& s = chain[i];
        designBiquad (clampedBiquadDesign (static_cast<int> (s.type), s.frequencyHz, s.q, s.gainDb,
                                           sampleRate),
                      r.sections[i]);
    }

    const int outputParameter = equalizerOutputParameter (productId);
    r.outputGain = outputParameter >= 0 ? static_cast<double> (decibelsToGain (p[outputParameter])) : 1.0;

    const int mixParameter = equalizerMixParameter (productId);
    // A percentage becomes a fraction, 50 giving 0.5; without a mix parameter the response is
    // fully wet.
    r.mix = mixParameter >= 0 ? static_cast<double> (p[mixParameter] * 0.01f) : 1.0;
    return r;
}

std::complex<double> EqualizerResponse::at (double frequencyHz) const noexcept
{
    // Starting from 1 makes an empty chain read as flat.
    std::complex<double> response = 1.0;
    for (int i = 0; i < count; ++i)
        response *= biquadResponse (sections[i], frequencyHz, sampleRate);
    response *= outputGain;
    // Output gain touches only the wet path, as in the audio path. The sum is complex because
    // phase matters: a wet response of -1 at mix 0.5 cancels to 0, which magnitudes alone would
    // miss.
    return (1.0 - mix) + mix * response;
}

// Redesigns the whole chain on every call, so to draw a curve, design once and call at() per
// point.
std::complex<double> filterResponse (int productId, const float* p, double frequencyHz,
                                     double sampleRate, const float* bandGainsDb,
                                     int curve) noexcept
{
    return designEqualizerResponse (productId, p, sampleRate, bandGainsDb, curve).at (frequencyHz);
}

} // namespace vornsuite
