#pragma once

#include "core/ProductCatalog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// DSP building blocks that are the same math in more than one family engine. Blocks that look
// alike but differ in precision or flush threshold stay with their engine: the Colour engine
// flushes its memories below 1e-20, the others below 1e-25.
namespace vornsuite
{

// pi and 2 pi in double precision, for every engine's phases and filter designs.
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// The flush of the Dynamics and Time engines: a value below 1e-25 in magnitude becomes exactly
// 0, so a decaying memory ends in zeros instead of running on through the subnormal range.
inline float flushedTiny (float value) noexcept
{
    return std::abs (value) < 1.0e-25f ? 0.0f : value;
}

// The same flush for the memories kept in double precision.
inline double flushedTiny (double value) noexcept
{
    return std::abs (value) < 1.0e-25 ? 0.0 : value;
}

// One-pole step memory += (x - memory) a with that flush; returns the new memory.
inline float flushedOnePole (float& memory, float x, float a) noexcept
{
    memory = flushedTiny (memory + (x - memory) * a);
    return memory;
}

// The constant-power pan law: sqrt((1 - pan) / 2) to the left and sqrt((1 + pan) / 2) to the
// right, for pan in [-1, 1].
inline float panLeftGain (float pan) noexcept { return std::sqrt ((1.0f - pan) / 2.0f); }
inline float panRightGain (float pan) noexcept { return std::sqrt ((1.0f + pan) / 2.0f); }

// Hann weight 0.5 - 0.5 cos(2 pi phase) for a phase in [0, 1]: exactly 0 at 0 and 1 and
// exactly 1 at 0.5, elsewhere within 1e-8 of the cosine. The two-tap pitch shifters need one
// or two per frame, where a library cosine was the largest single cost.
inline float hannWeight (double phase) noexcept
{
    // sin^2(pi x) = 0.5 - 0.5 cos(2 pi x). Folding onto |x| <= 0.25 around the nearest of
    // 0, 0.5 and 1 keeps the series short and makes those three points exact.
    const auto sineSquared = [] (double x)
    {
        const double t = 3.14159265358979323846 * x;
        const double t2 = t * t;
        const double sine = t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0
                                                                + t2 * (-1.0 / 5040.0
                                                                        + t2 / 362880.0))));
        return sine * sine;
    };

    if (phase < 0.25)
        return static_cast<float> (sineSquared (phase));
    if (phase > 0.75)
        return static_cast<float> (sineSquared (1.0 - phase));
    return static_cast<float> (1.0 - sineSquared (phase - 0.5));
}

// Per-frame parameter intake of the engines that sanitise their parameter array: a finite value
// is clamped to its catalog range, NaN or infinity takes the default, a null array means every
// default, and slots past the product's count read 0. The smoothed parameters hold still most
// of the time, so the sanitised set is kept and redone only when the raw values change.
class ParameterIntake
{
public:
    explicit ParameterIntake (const ProductDescriptor& descriptor) noexcept
        : count (static_cast<std::size_t> (std::clamp (descriptor.paramCount, 0, kMaxParameters)))
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            minimum[i] = descriptor.params[i].minimum;
            maximum[i] = descriptor.params[i].maximum;
            fallback[i] = descriptor.params[i].defaultValue;
        }
    }

    // The sanitised parameters of this frame's raw array (null: the defaults).
    const float* take (const float* raw) noexcept
    {
        const float* source = raw != nullptr ? raw : fallback.data();

        if (! valid || std::memcmp (source, last.data(), count * sizeof (float)) != 0)
        {
            std::memcpy (last.data(), source, count * sizeof (float));
            valid = true;

            for (std::size_t i = 0; i < count; ++i)
            {
                const float v = source[i];
                const bool finite = std::abs (v) <= std::numeric_limits<float>::max();
                const float clamped = std::min (std::max (v, minimum[i]), maximum[i]);
                sanitised[i] = finite ? clamped : fallback[i];
            }
        }

        return sanitised.data();
    }

private:
    std::size_t count = 0;
    bool valid = false;
    std::array<float, kMaxParameters> minimum {}, maximum {}, fallback {};
    std::array<float, kMaxParameters> last {}, sanitised {};
};

