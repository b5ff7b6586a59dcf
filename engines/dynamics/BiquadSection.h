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
BiquadDesign clampedBiquadDesign (int type, double frequencyHz, double q, double gainDb,
                                  double sampleRate) noexcept;

// RBJ cookbook coefficients of an already clamped design. For the shelves Q is the slope S:
// alpha = sin(w0) / 2 x sqrt((A + 1/A) k + 2) with k = 1/S - 1, held at 3 below S = 0.25 and at
// 0 above S = 1. Returns false (and leaves out untouched) for a type outside 0..5.
bool designBiquad (const BiquadDesign& design, BiquadCoefficients& out) noexcept;
// The same with cos(w0) and sin(w0) of the design given (w0 = 2 pi f / rate), as
// biquadTrigonometry() computes them: a section whose gain moves while its frequency holds keeps
// them, and gets the very coefficients the full design would give.
bool designBiquad (const BiquadDesign& design, double cosW0, double sinW0, BiquadCoefficients& out) noexcept;
void biquadTrigonometry (const BiquadDesign& design, double& cosW0, double& sinW0) noexcept;

// Complex response of a designed section at frequencyHz.
std::complex<double> biquadResponse (const BiquadCoefficients& c, double frequencyHz,
                                     double sampleRate) noexcept;

// Magnitude in dB of a section's response at frequencyHz.
double biquadMagnitudeDb (const BiquadCoefficients& c, double frequencyHz,
                          double sampleRate) noexcept;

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
        const auto& c0 = channel[0].coefficients;
        const auto& c1 = channel[1].coefficients;
        const __m128d x = _mm_cvtps_pd (input);
        const __m128d z1 = _mm_setr_pd (channel[0].z1, channel[1].z1);
        const __m128d z2 = _mm_setr_pd (channel[0].z2, channel[1].z2);
        const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_setr_pd (c0.b0, c1.b0), x), z1);
        const __m128d nextZ1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_setr_pd (c0.b1, c1.b1), x),
                                                       _mm_mul_pd (_mm_setr_pd (c0.a1, c1.a1), y)),
                                           z2);
        const __m128d nextZ2 = _mm_sub_pd (_mm_mul_pd (_mm_setr_pd (c0.b2, c1.b2), x),
                                           _mm_mul_pd (_mm_setr_pd (c0.a2, c1.a2), y));

        // |z| < 1e-25 becomes exactly 0.
        const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const __m128d threshold = _mm_set1_pd (1.0e-25);
        const __m128d keptZ1 = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (nextZ1, magnitude), threshold), nextZ1);
        const __m128d keptZ2 = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (nextZ2, magnitude), threshold), nextZ2);
        _mm_storel_pd (&channel[0].z1, keptZ1);
        _mm_storeh_pd (&channel[1].z1, keptZ1);
        _mm_storel_pd (&channel[0].z2, keptZ2);
        _mm_storeh_pd (&channel[1].z2, keptZ2);

        return _mm_cvtpd_ps (y);
    }

#endif
};

} // namespace vornsuite
