#pragma once

#include "engines/BuildingBlocks.h"

#include <cmath>
#include <complex>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace vornsuite
{

// Filter kinds of the cached biquad; the values are part of the design cache and must not move.
enum class BiquadType : int
{
    LowPass = 0,
    HighPass = 1,
    BandPass = 2,   // constant 0 dB peak gain
    Peak = 3,
    LowShelf = 4,
    HighShelf = 5
};

// Normalised coefficients of one second-order section (a0 = 1).
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Design values after the section's clamps: frequency in [5 Hz, 0.45 x rate], Q in [0.2, 20].
// The engine and the drawn response curves both go through this, so they cannot drift apart.
struct BiquadDesign
{
    int type = 0;
    double frequencyHz = 0.0;
    double q = 0.0;
    double gainDb = 0.0;
    double sampleRate = 0.0;
};

// Clamps a requested design to what the section will build.
inline BiquadDesign clampedBiquadDesign (int type, double frequencyHz, double q, double gainDb,
                                  double sampleRate) noexcept
{
    BiquadDesign d;
    d.type = type;
    // Written as comparisons (a NaN lands on the lower bound): this runs on every frame of the
    // products whose sections follow parameters, and the library's fmin/fmax are calls.
    const double raisedHz = frequencyHz > 5.0 ? frequencyHz : 5.0;
    const double highestHz = 0.45 * sampleRate;
    const double raisedQ = q > 0.2 ? q : 0.2;
    d.frequencyHz = raisedHz < highestHz ? raisedHz : highestHz;
    d.q = raisedQ < 20.0 ? raisedQ : 20.0;
    d.gainDb = gainDb;
    d.sampleRate = sampleRate;
    return d;
}

// RBJ cookbook coefficients of an already clamped design. For the shelves Q is the slope S:
// alpha = sin(w0) / 2 x sqrt((A + 1/A) k + 2) with k = 1/S - 1, held at 3 below S = 0.25 and at
// 0 above S = 1. Returns false (and leaves out untouched) for a type outside 0..5.
bool designBiquad (const BiquadDesign& design, BiquadCoefficients& out) noexcept;
void biquadTrigonometry (const BiquadDesign& design, double& cosW0, double& sinW0) noexcept;
// The same with cos(w0) and sin(w0) of the design given (w0 = 2 pi f / rate), as
// biquadTrigonometry() computes them: a section whose gain moves while its frequency holds keeps
// them, and gets the very coefficients the full design would give. Inline: the vowel
// resonators design three sections on every frame.
inline bool designBiquad (const BiquadDesign& d, double c, double s, BiquadCoefficients& out) noexcept
{
    if (d.type < 0 || d.type > 5)
        return false;

    const double alpha = s / (2.0 * d.q);
    // Only the bell and the shelves have a gain.
    const double a = d.type >= static_cast<int> (BiquadType::Peak) ? std::pow (10.0, d.gainDb / 40.0) : 1.0;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

    switch (static_cast<BiquadType> (d.type))
    {
        case BiquadType::LowPass:
            b0 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            b2 = (1.0 - c) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::HighPass:
            b0 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            b2 = (1.0 + c) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::BandPass:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            a0 = 1.0 + alpha;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::Peak:
            b0 = 1.0 + alpha * a;
            b1 = -2.0 * c;
            b2 = 1.0 - alpha * a;
            a0 = 1.0 + alpha / a;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha / a;
            break;

        case BiquadType::LowShelf:
        case BiquadType::HighShelf:
        {
            // Q is the shelf slope here; the slope term is held where the formula turns odd.
            const double slope = d.q;
            const double k = slope < 0.25 ? 3.0 : (slope > 1.0 ? 0.0 : 1.0 / slope - 1.0);
            const double shelfAlpha = s / 2.0 * std::sqrt ((a + 1.0 / a) * k + 2.0);
            const double twoRootAAlpha = 2.0 * std::sqrt (a) * shelfAlpha;

            if (d.type == static_cast<int> (BiquadType::LowShelf))
            {
                b0 = a * ((a + 1.0) - (a - 1.0) * c + twoRootAAlpha);
                b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
                b2 = a * ((a + 1.0) - (a - 1.0) * c - twoRootAAlpha);
                a0 = (a + 1.0) + (a - 1.0) * c + twoRootAAlpha;
                a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
                a2 = (a + 1.0) + (a - 1.0) * c - twoRootAAlpha;
            }
            else
            {
                b0 = a * ((a + 1.0) + (a - 1.0) * c + twoRootAAlpha);
                b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
                b2 = a * ((a + 1.0) + (a - 1.0) * c - twoRootAAlpha);
                a0 = (a + 1.0) - (a - 1.0) * c + twoRootAAlpha;
                a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
                a2 = (a + 1.0) - (a - 1.0) * c - twoRootAAlpha;
            }
            break;
        }
    }

    out.b0 = b0 / a0;
    out.b1 = b1 / a0;
    out.b2 = b2 / a0;
    out.a1 = a1 / a0;
    out.a2 = a2 / a0;
    return true;
}


// Complex response of a designed section at frequencyHz.
std::complex<double> biquadResponse (const BiquadCoefficients& c, double frequencyHz,
                                     double sampleRate) noexcept;

// Magnitude in dB of a section's response at frequencyHz.
double biquadMagnitudeDb (const BiquadCoefficients& c, double frequencyHz,
                          double sampleRate) noexcept;

#if defined(__SSE2__) || defined(_M_X64)
// A stereo section's coefficients and memories in the two lanes of SSE2 registers (left, right),
// for loops that keep them there across frames.
struct PackedBiquadPair
{
    __m128d b0, b1, b2, a1, a2, z1, z2;

    // One frame of the pair (low two lanes of input) in transposed direct form II, both lanes
    // the scalar arithmetic of BiquadFilter::run, memories below 1e-25 stored as exactly 0.
    __m128 step (__m128 input) noexcept
    {
        const __m128d x = _mm_cvtps_pd (input);
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        const __m128d nextZ1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
        const __m128d nextZ2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const __m128d threshold = _mm_set1_pd (1.0e-25);
        z1 = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (nextZ1, magnitude), threshold), nextZ1);
        z2 = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (nextZ2, magnitude), threshold), nextZ2);
        return _mm_cvtpd_ps (y);
    }

    // Both lanes take one set of coefficients.
    void setCoefficients (const BiquadCoefficients& c) noexcept
    {
        b0 = _mm_set1_pd (c.b0);
        b1 = _mm_set1_pd (c.b1);
        b2 = _mm_set1_pd (c.b2);
        a1 = _mm_set1_pd (c.a1);
        a2 = _mm_set1_pd (c.a2);
    }
};
#endif