// 10^(0.05 dB) in single precision.
inline float decibelsToGain (float dB) noexcept
{
    return std::pow (10.0f, 0.05f * dB);
}

// Per-frame forms of exp2, log2 and the decibel conversions, for the detectors and gain
// computers that need one on every frame, where the library call and the register spills around
// it were most of the cost. Each works in double precision (relative error below 2e-13) and
// rounds once, so a single-precision result is within one step of the library's. A build with
// VORN_REFERENCE_MATH=1 uses the library functions instead: the test suite builds the engines that
// way once more and holds every shipping render to that reference.
#ifndef VORN_REFERENCE_MATH
#define VORN_REFERENCE_MATH 0
#endif

namespace fastmath
{
// Tables of 2^(j/256) and of the reciprocals 1/(1 + j/1024) with their log2, made by the
// compiler from series in double precision (correct to a unit or two in the last place). Large
// enough that the series after them are short: the detectors' loops wait on every step of them.
constexpr double seriesExp (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int n = 1; n < 30; ++n)
    {
        term *= x / n;
        sum += term;
    }
    return sum;
}

constexpr double seriesLn (double x) noexcept
{
    const double s = (x - 1.0) / (x + 1.0);
    double sum = 0.0, power = s;
    for (int n = 1; n < 60; n += 2)
    {
        sum += power / n;
        power *= s * s;
    }
    return 2.0 * sum;
}

constexpr double ln2 = 0.69314718055994530942;

struct Reciprocal
{
    double value = 0.0, minusLog2 = 0.0;
};

struct Tables
{
    double exp2[256] {};
    Reciprocal reciprocal[1024] {};
};

constexpr Tables makeTables() noexcept
{
    Tables t;
    for (int j = 0; j < 256; ++j)
        t.exp2[j] = seriesExp (ln2 * j / 256.0);
    for (int j = 0; j < 1024; ++j)
    {
        // Rounded to a float, so m x reciprocal - 1 loses nothing that matters.
        const double r = static_cast<double> (static_cast<float> (1.0 / (1.0 + j / 1024.0)));
        t.reciprocal[j] = { r, -seriesLn (r) / ln2 };
    }
    return t;
}

inline constexpr Tables tables = makeTables();
} // namespace fastmath

namespace fastmath
{
// 2^(x/256) for |x| <= 256 x 1020, the core of fastExp2 for callers that scale by 256 themselves:
// x = 256 k + j + f with |f| <= 1/2 gives 2^k 2^(j/256) 2^(f/256), and the series of the last
// factor to its cube leaves 1.5e-13 (its terms paired so the chain stays short).
inline double exp2Of256ths (double x) noexcept
{
    constexpr double shifter = 6755399441055744.0;   // 1.5 x 2^52: adding it rounds to an integer
    const double shifted = x + shifter;
    const double n = shifted - shifter;
    std::int64_t nBits;
    std::memcpy (&nBits, &shifted, sizeof nBits);
    const auto whole = static_cast<std::int32_t> (nBits);   // the low bits of the shifted sum hold n
    const double f = x - n;
    constexpr double c1 = ln2 / 256.0;
    constexpr double c2 = c1 * c1 / 2.0, c3 = c2 * c1 / 3.0;
    const double f2 = f * f;
    const double series = (1.0 + c1 * f) + f2 * (c2 + c3 * f);
    double scale = tables.exp2[whole & 255];
    std::int64_t bits;
    std::memcpy (&bits, &scale, sizeof bits);
    // (Shifted as unsigned: a left shift of a negative value is undefined before C++20.)
    bits += static_cast<std::int64_t> (static_cast<std::uint64_t> (static_cast<std::int64_t> (whole >> 8)) << 52);
    std::memcpy (&scale, &bits, sizeof scale);
    return scale * series;
}
} // namespace fastmath

// 2^t for finite t; 0 below -1020, infinity above 1020, NaN stays NaN.
inline double fastExp2 (double t) noexcept
{
#if VORN_REFERENCE_MATH
    return std::exp2 (t);
#else
    if (! (t > -1020.0))
        return t == t ? 0.0 : t;
    if (t > 1020.0)
        return std::numeric_limits<double>::infinity();
    return fastmath::exp2Of256ths (256.0 * t);
#endif
}

