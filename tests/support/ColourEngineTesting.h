#pragma once

// What the colour engine tests share: a parameter frame, a stereo signal, rendering one through
// an engine, and the two checks several products need. Plain C++ and gtest only, so the engine
// tests keep building without the framework.

#include "core/ProductCatalog.h"
#include "engines/colour/ColourEngine.h"
#include "tests/support/EngineTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vornsuite::colourtest
{

using vornsuite::pi;

// One frame of parameters. Wider than any product needs, so a test can fill only the slots of its
// product and leave the rest zero.
using Parameters = std::array<float, 32>;

// The product's catalog defaults, with the output gain and mix (its last two parameters) chosen
// by the test.
inline Parameters catalogDefaults (int productId, float outputDb = 0.0f, float mix = 1.0f)
{
    const ProductDescriptor descriptor = makeColourDescriptor (productId);
    Parameters parameters {};
    for (int k = 0; k < descriptor.paramCount; ++k)
        parameters[static_cast<std::size_t> (k)] = descriptor.params[k].defaultValue;
    parameters[static_cast<std::size_t> (descriptor.paramCount - 2)] = outputDb;
    parameters[static_cast<std::size_t> (descriptor.paramCount - 1)] = mix;
    return parameters;
}

using enginetest::matchesDelayed;
using enginetest::Stereo;

// Processes every frame of the signal in place with fixed parameters and returns the result.
inline Stereo render (ColourEngine& engine, Stereo signal, const Parameters& parameters)
{
    for (std::size_t i = 0; i < signal.left.size(); ++i)
        engine.process (signal.left[i], signal.right[i], parameters.data());
    return signal;
}

// Feeds frames of silence and fails at the first output that is not finite or is subnormal:
// a decaying memory that never reaches zero would cost the host CPU for as long as it plays.
inline ::testing::AssertionResult silenceStaysFiniteAndNormal (ColourEngine& engine,
                                                               const Parameters& parameters,
                                                               int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        float left = 0.0f, right = 0.0f;
        engine.process (left, right, parameters.data());

        const bool finite = std::isfinite (left) && std::isfinite (right);
        const bool subnormal = std::fpclassify (left) == FP_SUBNORMAL
                               || std::fpclassify (right) == FP_SUBNORMAL;

        if (! finite || subnormal)
            return ::testing::AssertionFailure() << "frame " << i << " of silence: left " << left
                                                 << ", right " << right;
    }

    return ::testing::AssertionSuccess();
}

} // namespace vornsuite::colourtest