// One channel of a section: transposed direct form II in double precision with a cached design,
// so a steady parameter costs no trigonometry.
struct BiquadFilter
{
    BiquadCoefficients coefficients;
    double z1 = 0.0, z2 = 0.0;
    BiquadDesign cached { 0, -1.0, -1.0, -999.0, -1.0 };
    // The values last asked for, before clamping: a section that follows a steady parameter
    // is asked the same thing every frame.
    BiquadDesign lastRequest { -1, -1.0, -1.0, -999.0, -1.0 };
    // cos(w0) and sin(w0) of the cached design.
    double cosW0 = 1.0, sinW0 = 0.0;

    // Pass-through with a cache that no real design matches.
    void reset() noexcept { *this = BiquadFilter {}; }

    // Redesigns only when the clamped values differ from the cached ones; a type outside 0..5
    // keeps the previous coefficients. False when the request is the one made last, which left
    // everything as it was.
    bool design (int type, double frequencyHz, double q, double gainDb, double sampleRate) noexcept
    {
        if (type == lastRequest.type && frequencyHz == lastRequest.frequencyHz
            && q == lastRequest.q && gainDb == lastRequest.gainDb
            && sampleRate == lastRequest.sampleRate)
            return false;

        lastRequest = { type, frequencyHz, q, gainDb, sampleRate };
        const BiquadDesign wanted = clampedBiquadDesign (type, frequencyHz, q, gainDb, sampleRate);

        if (wanted.type == cached.type && wanted.frequencyHz == cached.frequencyHz
            && wanted.q == cached.q && wanted.gainDb == cached.gainDb
            && wanted.sampleRate == cached.sampleRate)
            return true;

        // The trigonometry of the frequency and rate designed last is kept for a new gain.
        double c = cosW0, s = sinW0;
        if (wanted.frequencyHz != cached.frequencyHz || wanted.sampleRate != cached.sampleRate)
            biquadTrigonometry (wanted, c, s);
        if (designBiquad (wanted, c, s, coefficients))
        {
            cached = wanted;
            cosW0 = c;
            sinW0 = s;
        }
        return true;
    }

