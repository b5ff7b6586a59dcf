#pragma once

// What the time engine tests share besides the engine-neutral scaffolding: stereo signals,
// rendering them through an engine, and what is measured on a reverb's output (decay time,
// correlation of the channels). Plain C++ and gtest only.

#include "engines/time/TimeEngine.h"
#include "tests/support/EngineTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vornsuite::timetest
{

using namespace enginetest;

inline int frames (double seconds, double sampleRate)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}


//==================================================================================================
// Signals

inline Stereo silence (int length)
{
    const auto n = static_cast<std::size_t> (length);
    return { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
}

// x (frame) on both channels for the first count frames, then silence up to length.
template <typename Shape>
Stereo mono (int count, int length, Shape&& x)
{
    Stereo s = silence (length);
    for (int i = 0; i < count && i < length; ++i)
        s.left[static_cast<std::size_t> (i)] = s.right[static_cast<std::size_t> (i)] = x (i);
    return s;
}

inline Stereo impulse (int length)
{
    return mono (1, length, [] (int) { return 1.0f; });
}

// A 10 ms Hann-windowed 1 kHz burst: the same band at every rate, away from the damping.
inline Stereo toneBurst (double sampleRate, int length)
{
    const int count = frames (0.01, sampleRate);
    return mono (count, length, [=] (int i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * i / count);
        return static_cast<float> (window * std::sin (2.0 * pi * 1000.0 * i / sampleRate));
    });
}

// Uniform noise in [-amplitude, amplitude] for count frames, different on the two channels, then
// silence up to length. A small generator of our own, so every standard library gives the same.
inline Stereo noiseBurst (int count, int length, float amplitude, std::uint32_t seed = 12345u)
{
    Stereo s = silence (length);
    std::uint32_t state = seed;
    const auto next = [&state, amplitude]
    {
        state = state * 1664525u + 1013904223u;
        return amplitude * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    };

    for (std::size_t i = 0; i < static_cast<std::size_t> (count) && i < s.frames(); ++i)
    {
        s.left[i] = next();
        s.right[i] = next();
    }

    return s;
}

//==================================================================================================
// Rendering and measuring

// Processes every frame in place with fixed parameters (null: the engine's defaults).
inline Stereo render (TimeEngine& engine, Stereo signal, const float* parameters)
{
    for (std::size_t i = 0; i < signal.frames(); ++i)
        engine.process (signal.left[i], signal.right[i], parameters);
    return signal;
}

// The same through a fresh engine prepared at sampleRate.
inline Stereo renderFresh (int productId, double sampleRate, Stereo signal,
                           const Parameters& parameters)
{
    TimeEngine engine (productId);
    engine.prepare (sampleRate);
    return render (engine, std::move (signal), parameters.data());
}

// True when a equals b sample for sample from frame offset of a on (b shifted later by offset),
// and a is exactly 0 before it. The paths this is used on must agree to the bit.
inline ::testing::AssertionResult identical (const Stereo& a, const Stereo& b,
                                             std::size_t offset = 0)
{
    if (a.frames() != b.frames() + offset || a.right.size() != a.frames() || b.right.size() != b.frames())
        return ::testing::AssertionFailure() << "lengths " << a.frames() << " and " << b.frames()
                                             << " + " << offset;

    for (std::size_t i = 0; i < a.frames(); ++i)
    {
        const bool before = i < offset;
        const float expected[2] = { before ? 0.0f : b.left[i - offset],
                                    before ? 0.0f : b.right[i - offset] };
        const float actual[2] = { a.left[i], a.right[i] };

        // Equal values (0 and -0 too) or equal bits (the same NaN) both count as the same sample.
        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp (&actual[channel], &expected[channel], sizeof (float)) != 0
                && actual[channel] != expected[channel])
                return ::testing::AssertionFailure()
                       << "frame " << i << (channel == 0 ? " left: " : " right: ")
                       << actual[channel] << ", expected " << expected[channel];
    }

    return ::testing::AssertionSuccess();
}

// Reverberation time in seconds of a response: the Schroeder backward integral of the energy of
// both channels, a straight line fitted to it between -5 and -35 dB, extended to -60 dB.
inline double decayTime (const Stereo& response, double sampleRate)
{
    std::vector<double> remaining (response.frames());
    double energy = 0.0;
    for (std::size_t i = response.frames(); i-- > 0;)
    {
        energy += static_cast<double> (response.left[i]) * response.left[i]
                  + static_cast<double> (response.right[i]) * response.right[i];
        remaining[i] = energy;
    }

    double n = 0.0, st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    for (std::size_t i = 0; i < remaining.size(); ++i)
    {
        const double level = 10.0 * std::log10 (remaining[i] / energy);
        if (level <= -5.0 && level >= -35.0)
        {
            const double t = static_cast<double> (i) / sampleRate;
            n += 1.0;
            st += t;
            sy += level;
            stt += t * t;
            sty += t * level;
        }
    }

    const double slope = (n * sty - st * sy) / (n * stt - st * st);   // dB per second
    return -60.0 / slope;
}

// Normalised correlation of the two channels over the frames from begin on.
inline double channelCorrelation (const Stereo& s, std::size_t begin)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t i = begin; i < s.frames(); ++i)
    {
        lr += static_cast<double> (s.left[i]) * s.right[i];
        ll += static_cast<double> (s.left[i]) * s.left[i];
        rr += static_cast<double> (s.right[i]) * s.right[i];
    }
    return lr / std::sqrt (ll * rr);
}

} // namespace vornsuite::timetest
