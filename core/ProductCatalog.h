#pragma once

#include <cstdint>

// The suite's product catalog: one integer product ID selects a descriptor that everything else
// (host parameters, engine choice, panel) is derived from. Pure code and data: no allocation, no
// state; every text field points to a string literal.

constexpr int kMaxParameters = 32;

struct ParameterSpec
{
    const char* id;       // host parameter ID and key in saved state
    const char* label;    // host parameter name and panel caption
    float minimum;        // natural units
    float maximum;
    float defaultValue;
    const char* unit;     // "" when unitless; "Hz" and "ms" select a skewed host range
};

struct ProductDescriptor
{
    const char* name;
    const char* subtitle;
    ParameterSpec params[kMaxParameters]; // catalog order; entries past paramCount are zero
    std::int32_t paramCount;
    std::uint32_t accentColour; // 0xAARRGGBB
};

enum class ProductFamily
{
    Dynamics,
    Colour,
    Time,
    Instrument
};

// Dynamics 2..20, Colour 21..30 and 49..54, Time 31..48, Instrument 55..62. IDs outside the
// suite fall to the Dynamics (below 2) or Instrument (above 62) builders, which answer with
// their fallback records.
ProductFamily familyOf (int productId) noexcept;
const char* familyName (ProductFamily family) noexcept;

ProductDescriptor makeDescriptor (int productId) noexcept;

// Traits a few products have beyond their family, asked wherever they matter: the compressors and
// gates (2 to 10) show a gain-reduction meter, the equalisers (11 to 18) a spectrum view fed by
// the analyser, the cabinet (53) loads and saves an impulse response, and the drum kit (61) is a
// kit.
constexpr bool hasReductionMeter (int productId) noexcept { return productId >= 2 && productId <= 10; }
constexpr bool hasSpectrumView (int productId) noexcept { return productId >= 11 && productId <= 18; }
constexpr bool hasCabinetImpulseResponse (int productId) noexcept { return productId == 53; }
// The drum kit (61) plays a kit on its keys rather than pitches.
constexpr bool isDrumKit (int productId) noexcept { return productId == 61; }

// Family builders; each returns its family's fallback record for an ID it does not know.
ProductDescriptor makeDynamicsDescriptor (int productId) noexcept;
ProductDescriptor makeColourDescriptor (int productId) noexcept;
ProductDescriptor makeTimeDescriptor (int productId) noexcept;
ProductDescriptor makeInstrumentDescriptor (int productId) noexcept;

constexpr int kFirstProductId = 2;
constexpr int kLastProductId = 62;
constexpr int kProductCount = kLastProductId - kFirstProductId + 1;