// offset + log2 of a positive normal float, the offset added before the series so that a
// caller's constant costs nothing after it; the library's answer for anything else (0,
// subnormals, infinity, NaN, negatives), which the callers never hand it on the audio path.
inline double fastLog2Plus (float x, double offset) noexcept
{
#if VORN_REFERENCE_MATH
    return std::log2 (static_cast<double> (x)) + offset;
#else
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    if (bits - 0x00800000u >= 0x7f000000u)
        return std::log2 (static_cast<double> (x)) + offset;

    // x = 2^e m with m in [1, 2); u = m r - 1 lies in [0, 1/1024) for the reciprocal r of the
    // start of m's 1024th, whose log2 the table holds, and the series of log2(1 + u) to u^4
    // leaves 3e-16. Powers of two (the first entry is r = 1) come out exact.
    const int e = static_cast<int> (bits >> 23) - 127;
    const auto& reciprocal = fastmath::tables.reciprocal[(bits >> 13) & 1023u];
    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);
    const double u = static_cast<double> (m) * reciprocal.value - 1.0;
    constexpr double k = 1.0 / fastmath::ln2;
    const double series = u * ((k - (k / 2.0) * u) + (u * u) * ((k / 3.0) - (k / 4.0) * u));
    return ((static_cast<double> (e) + reciprocal.minusLog2) + offset) + series;
#endif
}

// log2 of a positive normal float (see fastLog2Plus).
inline double fastLog2 (float x) noexcept
{
#if VORN_REFERENCE_MATH
    return std::log2 (static_cast<double> (x));
#else
    return fastLog2Plus (x, 0.0);
#endif
}

// sin and cos of x in double precision (within a few units in the last place for |x| up to a
// few thousand; the callers' phases and filter angles stay below 2 pi).
inline void fastSinCos (double x, double& sine, double& cosine) noexcept
{
#if VORN_REFERENCE_MATH
    sine = std::sin (x);
    cosine = std::cos (x);
#else
    // x = n pi/2 + r with |r| <= pi/4 (pi/2 in two parts, so r keeps its digits), then the
    // series of sin r to r^15 and of cos r to r^16, below 5e-17, and the quadrant.
    constexpr double shifter = 6755399441055744.0;
    constexpr double piOver2High = 1.57079632679489655800e+00;
    constexpr double piOver2Low = 6.12323399573676603587e-17;
    const double shifted = x * 0.63661977236758134308 + shifter;
    const double n = shifted - shifter;
    std::int64_t nBits;
    std::memcpy (&nBits, &shifted, sizeof nBits);
    const double r = (x - n * piOver2High) - n * piOver2Low;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double sinR = r + r * r2 * ((-1.0 / 6.0 + r2 * (1.0 / 120.0)) + r4 * ((-1.0 / 5040.0 + r2 * (1.0 / 362880.0))
                        + r4 * ((-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0)) + r4 * (-1.0 / 1307674368000.0))));
    const double cosR = 1.0 + r2 * ((-0.5 + r2 * (1.0 / 24.0)) + r4 * ((-1.0 / 720.0 + r2 * (1.0 / 40320.0))
                        + r4 * ((-1.0 / 3628800.0 + r2 * (1.0 / 479001600.0))
                                + r4 * (-1.0 / 87178291200.0 + r2 * (1.0 / 20922789888000.0)))));
    switch (static_cast<int> (nBits & 3))
    {
        case 0: sine = sinR; cosine = cosR; break;
        case 1: sine = cosR; cosine = -sinR; break;
        case 2: sine = -sinR; cosine = -cosR; break;
        default: sine = -cosR; cosine = sinR; break;
    }
#endif
}

// The same for a single-precision angle, rounded to single precision (the library's float forms
// in the reference build).
inline void fastSinCos (float x, float& sine, float& cosine) noexcept
{
#if VORN_REFERENCE_MATH
    sine = std::sin (x);
    cosine = std::cos (x);
#else
    double s, c;
    fastSinCos (static_cast<double> (x), s, c);
    sine = static_cast<float> (s);
    cosine = static_cast<float> (c);
#endif
}

inline double fastSin (double x) noexcept
{
    double sine, cosine;
    fastSinCos (x, sine, cosine);
    return sine;
}

