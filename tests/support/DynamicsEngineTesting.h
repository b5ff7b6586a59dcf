#pragma once

// What the dynamics engine tests share: parameter frames built from the catalog, stereo test
// signals, rendering one through an engine, and the checks several products need. Plain C++ and
// gtest only, so the engine tests keep building without the framework.

#include "core/ProductCatalog.h"
#include "engines/dynamics/DynamicsEngine.h"
#include "tests/support/EngineTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vornsuite::dynamicstest
{

using enginetest::amplitudeAt;
using enginetest::caseName;
using enginetest::catalogDefaults;
using enginetest::decibels;
using enginetest::hostileCases;
using enginetest::parameterIndex;
using enginetest::Parameters;
using enginetest::pi;
using enginetest::poisoned;
using enginetest::productName;
using enginetest::settings;
using enginetest::Settings;
using enginetest::matchesDelayed;
using enginetest::Stereo;
using enginetest::operator<<;

// The parameter the frame mixes with: `mix`, or `blend` on the parallel compressor.
inline int mixIndex (int productId)
{
    const int mix = parameterIndex (productId, "mix");
    return mix >= 0 ? mix : parameterIndex (productId, "blend");
}

inline double gainOf (double dB) { return std::pow (10.0, 0.05 * dB); }

//==================================================================================================
// Signals

inline Stereo constant (float level, int frames)
{
    const auto n = static_cast<std::size_t> (frames);
    return { std::vector<float> (n, level), std::vector<float> (n, level) };
}

// +level, -level, ...: a steady tone at the Nyquist frequency, which a side-chain highpass passes
// at exactly unity gain, so a detector behind one sees the level itself.
inline Stereo alternating (float level, int frames)
{
    Stereo s = constant (level, frames);
    for (std::size_t i = 1; i < s.frames(); i += 2)
        s.left[i] = s.right[i] = -level;
    return s;
}

// The same sine on both channels.
inline Stereo sine (double hz, double sampleRate, int frames, double amplitude)
{
    Stereo s = constant (0.0f, frames);
    for (std::size_t i = 0; i < s.frames(); ++i)
        s.left[i] = s.right[i]
            = static_cast<float> (amplitude * std::sin (2.0 * pi * hz * static_cast<double> (i)
                                                         / sampleRate));
    return s;
}

// Uniform white noise in [-amplitude, amplitude], different on the two channels. A small
// generator of our own so the samples are the same with every standard library.
inline Stereo noise (int frames, float amplitude, std::uint32_t seed = 12345u)
{
    Stereo s = constant (0.0f, frames);
    std::uint32_t state = seed;
    const auto next = [&state, amplitude]
    {
        state = state * 1664525u + 1013904223u;
        return amplitude * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    };

    for (std::size_t i = 0; i < s.frames(); ++i)
    {
        s.left[i] = next();
        s.right[i] = next();
    }

    return s;
}

inline Stereo sum (Stereo a, const Stereo& b)
{
    for (std::size_t i = 0; i < a.frames(); ++i)
    {
        a.left[i] += b.left[i];
        a.right[i] += b.right[i];
    }
    return a;
}

//==================================================================================================
// Rendering and checks

// Processes every frame in place with fixed parameters (null: the engine's defaults) and returns
// the result; reductions, when given, receives gainReduction() after every frame.
inline Stereo render (DynamicsEngine& engine, Stereo signal, const float* parameters,
                      std::vector<float>* reductions = nullptr)
{
    for (std::size_t i = 0; i < signal.frames(); ++i)
    {
        engine.process (signal.left[i], signal.right[i], parameters);
        if (reductions != nullptr)
            reductions->push_back (engine.gainReduction());
    }
    return signal;
}

inline Stereo render (DynamicsEngine& engine, Stereo signal, const Parameters& parameters,
                      std::vector<float>* reductions = nullptr)
{
    return render (engine, std::move (signal), parameters.data(), reductions);
}

// Feeds frames of silence and fails at the first output that is not finite or is subnormal (a
// decaying memory that never reaches zero costs the host CPU for as long as it plays), or when
// any of the last zeroTail outputs is not exactly 0.
inline ::testing::AssertionResult silenceStaysFiniteAndNormal (DynamicsEngine& engine,
                                                               const Parameters& parameters,
                                                               int frames, int zeroTail)
{
    for (int i = 0; i < frames; ++i)
    {
        float left = 0.0f, right = 0.0f;
        engine.process (left, right, parameters.data());

        const bool finite = std::isfinite (left) && std::isfinite (right)
                            && std::isfinite (engine.gainReduction());
        const bool subnormal = std::fpclassify (left) == FP_SUBNORMAL
                               || std::fpclassify (right) == FP_SUBNORMAL;
        const bool lingering = i >= frames - zeroTail && (left != 0.0f || right != 0.0f);

        if (! finite || subnormal || lingering)
            return ::testing::AssertionFailure()
                   << "frame " << i << " of " << frames << " of silence: left " << left
                   << ", right " << right << ", reduction " << engine.gainReduction()
                   << (lingering ? " (the tail should be exact zeros by now)" : "");
    }

    return ::testing::AssertionSuccess();
}

} // namespace vornsuite::dynamicstest
