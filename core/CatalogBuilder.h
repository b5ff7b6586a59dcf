/*
 * Assembles product descriptors: emptyDescriptor starts one, setProduct fills in its texts and
 * colour, and parameter lists are appended in call order.
 */
#pragma once

#include "core/ProductCatalog.h"

#include <cstddef>

// Helpers shared by the four family builders (internal to the catalog).
namespace catalog
{

inline ProductDescriptor emptyDescriptor (std::uint32_t accentColour) noexcept
{
    // Value-initialised, so appending starts from a count of zero.
    ProductDescriptor d {};
    d.accentColour = accentColour;
    return d;
}

template <std::size_t N>
void appendParameters (ProductDescriptor& d, const ParameterSpec (&specs)[N]) noexcept
{
    static_assert (N <= static_cast<std::size_t> (kMaxParameters));
    // The assertion checks one list; this test covers several appended together, dropping what
    // exceeds the limit.
    for (const auto& s : specs)
        if (d.paramCount < kMaxParameters)
            d.params[d.paramCount++] = s;
}

template <std::size_t N>
void setProduct (ProductDescriptor& d, const char* name, const char* subtitle,
                 std::uint32_t accentColour, const ParameterSpec (&specs)[N]) noexcept
{
    d.name = name;
    d.subtitle = subtitle;
    d.accentColour = accentColour;
    appendParameters (d, specs);
}

} // namespace catalog