#if (defined(__SSE2__) || defined(_M_X64)) && ! VORN_REFERENCE_MATH
// fastExp2 and fastSinCos on two lanes, each lane operation for operation the scalar form, so
// each lane's result equals the scalar one exactly.
inline __m128d fastExp2x2 (__m128d t) noexcept
{
    const __m128d high = _mm_set1_pd (1020.0);
    const __m128d clamped = _mm_min_pd (_mm_max_pd (t, _mm_sub_pd (_mm_setzero_pd(), high)), high);
    constexpr double shifter = 6755399441055744.0;
    const __m128d x = _mm_mul_pd (_mm_set1_pd (256.0), clamped);
    const __m128d shifted = _mm_add_pd (x, _mm_set1_pd (shifter));
    const __m128d n = _mm_sub_pd (shifted, _mm_set1_pd (shifter));
    const __m128i nBits = _mm_castpd_si128 (shifted);
    const auto w0 = static_cast<std::int32_t> (_mm_cvtsi128_si32 (nBits));
    const auto w1 = static_cast<std::int32_t> (_mm_cvtsi128_si32 (_mm_srli_si128 (nBits, 8)));
    const __m128d f = _mm_sub_pd (x, n);
    constexpr double c1 = fastmath::ln2 / 256.0;
    constexpr double c2 = c1 * c1 / 2.0, c3 = c2 * c1 / 3.0;
    const __m128d f2 = _mm_mul_pd (f, f);
    const __m128d series = _mm_add_pd (_mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (_mm_set1_pd (c1), f)),
                                       _mm_mul_pd (f2, _mm_add_pd (_mm_set1_pd (c2), _mm_mul_pd (_mm_set1_pd (c3), f))));
    const auto exponentOf = [] (std::int32_t w)
    { return static_cast<long long> (static_cast<std::uint64_t> (static_cast<std::int64_t> (w >> 8)) << 52); };
    const __m128i exponents = _mm_set_epi64x (exponentOf (w1), exponentOf (w0));
    const __m128d scale = _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (_mm_setr_pd (fastmath::tables.exp2[w0 & 255],
                                                                                           fastmath::tables.exp2[w1 & 255])),
                                                           exponents));
    __m128d result = _mm_mul_pd (scale, series);
    // The scalar form's edges: 0 below -1020, infinity above 1020, NaN stays NaN.
    const __m128d low = _mm_cmpgt_pd (t, _mm_sub_pd (_mm_setzero_pd(), high));   // false for NaN too
    result = _mm_and_pd (result, low);
    result = _mm_or_pd (result, _mm_and_pd (_mm_cmpunord_pd (t, t), t));
    const __m128d above = _mm_cmpgt_pd (t, high);
    return _mm_or_pd (_mm_andnot_pd (above, result), _mm_and_pd (above, _mm_set1_pd (std::numeric_limits<double>::infinity())));
}

