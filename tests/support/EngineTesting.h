#pragma once

// Test scaffolding that does not depend on which engine is under test: parameter frames built
// from the catalog by parameter ID, names for table-driven cases, stereo signals and their exact
// comparison, the poisoned programme every engine frame must sanitise, hostile parameter values,
// and the amplitude of one frequency in a signal. Plain C++ and gtest only.

#include "core/ProductCatalog.h"
#include "engines/BuildingBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vornsuite::enginetest
{

using vornsuite::pi;

// One frame of parameters, as wide as the engines read.
using Parameters = std::array<float, 32>;
using Settings = std::vector<std::pair<const char*, float>>;

// Position of a parameter in the product's catalog order, or -1 when the product has none.
inline int parameterIndex (int productId, const char* parameterId)
{
    const ProductDescriptor descriptor = makeDescriptor (productId);
    for (int k = 0; k < descriptor.paramCount; ++k)
        if (std::strcmp (descriptor.params[k].id, parameterId) == 0)
            return k;
    return -1;
}

inline double decibels (double gain) { return 20.0 * std::log10 (gain); }

// Two channels of samples, as the engines process them frame by frame.
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frames() const { return left.size(); }

    Stereo& then (const Stereo& more)
    {
        left.insert (left.end(), more.left.begin(), more.left.end());
        right.insert (right.end(), more.right.begin(), more.right.end());
        return *this;
    }
};

// True when both channels of output, from firstFrame on, are exactly the input delayed by delay
// frames, with silence before the input arrives. Exact equality: the paths this is used on must
// pass the samples through untouched, so any rounding is a fault.
inline ::testing::AssertionResult matchesDelayed (const Stereo& output, const Stereo& input, std::size_t delay = 0,
                                                  std::size_t firstFrame = 0)
{
    if (output.frames() != input.frames() || output.right.size() != output.frames()
        || input.right.size() != input.frames())
        return ::testing::AssertionFailure() << "output has " << output.frames() << " + " << output.right.size()
                                             << " frames, input " << input.frames() << " + " << input.right.size();

    const std::vector<float>* outputs[] = { &output.left, &output.right };
    const std::vector<float>* inputs[] = { &input.left, &input.right };

    for (std::size_t i = firstFrame; i < output.frames(); ++i)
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

inline Parameters catalogDefaults (int productId)
{
    const ProductDescriptor descriptor = makeDescriptor (productId);
    Parameters parameters {};
    for (int k = 0; k < descriptor.paramCount; ++k)
        parameters[static_cast<std::size_t> (k)] = descriptor.params[k].defaultValue;
    return parameters;
}

// The catalog defaults with some parameters set by their IDs. Naming a parameter the product
// does not have fails the calling test rather than silently testing the default.
inline Parameters settings (int productId, const Settings& values)
{
    Parameters parameters = catalogDefaults (productId);
    for (const auto& [id, value] : values)
    {
        const int index = parameterIndex (productId, id);
        if (index < 0)
            ADD_FAILURE() << "product " << productId << " has no parameter '" << id << "'";
        else
            parameters[static_cast<std::size_t> (index)] = value;
    }
    return parameters;
}

// Test names of product tables: the product's name without spaces, then its ID.
inline std::string productName (const ::testing::TestParamInfo<int>& info)
{
    std::string name;
    for (const char* c = makeDescriptor (info.param).name; *c != 0; ++c)
        if (std::isalnum (static_cast<unsigned char> (*c)))
            name += *c;
    return name + std::to_string (info.param);
}

// Test names of case tables whose cases carry their own `name`.
template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (info.param.name);
}

// The same name where gtest prints a case; bring it in with a using-declaration next to the
// case types so that gtest finds it.
template <typename Case, typename = decltype (std::declval<const Case&>().name)>
std::ostream& operator<< (std::ostream& os, const Case& c)
{
    return os << c.name;
}

// A programme with non-finite samples on one channel or both, and what an engine frame must make
// of it: each one becomes 0 before anything else sees it. Signal is any stereo signal with
// `left` and `right` sample vectors; the programme must be longer than 5000 frames.
template <typename Signal>
struct Poisoned
{
    Signal input;
    Signal sanitised;
};

template <typename Signal>
Poisoned<Signal> poisoned (const Signal& programme)
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    Poisoned<Signal> p { programme, programme };

    const std::pair<std::size_t, float> leftOnly[] = { { 100, notANumber }, { 2000, infinity },
                                                       { 4100, -infinity } };
    for (const auto& [frame, value] : leftOnly)
    {
        p.input.left[frame] = value;
        p.sanitised.left[frame] = 0.0f;
    }

    p.input.right[3000] = notANumber;
    p.sanitised.right[3000] = 0.0f;
    p.input.left[5000] = p.input.right[5000] = -infinity;
    p.sanitised.left[5000] = p.sanitised.right[5000] = 0.0f;
    return p;
}

// Hostile values for one parameter and what the engines' intake must make of each: NaN and the
// infinities the default, finite values outside the range the nearest bound.
inline std::vector<std::pair<float, float>> hostileValues (const ParameterSpec& spec)
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const float span = spec.maximum - spec.minimum;
    return { { notANumber, spec.defaultValue },      { infinity, spec.defaultValue },
             { -infinity, spec.defaultValue },       { 1.0e30f, spec.maximum },
             { -1.0e30f, spec.minimum },             { spec.maximum + 0.5f * span, spec.maximum },
             { spec.minimum - 0.5f * span, spec.minimum } };
}

// Every hostile case of a product: the catalog defaults with one parameter given a hostile
// value (bad), and the same with the value the intake must put in its place (good). An engine fed
// bad must render sample for sample what one fed good renders.
struct HostileCase
{
    const char* parameterId;
    float hostile, replacement;
    Parameters bad, good;
};

inline std::vector<HostileCase> hostileCases (int productId)
{
    const ProductDescriptor descriptor = makeDescriptor (productId);
    std::vector<HostileCase> cases;
    for (int k = 0; k < descriptor.paramCount; ++k)
        for (const auto& [hostile, replacement] : hostileValues (descriptor.params[k]))
        {
            HostileCase c { descriptor.params[k].id, hostile, replacement, catalogDefaults (productId),
                            catalogDefaults (productId) };
            c.bad[static_cast<std::size_t> (k)] = hostile;
            c.good[static_cast<std::size_t> (k)] = replacement;
            cases.push_back (c);
        }
    return cases;
}

inline std::ostream& operator<< (std::ostream& os, const HostileCase& c)
{
    return os << c.parameterId << " = " << c.hostile << " against " << c.replacement;
}

// Amplitude of the component of x at hz over count samples from begin, by correlation. The count
// must hold a whole number of periods, so other components of the same kind cancel exactly;
// 0 Hz and the Nyquist frequency read the (signed) level of a constant or alternating signal.
inline double amplitudeAt (const std::vector<float>& x, std::size_t begin, std::size_t count,
                           double hz, double sampleRate)
{
    std::complex<double> sum;
    for (std::size_t n = 0; n < count; ++n)
        sum += static_cast<double> (x[begin + n])
               * std::polar (1.0, -2.0 * pi * hz * static_cast<double> (n) / sampleRate);

    const bool edge = hz == 0.0 || 2.0 * hz == sampleRate;
    return (edge ? 1.0 : 2.0) * std::abs (sum) / static_cast<double> (count);
}

} // namespace vornsuite::enginetest
