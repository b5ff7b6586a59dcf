#include "engines/BuildingBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

// The double-precision tanh stands in for the library's inside shapers that promise double
// precision, so it must agree with it to a few units in the last place everywhere: across the
// switch between its two forms at 0.625, for tiny arguments and in saturation.
TEST (BuildingBlocks, PreciseTanhMatchesTheLibraryToDoublePrecision)
{
    double worst = 0.0;
    for (double x = -24.0; x <= 24.0; x += 1.0 / 4096.0)
        worst = std::max (worst, std::abs (vornsuite::preciseTanh (x) - std::tanh (x))
                                     / std::max (std::abs (std::tanh (x)), 1.0e-300));
    for (double x = 1.0e-300; x < 1.0; x *= 1.01)
        worst = std::max (worst, std::abs (vornsuite::preciseTanh (-x) - std::tanh (-x)) / x);

    EXPECT_LT (worst, 1.0e-15);
    EXPECT_EQ (vornsuite::preciseTanh (0.0), 0.0);
    EXPECT_EQ (vornsuite::preciseTanh (1000.0), 1.0);
    EXPECT_EQ (vornsuite::preciseTanh (-std::numeric_limits<double>::infinity()), -1.0);
    EXPECT_TRUE (std::isnan (vornsuite::preciseTanh (std::numeric_limits<double>::quiet_NaN())));
}

#if defined(__SSE2__) || defined(_M_X64)
// The shapers' and the ladder's tanh: within 1e-9 relative of the library's on either side of
// the switch at 0.625 and into saturation, each lane for itself, with the library's edges.
TEST (BuildingBlocks, QuickTanhIsWithinABillionthOfTheLibrary)
{
    double worst = 0.0;
    for (double x = -24.0; x <= 24.0; x += 1.0 / 8192.0)
    {
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, vornsuite::quickTanh2 (_mm_setr_pd (x, 0.5 * x)));
        worst = std::max ({ worst, std::abs (lanes[0] - std::tanh (x)) / std::max (std::abs (std::tanh (x)), 1.0e-300),
                            std::abs (lanes[1] - std::tanh (0.5 * x)) / std::max (std::abs (std::tanh (0.5 * x)), 1.0e-300) });
    }
    EXPECT_LT (worst, 1.0e-9);

    alignas (16) double lanes[2];
    _mm_store_pd (lanes, vornsuite::quickTanh2 (_mm_setr_pd (0.0, 30.0)));
    EXPECT_EQ (lanes[0], 0.0);
    EXPECT_EQ (lanes[1], 1.0);
    _mm_store_pd (lanes, vornsuite::quickTanh2 (_mm_setr_pd (std::numeric_limits<double>::quiet_NaN(), -1000.0)));
    EXPECT_TRUE (std::isnan (lanes[0]));
    EXPECT_EQ (lanes[1], -1.0);
}
#endif