inline void fastSinCos2 (__m128d x, __m128d& sine, __m128d& cosine) noexcept
{
    constexpr double shifter = 6755399441055744.0;
    const __m128d shifted = _mm_add_pd (_mm_mul_pd (x, _mm_set1_pd (0.63661977236758134308)), _mm_set1_pd (shifter));
    const __m128d n = _mm_sub_pd (shifted, _mm_set1_pd (shifter));
    const __m128d r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (1.57079632679489655800e+00))),
                                  _mm_mul_pd (n, _mm_set1_pd (6.12323399573676603587e-17)));
    const __m128d r2 = _mm_mul_pd (r, r);
    const __m128d r4 = _mm_mul_pd (r2, r2);
    const auto plus = [] (__m128d a, __m128d b) { return _mm_add_pd (a, b); };
    const auto times = [] (__m128d a, __m128d b) { return _mm_mul_pd (a, b); };
    const auto k = [] (double v) { return _mm_set1_pd (v); };
    const __m128d sinR = plus (r, times (times (r, r2),
        plus (plus (k (-1.0 / 6.0), times (r2, k (1.0 / 120.0))),
              times (r4, plus (plus (k (-1.0 / 5040.0), times (r2, k (1.0 / 362880.0))),
                               times (r4, plus (plus (k (-1.0 / 39916800.0), times (r2, k (1.0 / 6227020800.0))),
                                                times (r4, k (-1.0 / 1307674368000.0)))))))));
    const __m128d cosR = plus (k (1.0), times (r2,
        plus (plus (k (-0.5), times (r2, k (1.0 / 24.0))),
              times (r4, plus (plus (k (-1.0 / 720.0), times (r2, k (1.0 / 40320.0))),
                               times (r4, plus (plus (k (-1.0 / 3628800.0), times (r2, k (1.0 / 479001600.0))),
                                                times (r4, plus (k (-1.0 / 87178291200.0),
                                                                 times (r2, k (1.0 / 20922789888000.0)))))))))));
    // The quadrant n mod 4 from the low bits of the shifted sum: odd ones swap sine and cosine,
    // and the sign bits of the scalar form's negations.
    const __m128i quadrant = _mm_and_si128 (_mm_castpd_si128 (shifted), _mm_set1_epi64x (3));
    const __m128i odd = _mm_shuffle_epi32 (_mm_cmpeq_epi32 (_mm_and_si128 (quadrant, _mm_set1_epi64x (1)), _mm_set1_epi64x (1)),
                                           _MM_SHUFFLE (2, 2, 0, 0));
    const __m128d swap = _mm_castsi128_pd (odd);
    const __m128d a = _mm_or_pd (_mm_and_pd (swap, cosR), _mm_andnot_pd (swap, sinR));
    const __m128d b = _mm_or_pd (_mm_and_pd (swap, sinR), _mm_andnot_pd (swap, cosR));
    const __m128i sineSign = _mm_slli_epi64 (_mm_and_si128 (quadrant, _mm_set1_epi64x (2)), 62);
    const __m128i cosineSign = _mm_slli_epi64 (_mm_and_si128 (_mm_add_epi64 (quadrant, _mm_set1_epi64x (1)), _mm_set1_epi64x (2)), 62);
    sine = _mm_xor_pd (a, _mm_castsi128_pd (sineSign));
    cosine = _mm_xor_pd (b, _mm_castsi128_pd (cosineSign));
}
#endif

// decibelsToGain per frame: 10^(0.05 dB).
inline float fastDecibelsToGain (float dB) noexcept
{
#if VORN_REFERENCE_MATH
    return decibelsToGain (dB);
#else
    return static_cast<float> (fastExp2 (static_cast<double> (0.05f * dB) * 3.32192809488736234787));
#endif
}

// 20 log10(level) per frame, for level > 0.
inline float fastGainToDecibels (float level) noexcept
{
#if VORN_REFERENCE_MATH
    return 20.0f * std::log10 (level);
#else
    return static_cast<float> (fastLog2 (level) * 6.02059991327962390427);   // 20 log10(2)
#endif
}

// e^x per frame in single precision.
inline float fastExp (float x) noexcept
{
#if VORN_REFERENCE_MATH
    return std::exp (x);
#else
    return static_cast<float> (fastExp2 (static_cast<double> (x) * 1.44269504088896340736));
#endif
}

// A value derived from one parameter, recomputed only when that parameter changes: the smoothed
// parameters hold still most of the time, and exp, pow or a division per frame would dominate.
// (A NaN never compares equal, so it simply recomputes.)
struct CachedValue
{
    bool valid = false;
    float key = 0.0f;
    float value = 0.0f;
};

// compute (key), recomputed only when key differs from the one the cache last saw.
template <typename Compute>
float cached (CachedValue& cache, float key, Compute&& compute) noexcept
{
    if (! cache.valid || cache.key != key)
    {
        cache.valid = true;
        cache.key = key;
        cache.value = compute (key);
    }

    return cache.value;
}

// 10^(0.05 dB), cached on the raw dB parameter.
inline float cachedGain (CachedValue& cache, float dB) noexcept
{
    return cached (cache, dB, decibelsToGain);
}

// tanh as a branch-free odd rational function on a clamped argument, within 7 float steps
// (4.2e-7) of the library's tanhf everywhere, tiny arguments included. The saturation shapers
// evaluate eight sub-samples a frame and the compressors' colour stages run on every frame; the
// library call was most of their cost. This form also runs four lanes wide.
inline float fastTanh (float x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    // max then min, written to match fastTanh4 lane for lane (a NaN becomes -limit in both).
    const float lower = x > -limit ? x : -limit;
    const float xc = lower < limit ? lower : limit;
    const float x2 = xc * xc;
    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return xc * p / q;
}

