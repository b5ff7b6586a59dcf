#pragma once

// What the colour engine tests share: a parameter frame, a stereo signal, rendering one through
// an engine, and the two checks several products need. Plain C++ and gtest only, so the engine
// tests keep building without the framework.

#include "core/ProductCatalog.h"
#include "engines/colour/ColourEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vornsuite::colourtest
{

inline constexpr double pi = 3.14159265358979323846;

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

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

// Processes every frame of the signal in place with fixed parameters and returns the result.
inline Stereo render (ColourEngine& engine, Stereo signal, const Parameters& parameters)
{
    for (std::size_t i = 0; i < signal.left.size(); ++i)
        engine.process (signal.left[i], signal.right[i], parameters.data());
    return signal;
}

// True when both channels of output, from firstFrame on, are exactly the input delayed by delay
// frames, with silence before the input arrives. Exact equality: the paths this is used on must
// pass the samples through untouched, so any rounding is a fault.
inline ::testing::AssertionResult matchesDelayed (const Stereo& output, const Stereo& input,
                                                  std::size_t delay, std::size_t firstFrame = 0)
{
    if (output.left.size() != input.left.size() || output.right.size() != input.right.size())
        return ::testing::AssertionFailure() << "output has " << output.left.size() << " + "
                                             << output.right.size() << " frames, input "
                                             << input.left.size() << " + " << input.right.size();

    const std::vector<float>* outputs[] = { &output.left, &output.right };
    const std::vector<float>* inputs[] = { &input.left, &input.right };

    for (std::size_t i = firstFrame; i < output.left.size(); ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const float expected = i < delay ? 0.0f : (*inputs[channel])[i - delay];
            const float actual = (*outputs[channel])[i];

            if (actual != expected)
                return ::testing::AssertionFailure()
                       << "frame " << i << (channel == 0 ? " left: " : " right: ") << actual
                       << ", expected " << expected << " (input delayed by " << delay << ")";
        }
    }

    return ::testing::AssertionSuccess();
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