// The per-frame exp2 and log2 stand in for the library's in detectors and gain computers, whose
// renders are held within 1e-6 of the library's: both must stay within 2e-13 relative (log2:
// absolute), a millionth of a float step, across their whole range, at the table's seams, and
// keep the library's answers at the edges.
TEST (BuildingBlocks, PerFrameExpAndLogMatchTheLibrary)
{
    double worstExp = 0.0;
    for (double t = -1019.0; t <= 1019.0; t += 1.0 / 1024.0 + 1.0e-7)   // off the grid of the table
        worstExp = std::max (worstExp, std::abs (vornsuite::fastExp2 (t) / std::exp2 (t) - 1.0));
    for (int n = -16384; n <= 16384; ++n)   // on it: every entry of the table and its neighbours
        for (const double t : { n / 256.0, std::nextafter (n / 256.0, 1e9), n / 256.0 + 1.0 / 512.0 })
            worstExp = std::max (worstExp, std::abs (vornsuite::fastExp2 (t) / std::exp2 (t) - 1.0));
    EXPECT_LT (worstExp, 2.0e-13);
    EXPECT_EQ (vornsuite::fastExp2 (0.0), 1.0);
    EXPECT_EQ (vornsuite::fastExp2 (-5000.0), 0.0);
    EXPECT_EQ (vornsuite::fastExp2 (5000.0), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (vornsuite::fastExp2 (std::numeric_limits<double>::quiet_NaN())));

    // Every 97th float from the smallest normal to the largest: each exponent and table entry.
    double worstLog = 0.0;
    for (std::uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 97u)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        worstLog = std::max (worstLog, std::abs (vornsuite::fastLog2 (x) - std::log2 (static_cast<double> (x))));
    }
    EXPECT_LT (worstLog, 2.0e-13);
    EXPECT_EQ (vornsuite::fastLog2 (1.0f), 0.0);
    EXPECT_EQ (vornsuite::fastLog2 (0.0f), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (vornsuite::fastLog2 (1.0e-40f), std::log2 (static_cast<double> (1.0e-40f)));   // subnormal
    EXPECT_EQ (vornsuite::fastLog2 (std::numeric_limits<float>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (vornsuite::fastLog2 (-1.0f)));
}

// The per-frame sine and cosine: within a unit in the last place of the angle (the reduction by
// pi/2 costs that much) of the library's, over the phases and filter angles the engines hand them
// and well past them, with the quadrants' signs right; the two-lane forms
// give each lane exactly the scalar result, the exp2 one at its edges too.
TEST (BuildingBlocks, PerFrameSineCosineMatchTheLibraryAndTheLanesMatchTheScalarForms)
{
    double worst = 0.0;
    bool lanesAgree = true;
    for (double x = -20.0; x <= 20.0; x += 1.0 / 4096.0 + 1.0e-9)
    {
        double sine, cosine;
        vornsuite::fastSinCos (x, sine, cosine);
        const double scale = std::max (1.0, std::abs (x));
        worst = std::max ({ worst, std::abs (sine - std::sin (x)) / scale, std::abs (cosine - std::cos (x)) / scale });
#if defined(__SSE2__) || defined(_M_X64)
        __m128d sines, cosines;
        vornsuite::fastSinCos2 (_mm_setr_pd (x, -x), sines, cosines);
        alignas (16) double s[2], c[2];
        _mm_store_pd (s, sines);
        _mm_store_pd (c, cosines);
        double negativeSine, negativeCosine;
        vornsuite::fastSinCos (-x, negativeSine, negativeCosine);
        lanesAgree = lanesAgree && s[0] == sine && c[0] == cosine && s[1] == negativeSine && c[1] == negativeCosine;
#endif
    }
    EXPECT_LT (worst, std::numeric_limits<double>::epsilon());
    EXPECT_TRUE (lanesAgree);

#if defined(__SSE2__) || defined(_M_X64)
    for (const double t : { -5000.0, -1020.5, -37.3, -1.0 / 512.0, 0.0, 0.7, 19.999, 1020.5,
                            std::numeric_limits<double>::quiet_NaN() })
    {
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, vornsuite::fastExp2x2 (_mm_setr_pd (t, 0.5 * t)));
        const double scalar[2] = { vornsuite::fastExp2 (t), vornsuite::fastExp2 (0.5 * t) };
        for (int lane = 0; lane < 2; ++lane)
            EXPECT_TRUE (lanes[lane] == scalar[lane] || (std::isnan (lanes[lane]) && std::isnan (scalar[lane])))
                << t << " lane " << lane << ": " << lanes[lane] << " against " << scalar[lane];
    }
#endif
}

// The decibel conversions built on them round once, so each result is within a float step or
// two of the library's powf and log10f.
TEST (BuildingBlocks, PerFrameDecibelConversionsAreWithinTwoFloatStepsOfTheLibrary)
{
    const auto steps = [] (float a, float b)
    { return std::abs (a - b) / std::max (std::abs (b) * std::numeric_limits<float>::epsilon(), std::numeric_limits<float>::denorm_min()); };
    double worstGain = 0.0, worstDb = 0.0;
    for (float dB = -300.0f; dB <= 300.0f; dB += 0.0137f)
        worstGain = std::max (worstGain, static_cast<double> (steps (vornsuite::fastDecibelsToGain (dB), std::pow (10.0f, 0.05f * dB))));
    for (float level = 1.0e-12f; level < 1.0e12f; level *= 1.0007f)
    {
        const float reference = 20.0f * std::log10 (level);
        // Near 0 dB a float step of the level is many steps of the decibels: compare there in
        // steps of the level's own precision (8.7e-6 dB per float step at unity).
        const float scale = std::max (std::abs (reference), 1.0e-3f);
        worstDb = std::max (worstDb, static_cast<double> (std::abs (vornsuite::fastGainToDecibels (level) - reference)
                                                          / (scale * std::numeric_limits<float>::epsilon())));
    }
    EXPECT_LE (worstGain, 2.0);
    EXPECT_LE (worstDb, 2.0);
    EXPECT_EQ (vornsuite::fastDecibelsToGain (0.0f), 1.0f);
    EXPECT_EQ (vornsuite::fastGainToDecibels (1.0f), 0.0f);
    EXPECT_EQ (vornsuite::fastDecibelsToGain (-2000.0f), 0.0f);
}

} // namespace