// tanh in double precision without the library call (whose expm1 dominated the per-frame cost
// of the double-precision shapers): the classic rational form x + x^3 P(x^2) / Q(x^2) below
// |x| = 0.625 and 1 - 2 / (exp(2|x|) + 1) above, both within a few units in the last place of
// double, so results agree with std::tanh far inside single-precision rounding.
inline double preciseTanh (double x) noexcept
{
    const double z = std::abs (x);

    if (z < 0.625)
    {
        const double x2 = x * x;
        const double p = (-9.64399179425052238628e-1 * x2 - 9.92877231001918586564e1) * x2
                         - 1.61468768441708447952e3;
#if VORN_REFERENCE_MATH
        const double q = ((x2 + 1.12811678491632931402e2) * x2 + 2.23548839060100448583e3) * x2
                         + 4.84406305325125486048e3;
#else
        // The denominator in two halves that run side by side (the ladder's stages wait on it).
        const double q = (x2 + 1.12811678491632931402e2) * (x2 * x2)
                         + (2.23548839060100448583e3 * x2 + 4.84406305325125486048e3);
#endif
        return x + x * x2 * p / q;
    }

    if (! (z < 40.0))   // tanh is 1 in double beyond ~19; NaN stays NaN below
        return z == z ? (x < 0.0 ? -1.0 : 1.0) : x;

    const double t = 1.0 - 2.0 / (std::exp (2.0 * z) + 1.0);
    return x < 0.0 ? -t : t;
}

#if defined(__SSE2__) || defined(_M_X64)
// fastTanh on four lanes, operation for operation the same, so each lane equals the scalar
// result exactly (the clamp keeps the scalar handling of NaN: it becomes -limit).
inline __m128 fastTanh4 (__m128 x) noexcept
{
    const __m128 limit = _mm_set1_ps (7.90531110763549805f);
    const __m128 xc = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-7.90531110763549805f)), limit);
    const __m128 x2 = _mm_mul_ps (xc, xc);
    const auto step = [x2] (__m128 acc, float c) { return _mm_add_ps (_mm_mul_ps (acc, x2), _mm_set1_ps (c)); };
    __m128 p = _mm_set1_ps (-2.76076847742355e-16f);
    p = step (p, 2.00018790482477e-13f);
    p = step (p, -8.60467152213735e-11f);
    p = step (p, 5.12229709037114e-08f);
    p = step (p, 1.48572235717979e-05f);
    p = step (p, 6.37261928875436e-04f);
    p = step (p, 4.89352455891786e-03f);
    __m128 q = _mm_set1_ps (1.19825839466702e-06f);
    q = step (q, 1.18534705686654e-04f);
    q = step (q, 2.26843463243900e-03f);
    q = step (q, 4.89352518554385e-03f);
    return _mm_div_ps (_mm_mul_ps (xc, p), q);
}
#define VORN_HAVE_FAST_TANH4 1
#endif

#if defined(__SSE2__) || defined(_M_X64)
// preciseTanh on two lanes, each exactly the scalar result: the rational form operation for
// operation, and the lanes beyond it (rare in the paths that use this) through the scalar call.
inline __m128d preciseTanh2 (__m128d x) noexcept
{
    const __m128d magnitude = _mm_and_pd (x, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)));
    const int small = _mm_movemask_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (0.625)));
    const __m128d x2 = _mm_mul_pd (x, x);
    const __m128d p = _mm_sub_pd (_mm_mul_pd (_mm_sub_pd (_mm_mul_pd (_mm_set1_pd (-9.64399179425052238628e-1), x2),
                                                          _mm_set1_pd (9.92877231001918586564e1)),
                                              x2),
                                  _mm_set1_pd (1.61468768441708447952e3));
#if VORN_REFERENCE_MATH
    const __m128d q = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (x2, _mm_set1_pd (1.12811678491632931402e2)), x2),
                                                          _mm_set1_pd (2.23548839060100448583e3)),
                                              x2),
                                  _mm_set1_pd (4.84406305325125486048e3));