    // One sample; memories below 1e-25 are stored as exactly 0 so a decaying filter never turns
    // subnormal. The output leaves the section in single precision.
    float run (float input) noexcept
    {
        const double x = input;
        const double y = coefficients.b0 * x + z1;
        const double nextZ1 = coefficients.b1 * x - coefficients.a1 * y + z2;
        const double nextZ2 = coefficients.b2 * x - coefficients.a2 * y;
        z1 = flushedTiny (nextZ1);
        z2 = flushedTiny (nextZ2);
        return static_cast<float> (y);
    }
};

// A stereo section: two channel filters, each with its own cache.
struct BiquadSection
{
    BiquadFilter channel[2];

    void reset() noexcept
    {
        channel[0].reset();
        channel[1].reset();
    }

    // Designs both channels alike: the left one is designed and the right one takes its design,
    // so a moving parameter costs the trigonometry once per section, not once per channel. A
    // request repeated from the last frame leaves both as they are.
    void design (BiquadType type, double frequencyHz, double q, double gainDb,
                 double sampleRate) noexcept
    {
        if (! channel[0].design (static_cast<int> (type), frequencyHz, q, gainDb, sampleRate))
            return;
        // The right channel takes the left one's design and keeps its own memories.
        const double z1 = channel[1].z1, z2 = channel[1].z2;
        channel[1] = channel[0];
        channel[1].z1 = z1;
        channel[1].z2 = z2;
    }

    // Runs left through the first channel filter and right through the second. Both lanes of
    // the vector form do exactly the scalar arithmetic (no fused operations), so the result is the
    // same to the bit; it halves the work of the long chains of the graphic equalizer.
    void run (float& left, float& right) noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        alignas (16) float out[4];
        _mm_store_ps (out, runPair (_mm_setr_ps (left, right, 0.0f, 0.0f)));
        left = out[0];
        right = out[1];
#else
        left = channel[0].run (left);
        right = channel[1].run (right);
#endif
    }

#if defined(__SSE2__) || defined(_M_X64)
    // The pair (left, right) in the low two lanes, as run() takes it; chains pass the result
    // straight to the next section without a trip through memory.
    __m128 runPair (__m128 input) noexcept
    {
        PackedBiquadPair packed = pack();
        const __m128 output = packed.step (input);
        unpackMemories (packed);
        return output;
    }

    // The section in registers, and its memories back from them.
    PackedBiquadPair pack() const noexcept
    {
        const auto& c0 = channel[0].coefficients;
        const auto& c1 = channel[1].coefficients;
        return { _mm_setr_pd (c0.b0, c1.b0), _mm_setr_pd (c0.b1, c1.b1), _mm_setr_pd (c0.b2, c1.b2),
                 _mm_setr_pd (c0.a1, c1.a1), _mm_setr_pd (c0.a2, c1.a2),
                 _mm_setr_pd (channel[0].z1, channel[1].z1), _mm_setr_pd (channel[0].z2, channel[1].z2) };
    }

    void unpackMemories (const PackedBiquadPair& packed) noexcept
    {
        _mm_storel_pd (&channel[0].z1, packed.z1);
        _mm_storeh_pd (&channel[1].z1, packed.z1);
        _mm_storel_pd (&channel[0].z2, packed.z2);
        _mm_storeh_pd (&channel[1].z2, packed.z2);
    }

#endif
};

} // namespace vornsuite
