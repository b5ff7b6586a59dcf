#include "engines/BuildingBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