#else
    const __m128d q = _mm_add_pd (_mm_mul_pd (_mm_add_pd (x2, _mm_set1_pd (1.12811678491632931402e2)), _mm_mul_pd (x2, x2)),
                                  _mm_add_pd (_mm_mul_pd (_mm_set1_pd (2.23548839060100448583e3), x2),
                                              _mm_set1_pd (4.84406305325125486048e3)));
#endif
    __m128d result = _mm_add_pd (x, _mm_div_pd (_mm_mul_pd (_mm_mul_pd (x, x2), p), q));
    if (small != 3)
    {
        alignas (16) double lanes[2], inputs[2];
        _mm_store_pd (lanes, result);
        _mm_store_pd (inputs, x);
        for (int lane = 0; lane < 2; ++lane)
            if ((small & (1 << lane)) == 0)
                lanes[lane] = preciseTanh (inputs[lane]);
        result = _mm_load_pd (lanes);
    }
    return result;
}

// tanh on two lanes for the shapers and the ladder's stages that wait on it: below |x| = 0.625
// the [5/4] Pade form x (945 + 105 x^2 + x^4) / (945 + 420 x^2 + 15 x^4), within 7.5e-10 of tanh
// (80 times inside a float step) and a third shorter than preciseTanh2's rational form; above,
// 1 - 2 / (e^(2|x|) + 1) with fastExp2x2 (within 1e-12), 1 from |x| = 40; NaN stays NaN. The
// reference build uses preciseTanh2.
inline __m128d quickTanh2 (__m128d x) noexcept
{
#if VORN_REFERENCE_MATH
    return preciseTanh2 (x);
#else
    const __m128d sign = _mm_castsi128_pd (_mm_set1_epi64x (static_cast<long long> (0x8000000000000000ULL)));
    const __m128d magnitude = _mm_andnot_pd (sign, x);
    const __m128d small = _mm_cmplt_pd (magnitude, _mm_set1_pd (0.625));
    const __m128d x2 = _mm_mul_pd (x, x);
    const __m128d x4 = _mm_mul_pd (x2, x2);
    const __m128d numerator = _mm_mul_pd (x, _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_set1_pd (105.0), x2), _mm_set1_pd (945.0)), x4));
    const __m128d denominator = _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_set1_pd (420.0), x2), _mm_set1_pd (945.0)),
                                            _mm_mul_pd (_mm_set1_pd (15.0), x4));
    const __m128d pade = _mm_div_pd (numerator, denominator);
    if (_mm_movemask_pd (small) == 3)
        return pade;

    const __m128d z = _mm_min_pd (magnitude, _mm_set1_pd (40.0));
    const __m128d e = fastExp2x2 (_mm_mul_pd (z, _mm_set1_pd (2.0 * 1.44269504088896340736)));
    const __m128d t = _mm_sub_pd (_mm_set1_pd (1.0), _mm_div_pd (_mm_set1_pd (2.0), _mm_add_pd (e, _mm_set1_pd (1.0))));
    const __m128d large = _mm_or_pd (t, _mm_and_pd (x, sign));
    const __m128d result = _mm_or_pd (_mm_and_pd (small, pade), _mm_andnot_pd (small, large));
    const __m128d nan = _mm_cmpunord_pd (x, x);
    return _mm_or_pd (_mm_and_pd (nan, x), _mm_andnot_pd (nan, result));
#endif
}

// flushedTiny on two lanes: a magnitude below 1e-25 becomes exactly 0.
inline __m128d flushedTiny2 (__m128d v) noexcept
{
    const __m128d magnitude = _mm_and_pd (v, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)));
    return _mm_andnot_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (1.0e-25)), v);
}
#endif

// fastTanh of both channels of a frame in one go; each result equals the scalar one exactly.
inline void fastTanhPair (float& left, float& right) noexcept
{
#if VORN_HAVE_FAST_TANH4
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, fastTanh4 (_mm_setr_ps (left, right, 0.0f, 0.0f)));
    left = lanes[0];
    right = lanes[1];
#else
    left = fastTanh (left);
    right = fastTanh (right);
#endif
}

} // namespace vornsuite
