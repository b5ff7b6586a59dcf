#pragma once

// What the instrument tests share, at the engine and at the processor: parameter frames built
// from the catalog, playing notes into an engine, and measuring pitch and level from the output.
// Plain C++ and gtest only, so the engine tests keep building without the framework.

#include "core/ProductCatalog.h"
#include "engines/instrument/InstrumentEngine.h"
#include "tests/support/EngineTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cctype>
#include <complex>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vornsuite::instrumenttest
{

using enginetest::amplitudeAt;
using enginetest::catalogDefaults;
using enginetest::hostileCases;
using enginetest::parameterIndex;
using enginetest::Parameters;
using enginetest::pi;
using enginetest::settings;
using enginetest::Settings;
using enginetest::Stereo;

// The products whose voices this build has.
inline constexpr int builtProducts[] = { 55, 56, 57, 58, 59, 60, 61, 62 };

// The product's name without spaces and its ID, for test names: "PhaseBrass57".
inline std::string productName (int productId)
{
    std::string name;
    for (const char* c = makeDescriptor (productId).name; *c != 0; ++c)
        if (std::isalnum (static_cast<unsigned char> (*c)))
            name += *c;
    return name + std::to_string (productId);
}

// A note-on (velocity above 0) or note-off (velocity 0) at a frame.
struct NoteEvent
{
    int frame;
    int note;
    float velocity;
};

// Renders frames of the engine with fixed parameters, calling noteOn / noteOff before the frame
// each event names, in the order given.
inline Stereo play (InstrumentEngine& engine, const Parameters& parameters, int frames,
                    const std::vector<NoteEvent>& events = {})
{
    Stereo out { std::vector<float> (static_cast<std::size_t> (frames)),
                 std::vector<float> (static_cast<std::size_t> (frames)) };
    std::size_t next = 0;
    for (int i = 0; i < frames; ++i)
    {
        for (; next < events.size() && events[next].frame <= i; ++next)
        {
            if (events[next].velocity > 0.0f)
                engine.noteOn (events[next].note, events[next].velocity);
            else
                engine.noteOff (events[next].note);
        }
        const auto n = static_cast<std::size_t> (i);
        engine.process (out.left[n], out.right[n], parameters.data());
    }
    return out;
}

inline double midiHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

// Magnitude of the Hann-windowed spectrum of x[begin, begin + count) at hz.
inline double windowedMagnitude (const std::vector<float>& x, std::size_t begin, std::size_t count,
                                 double hz, double sampleRate)
{
    std::complex<double> sum, phasor (1.0, 0.0);
    const std::complex<double> step = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    for (std::size_t n = 0; n < count; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * double (n) / double (count));
        sum += w * static_cast<double> (x[begin + n]) * phasor;
        phasor *= step;
    }
    return std::abs (sum);
}

// Frequency of the strongest component within 100 cents of nearHz: a grid search at a quarter
// of the window's resolution, refined by golden-section search around the best grid point.
inline double strongestFrequency (const std::vector<float>& x, std::size_t begin, std::size_t count,
                                  double sampleRate, double nearHz)
{
    const double low = nearHz * std::pow (2.0, -100.0 / 1200.0);
    const double high = nearHz * std::pow (2.0, 100.0 / 1200.0);
    const double grid = 0.25 * sampleRate / static_cast<double> (count);
    const auto magnitude = [&] (double hz)
    { return windowedMagnitude (x, begin, count, hz, sampleRate); };

    double best = low, bestMagnitude = -1.0;
    for (double hz = low; hz <= high; hz += grid)
        if (const double m = magnitude (hz); m > bestMagnitude)
        {
            best = hz;
            bestMagnitude = m;
        }

    double a = best - grid, b = best + grid;
    const double ratio = 0.5 * (std::sqrt (5.0) - 1.0);
    for (int iteration = 0; iteration < 40; ++iteration)
    {
        const double c = b - ratio * (b - a), d = a + ratio * (b - a);
        if (magnitude (c) > magnitude (d))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

} // namespace vornsuite::instrumenttest
