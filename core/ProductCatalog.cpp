/*
 * Sorts an integer product ID into a family by range tests, then passes the same ID to that
 * family's builder, which returns the finished descriptor. No state is kept between calls.
 */
#include "core/ProductCatalog.h"

ProductFamily familyOf (int productId) noexcept
{
    // The order of the tests matters: 49..54 are Colour although they sit above the Time range.
    if (productId <= 20)
        return ProductFamily::Dynamics;
    if (productId >= 49 && productId <= 54)
        return ProductFamily::Colour;
    if (productId <= 30)
        return ProductFamily::Colour;
    if (productId <= 48)
        return ProductFamily::Time;
    return ProductFamily::Instrument;
}

const char* familyName (ProductFamily family) noexcept
{
    switch (family)
    {
        case ProductFamily::Dynamics: return "Dynamics";
        case ProductFamily::Colour: return "Colour";
        case ProductFamily::Time: return "Time";
        case ProductFamily::Instrument: return "Instrument";
    }
    // Reached only by a value cast from outside the enumerators; callers still get a non-null
    // string.
    return "";
}

ProductDescriptor makeDescriptor (int productId) noexcept
{
    switch (familyOf (productId))
    {
        case ProductFamily::Dynamics: return makeDynamicsDescriptor (productId);
        case ProductFamily::Colour: return makeColourDescriptor (productId);
        case ProductFamily::Time: return makeTimeDescriptor (productId);
        case ProductFamily::Instrument: return makeInstrumentDescriptor (productId);
    }
    // familyOf returns only the four families handled above, so this just completes the function's
    // return paths.
    return makeDynamicsDescriptor (productId);
}
