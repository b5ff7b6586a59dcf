/*
 * Checks the product catalog and the module identities built from it against values written out by
 * hand. Each row of one table feeds a parameterized suite that builds the product's record by ID
 * and checks its headline fields, its parameter rules and its repeatability. Separate tests then
 * pin what those rows can't reach: family edges, fallback records for IDs outside a builder's
 * range, selected parameter specs in full, and the codes and names each module announces. Nothing
 * is shared between tests but constant tables and comparison helpers, so they can run in any
 * order.
 */
#include "core/ModuleIdentity.h"
#include "core/ProductCatalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{

// Expected values for one product, and also the parameter type of the suite below. They are typed
// in by hand rather than read from the catalog, so a change to a catalog record fails until its
// row is changed as well.
struct ProductRow
{
    // Besides selecting the record, the ID names the test case and picks out the per-product
    // exceptions (46, 51 and 61) in the invariant test.
    int id;
    ProductFamily family;
    const char* name;
    const char* subtitle;
    // Number of leading slots in use. With 7, slots 0 to 6 hold parameters and the slots from 7 up
    // to kMaxParameters must equal an empty ParameterSpec.
    int paramCount;
    std::uint32_t accentColour;
};

// The suite as the product list gives it: one row per product.
constexpr ProductRow kProducts[] = {
    { 2, ProductFamily::Dynamics, "Cobalt Grip", "Fast feedback compressor", 7, 0xFF404650 },
    { 3, ProductFamily::Dynamics, "Desk Glue", "Linked bus compressor", 8, 0xFFB7BAC0 },
    { 4, ProductFamily::Dynamics, "Marquee Tube", "Program-dependent variable mu", 8, 0xFFC4AA78 },
    { 5, ProductFamily::Dynamics, "Twin Smash", "Aligned parallel destruction", 6, 0xFFA73732 },
    { 6, ProductFamily::Dynamics, "Edge Carver", "Dual-envelope transient shaping", 6, 0xFFB7BAC0 },
    { 7, ProductFamily::Dynamics, "Exact Door", "Hysteretic gate and expander", 8, 0xFF414E45 },
    { 8, ProductFamily::Dynamics, "Satin Hush", "Split-band sibilance control", 7, 0xFFE7DDC8 },
    { 9, ProductFamily::Dynamics, "Ceiling Keeper", "Lookahead sample-peak limiter", 5, 0xFF30333A },
    { 10, ProductFamily::Dynamics, "Three-Way Squeeze", "Complementary three-band compression", 8, 0xFFB7BAC0 },
    { 11, ProductFamily::Dynamics, "Bronze Curves", "Interacting passive-style curves", 8, 0xFFB8794B },
    { 12, ProductFamily::Dynamics, "Platinum Strip", "Console channel equalizer", 8, 0xFFB7BAC0 },
    { 13, ProductFamily::Dynamics, "Sky Ledge", "Variable-turnover high shelf", 5, 0xFFDBCCA0 },
    { 14, ProductFamily::Dynamics, "Low Bedrock", "Resonant bass foundation", 6, 0xFF485C72 },
    { 15, ProductFamily::Dynamics, "Scalpel Hex", "Six independent gain bands", 8, 0xFFB7BAC0 },
    { 16, ProductFamily::Dynamics, "Slider Dozen", "Twelve proportional-Q bands", 13, 0xFF34373D },
    { 17, ProductFamily::Dynamics, "Active Quad", "Four independently detected dynamic bells", 8, 0xFFB7BAC0 },
    { 18, ProductFamily::Dynamics, "Axis Balance", "Normalized mid/side shelves", 8, 0xFFB7BAC0 },
    { 19, ProductFamily::Dynamics, "Peak Rungs", "2x nonlinear four-pole ladder", 7, 0xFF4B443C },
    { 20, ProductFamily::Dynamics, "Vowel Drift", "Morphing parallel vowel resonators", 8, 0xFFD9C99D },
    { 21, ProductFamily::Colour, "Spool Octo", "MULTITRACK TAPE COLOUR", 7, 0xFF626C51 },
    { 22, ProductFamily::Colour, "Apex Tape", "MASTER TAPE PROCESSOR", 6, 0xFFADB2AE },
    { 23, ProductFamily::Colour, "Compact Recall", "CASSETTE / WOW / FLUTTER", 7, 0xFF383D42 },
    { 24, ProductFamily::Colour, "Valve Glow", "ASYMMETRIC TUBE-STYLE COLOUR", 5, 0xFFBB9862 },
    { 25, ProductFamily::Colour, "Core Winding", "FREQUENCY-DEPENDENT SATURATION", 5, 0xFF647889 },
    { 26, ProductFamily::Colour, "Desk Heat", "PRE-EMPHASIS CONSOLE COLOUR", 5, 0xFF8B8F8B },
    { 27, ProductFamily::Colour, "Junction Snap", "DIODE-STYLE CLIPPER", 5, 0xFFA79752 },
    { 28, ProductFamily::Colour, "Buzz Network", "CASCADED BUZZ NETWORK", 5, 0xFF3C4140 },
    { 29, ProductFamily::Colour, "Crease Engine", "SYMMETRIC WAVEFOLD ENGINE", 5, 0xFFA66B43 },
    { 30, ProductFamily::Colour, "Crunch Works", "DIGITAL DEGRADATION", 6, 0xFFC0B7A1 },
    { 31, ProductFamily::Time, "Vault Amber", "Diffused eight-line chamber", 7, 0xFFBBA06A },
    { 32, ProductFamily::Time, "Sheet Nickel", "Cross-coupled all-pass plate", 7, 0xFFB6BBBE },
    { 33, ProductFamily::Time, "Coil Box", "Three dispersive waveguides", 7, 0xFFB8AB8A },
    { 34, ProductFamily::Time, "Booth Space", "Image taps and short scattering tank", 7, 0xFF727C7B },
    { 35, ProductFamily::Time, "Vast Nave", "Modulated comb bank and diffusion", 7, 0xFF4E695F },
    { 36, ProductFamily::Time, "Ribbon Circle", "Saturating tape echo", 7, 0xFF73734D },
    { 37, ProductFamily::Time, "Pail Repeat", "Clocked bucket approximation", 7, 0xFFC6BDA3 },
    { 38, ProductFamily::Time, "Split Falls", "Free-time crossed stereo echo", 7, 0xFF445C77 },
    { 39, ProductFamily::Time, "Point Lattice", "Four independently placed taps", 15, 0xFF777D81 },
    { 40, ProductFamily::Time, "Glint Heaven", "Pitch-fed scattering reverb", 7, 0xFF9EB8C9 },
    { 41, ProductFamily::Time, "Sextet Wash", "Six fractional-delay voices", 6, 0xFFB7A77F },
    { 42, ProductFamily::Time, "Rocket Comb", "Latency-compensated through-zero flange", 7, 0xFF44494E },
    { 43, ProductFamily::Time, "Notch Chain", "Variable two-to-twelve-stage phaser", 7, 0xFF75637F },
    { 44, ProductFamily::Time, "Whirl Horn", "Accelerating split-band rotor", 7, 0xFFA78D61 },
    { 45, ProductFamily::Time, "Pulse Sway", "Harmonic-shaped tremolo and pan", 6, 0xFFB8AA8A },
    { 46, ProductFamily::Time, "Width Meadow", "Mid-side width and bass fold", 6, 0xFFA5AFB4 },
    { 47, ProductFamily::Time, "Tiny Twin", "Opposed micro-pitch voices", 6, 0xFF515B65 },
    { 48, ProductFamily::Time, "Hertz Slide", "Hilbert sideband and ring modulation", 6, 0xFF6D7977 },
    { 49, ProductFamily::Colour, "Voice Forward", "PRESENCE / CLARITY / WEIGHT", 6, 0xFFBBA579 },
    { 50, ProductFamily::Colour, "Pitch Rail", "MONOPHONIC PITCH CORRECTION", 6, 0xFF6B7885 },
    { 51, ProductFamily::Colour, "Twin Choir", "KEY-AWARE DUAL HARMONY", 7, 0xFFC8BEA5 },
    { 52, ProductFamily::Colour, "Guitar Kiln", "THREE-STAGE GUITAR PREAMP", 7, 0xFF685241 },
    { 53, ProductFamily::Colour, "Speaker Den", "CABINET IR / EARLY REFLECTIONS", 5, 0xFF7B603D },
    { 54, ProductFamily::Colour, "Low Anvil", "BASS PREAMP AND DRIVE", 6, 0xFF414748 },
    { 55, ProductFamily::Instrument, "Classic Throne", "Polyphonic dual oscillator subtractive", 15, 0xFFB48A51 },
    { 56, ProductFamily::Instrument, "Solo Line", "Legato lead and bass circuit", 13, 0xFFD9C99B },
    { 57, ProductFamily::Instrument, "Phase Brass", "Four operator, 2x sampled FM graph", 16, 0xFF718E9D },
    { 58, ProductFamily::Instrument, "Spectral Vista", "Original spectral tables with mip interpolation", 12, 0xFF7DB7C7 },
    { 59, ProductFamily::Instrument, "Tine Plush", "Struck tine modes and velocity FM", 11, 0xFFC9B98E },
    { 60, ProductFamily::Instrument, "Drawbar Manor", "Coherent tonewheels and nine drawbars", 20, 0xFFA77C4D },
    { 61, ProductFamily::Instrument, "Kit Current", "GM kick, snare, clap, hats, toms and metal", 13, 0xFFC87843 },
    { 62, ProductFamily::Instrument, "Floor Drop", "Pitch-drop bass with legato glide", 11, 0xFFDC884A },
};

// GoogleTest accepts only letters, digits and underscores in these suffixes and needs them unique,
// so the display name, with its spaces and hyphens, won't do. ID 2 gives "Product2"; a second row
// with the same ID would clash.
std::string productName (const testing::TestParamInfo<ProductRow>& info)
{
    return "Product" + std::to_string (info.param.id);
}

// Compares text by content, since equal strings from two records need not share an address.
bool sameText (const char* a, const char* b)
{
    // strcmp must not be given a null pointer. Two nulls count as equal, while null and "" count
    // as different, so an unset field can't pass for an empty one.
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp (a, b) == 0;
}

// Uses only non-fatal checks, so one call reports every differing field. Failures point at lines
// in this helper, which is why looping callers often add a SCOPED_TRACE to say which entry was
// being compared.
void expectSameSpec (const ParameterSpec& a, const ParameterSpec& b)
{
    EXPECT_TRUE (sameText (a.id, b.id));
    EXPECT_TRUE (sameText (a.label, b.label));
    EXPECT_TRUE (sameText (a.unit, b.unit));
    // Numbers are compared exactly, with no tolerance: these are stored constants, not computed
    // results.
    EXPECT_EQ (a.minimum, b.minimum);
    EXPECT_EQ (a.maximum, b.maximum);
    EXPECT_EQ (a.defaultValue, b.defaultValue);
}

// Walks all kMaxParameters slots rather than stopping at paramCount, so a difference in the unused
// tail is caught too.
void expectSameDescriptor (const ProductDescriptor& a, const ProductDescriptor& b)
{
    EXPECT_TRUE (sameText (a.name, b.name));
    EXPECT_TRUE (sameText (a.subtitle, b.subtitle));
    EXPECT_EQ (a.paramCount, b.paramCount);
    EXPECT_EQ (a.accentColour, b.accentColour);
    for (int i = 0; i < kMaxParameters; ++i)
        expectSameSpec (a.params[i], b.params[i]);
}

// Holds no state of its own; it only gives each test its row through GetParam().
class EveryProduct : public testing::TestWithParam<ProductRow>
{
};

TEST_P (EveryProduct, RecordMatchesTheProductList)
{
    const auto& row = GetParam();
    const auto d = makeDescriptor (row.id);
    // The family comes from a separate lookup by ID, so this line checks familyOf and the
    // remaining ones check the record.
    EXPECT_EQ (familyOf (row.id), row.family);
    EXPECT_STREQ (d.name, row.name);
    EXPECT_STREQ (d.subtitle, row.subtitle);
    EXPECT_EQ (d.paramCount, row.paramCount);
    EXPECT_EQ (d.accentColour, row.accentColour);
}

TEST_P (EveryProduct, ParametersKeepTheCatalogInvariants)
{
    const auto& row = GetParam();
    const auto d = makeDescriptor (row.id);
    // These two are fatal because the code below indexes with paramCount: zero would make the
    // last-slot lookup read index -1, and a count above kMaxParameters would run past the slots.
    ASSERT_GE (d.paramCount, 1);
    ASSERT_LE (d.paramCount, kMaxParameters);

    // Created afresh for each product, so IDs must be unique within a product but may repeat
    // across products, as "mix" and "output" do.
    std::set<std::string> ids;
    for (int i = 0; i < d.paramCount; ++i)
    {
        const auto& s = d.params[i];
        SCOPED_TRACE (testing::Message() << "parameter " << i);
        // Fatal because a null ID would next be turned into a std::string, which is undefined. An
        // empty unit is allowed; a null one is not.
        ASSERT_NE (s.id, nullptr);
        ASSERT_NE (s.label, nullptr);
        ASSERT_NE (s.unit, nullptr);
        // insert returns false in second when the ID is already in the set.
        EXPECT_TRUE (ids.insert (s.id).second) << "duplicate ID " << s.id;
        // The range must have some width, so equal ends fail. The default may sit on either end,
        // as with a key range of 0 to 11 that starts at 0.
        EXPECT_LT (s.minimum, s.maximum);
        EXPECT_GE (s.defaultValue, s.minimum);
        EXPECT_LE (s.defaultValue, s.maximum);
    }
    // Slots past the count must stay at their default values, so leftovers from a miscounted
    // record show up here. When the count equals kMaxParameters the loop does not run.
    for (int i = d.paramCount; i < kMaxParameters; ++i)
        expectSameSpec (d.params[i], ParameterSpec {});

    const auto& last = d.params[d.paramCount - 1];
    switch (row.family)
    {
        case ProductFamily::Colour:
            // The count was only known to be at least 1; the next lines read the slot before the
            // last, so this family needs two.
            ASSERT_GE (d.paramCount, 2);
            // Colour products end with output and then mix. With 7 parameters those are slots 5
            // and 6.
            EXPECT_STREQ (d.params[d.paramCount - 2].id, "output");
            EXPECT_STREQ (d.params[d.paramCount - 2].unit, "dB");
            EXPECT_STREQ (last.id, "mix");
            EXPECT_EQ (last.maximum, 1.0f);
            // Mix is a fraction here and starts fully up, except for product 51, which starts at
            // half.
            EXPECT_EQ (last.defaultValue, row.id == 51 ? 0.5f : 1.0f);
            break;
        case ProductFamily::Time:
            EXPECT_STREQ (last.id, "mix");
            // Time products start at 0.35, except product 46, which starts at 1. Only the last
            // slot is fixed for this family; what precedes it is left open.
            EXPECT_EQ (last.defaultValue, row.id == 46 ? 1.0f : 0.35f);
            break;
        case ProductFamily::Instrument:
        {
            // The drum kit reuses slots 3 and 4 for body and tail.
            const char* head[] = { "output", "attack", "decay", row.id == 61 ? "body" : "sustain",
                                   row.id == 61 ? "tail" : "release" };
            // The first five slots have a fixed order in every instrument. The shortest instrument
            // in the table has 11 parameters, so product-specific ones follow from slot 5.
            for (int i = 0; i < 5; ++i)
                EXPECT_STREQ (d.params[i].id, head[i]);
            EXPECT_EQ (d.params[0].minimum, -48.0f);
            EXPECT_EQ (d.params[0].maximum, 6.0f);
            break;
        }
        case ProductFamily::Dynamics:
            // Mix is optional in this family and may sit in any slot, so it is searched for by ID.
            // Where present it runs to 100 with a "%" unit, unlike the 0 to 1 mix of the Colour
            // products. A product without one passes unchecked.
            for (int i = 0; i < d.paramCount; ++i)
                if (std::strcmp (d.params[i].id, "mix") == 0)
                {
                    EXPECT_STREQ (d.params[i].unit, "%");
                    EXPECT_EQ (d.params[i].maximum, 100.0f);
                }
            break;
    }
}

TEST_P (EveryProduct, BuildingTwiceGivesTheSameRecord)
{
    // Fails if a record depends on earlier calls or on values left unset, since both results must
    // agree in every slot.
    expectSameDescriptor (makeDescriptor (GetParam().id), makeDescriptor (GetParam().id));
}

// Runs the three tests above once per row: 61 rows give 183 cases. A new row in kProducts is
// picked up without further registration.
INSTANTIATE_TEST_SUITE_P (AllProducts, EveryProduct, testing::ValuesIn (kProducts), productName);

TEST (Catalog, TwinChoirRecordIsExact)
{
    // Every field of every parameter in slot order, so swapping two entries fails even though the
    // general rules would still hold.
    const ParameterSpec expected[] = {
        { "key", "Key C=0", 0.0f, 11.0f, 0.0f, "" },
        { "scale", "Chromatic/Major/Minor", 0.0f, 2.0f, 1.0f, "" },
        { "interval1", "Voice 1", -12.0f, 12.0f, 4.0f, "st" },
        { "interval2", "Voice 2", -12.0f, 12.0f, 7.0f, "st" },
        { "spread", "Spread", 0.0f, 1.0f, 0.7f, "" },
        { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" },
        { "mix", "Mix", 0.0f, 1.0f, 0.5f, "" },
    };
    const auto d = makeDescriptor (51);
    EXPECT_STREQ (d.name, "Twin Choir");
    EXPECT_STREQ (d.subtitle, "KEY-AWARE DUAL HARMONY");
    EXPECT_EQ (d.accentColour, 0xFFC8BEA5u);
    // Fatal, because the loop below pairs seven slots with the seven expected entries.
    ASSERT_EQ (d.paramCount, 7);
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        expectSameSpec (d.params[i], expected[i]);
    }

    // Pitch Rail shares the tonal target and replaces the voices with retune and amount.
    const auto rail = makeDescriptor (50);
    // Compared with the record just checked rather than with literals, so the first two specs of
    // both products have to change together.
    expectSameSpec (rail.params[0], d.params[0]);
    expectSameSpec (rail.params[1], d.params[1]);
    EXPECT_STREQ (rail.params[2].id, "retune");
    EXPECT_STREQ (rail.params[3].id, "amount");
}

TEST (Catalog, FamilyBoundaries)
{
    // Lists the IDs on both sides of each change: 20/21, 30/31, 48/49 and 54/55. Colour covers two
    // separate ranges, 21 to 30 and 49 to 54, so a single range test per family would not be
    // enough. IDs below the suite resolve to Dynamics and those above it to Instrument.
    const std::pair<int, ProductFamily> cases[] = {
        { -5, ProductFamily::Dynamics }, { 0, ProductFamily::Dynamics }, { 20, ProductFamily::Dynamics },
        { 21, ProductFamily::Colour }, { 30, ProductFamily::Colour }, { 31, ProductFamily::Time },
        { 48, ProductFamily::Time }, { 49, ProductFamily::Colour }, { 54, ProductFamily::Colour },
        { 55, ProductFamily::Instrument }, { 62, ProductFamily::Instrument }, { 63, ProductFamily::Instrument },
    };
    for (const auto& [id, family] : cases)
        EXPECT_EQ (familyOf (id), family) << "ID " << id;
}

TEST (Catalog, FallbackRecords)
{
    struct Case
    {
        // Stored already built, because the cases come from three different builder functions and
        // an ID alone would not say which one to call.
        ProductDescriptor d;
        const char* name;
        const char* subtitle;
        std::uint32_t accent;
        int paramCount;
    };
    // The first three go through makeDescriptor. The last two call a family builder directly with
    // another family's ID: 49 is a Colour product and 2 a Dynamics one, so makeDescriptor would
    // return their real records instead.
    const Case cases[] = {
        { makeDescriptor (0), "Dynamics / EQ", "Unsupported catalog ID: bypass", 0xFFB7BAC0, 0 },
        { makeDescriptor (1), "Dynamics / EQ", "Unsupported catalog ID: bypass", 0xFFB7BAC0, 0 },
        { makeDescriptor (63), "Unknown Instrument", "Unsupported instrument", 0xFF777777, 0 },
        { makeTimeDescriptor (49), "Time / Space", "Unsupported ID", 0xFF9BADAF, 1 },
        { makeColourDescriptor (2), "Unknown", "UNSUPPORTED", 0xFF414748, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (c.d.name, c.name);
        EXPECT_STREQ (c.d.subtitle, c.subtitle);
        EXPECT_EQ (c.d.accentColour, c.accent);
        ASSERT_EQ (c.d.paramCount, c.paramCount);
        // Starts at the expected count, so for the records with no parameters every slot must be
        // empty.
        for (int i = c.paramCount; i < kMaxParameters; ++i)
            expectSameSpec (c.d.params[i], ParameterSpec {});
    }

    // The fallbacks keep the layout of their family: Time ends in a mix at 0.35, and Colour has
    // output followed by mix at 1.
    expectSameSpec (makeTimeDescriptor (49).params[0], { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" });
    const auto unknownColour = makeColourDescriptor (2);
    expectSameSpec (unknownColour.params[0], { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" });
    expectSameSpec (unknownColour.params[1], { "mix", "Mix", 0.0f, 1.0f, 1.0f, "" });

    // A Time ID without a record of its own would still yield a well-formed fallback, so the name
    // is what gives it away.
    for (int id = 31; id <= 48; ++id)
        EXPECT_STRNE (makeDescriptor (id).name, "Time / Space") << "ID " << id;
}

TEST (Catalog, LargestProductAndSelectedSpecs)
{
    // The strict comparison keeps the first ID on a tie. With the counts in the table the maximum
    // climbs 7, 8, 13, 15, 16, 20 at IDs 2, 3, 16, 39, 57 and 60; ID 55 also has 15 and does not
    // replace 39.
    int largest = 0, largestId = 0;
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
        if (makeDescriptor (id).paramCount > largest)
        {
            largest = makeDescriptor (id).paramCount;
            largestId = id;
        }
    EXPECT_EQ (largest, 20);
    EXPECT_EQ (largestId, 60);

    // A few entries from across the families, where a transcription slip would hide.
    struct Case
    {
        // The index is a zero-based slot, so 12 for product 16 is the last of its 13 parameters.
        int id, index;
        ParameterSpec spec;
    };
    const Case cases[] = {
        { 2, 1, { "attack", "Attack", 0.02f, 5.0f, 0.2f, "ms" } },
        { 16, 12, { "master", "Master", -24.0f, 12.0f, 0.0f, "dB" } },
        { 30, 1, { "rate", "Sample rate", 1000.0f, 48000.0f, 18000.0f, "Hz" } },
        { 39, 12, { "feedback", "Feedback", 0.0f, 0.95f, 0.4f, "" } },
        { 59, 2, { "decay", "Decay", 0.01f, 12.0f, 2.5f, "s" } },
        { 61, 3, { "body", "Body", 0.0f, 1.0f, 0.7f, "" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "product " << c.id << " parameter " << c.index);
        // Compares the whole spec, including range and unit, which the per-product rules check
        // only loosely.
        expectSameSpec (makeDescriptor (c.id).params[c.index], c.spec);
    }
}

} // namespace

namespace
{

// What each module announces to hosts, derived from the catalog; a few products written out.
TEST (ModuleIdentity, NamesCodesCategoriesAndUris)
{
    struct Row
    {
        int id;
        const char* name;
        const char* symbol;
        const char* code;
        const char* category;
        const char* uri;
        bool instrument;
    };
    // The rows cover the cases where the derivation differs: a one-digit ID padded to two digits
    // (2 becomes "Vv02"), a hyphen dropped from the symbol along with the spaces (10), and the
    // drum kit, whose category differs from that of the other instrument (61 against 55). The URI
    // ends in the code in lower case.
    const Row rows[] = {
        { 2, "Vorn Cobalt Grip", "VornCobaltGrip", "Vv02", "Fx", "https://vornaudio.com/plugins/vv02", false },
        { 10, "Vorn Three-Way Squeeze", "VornThreeWaySqueeze", "Vv10", "Fx", "https://vornaudio.com/plugins/vv10", false },
        { 51, "Vorn Twin Choir", "VornTwinChoir", "Vv51", "Fx", "https://vornaudio.com/plugins/vv51", false },
        { 55, "Vorn Classic Throne", "VornClassicThrone", "Vv55", "Instrument|Synth", "https://vornaudio.com/plugins/vv55", true },
        { 61, "Vorn Kit Current", "VornKitCurrent", "Vv61", "Instrument|Drum", "https://vornaudio.com/plugins/vv61", true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto m = moduleIdentity (row.id);
        EXPECT_EQ (m.name, row.name);
        EXPECT_EQ (m.symbol, row.symbol);
        EXPECT_EQ (m.pluginCode, row.code);
        EXPECT_EQ (m.vst3Category, row.category);
        EXPECT_EQ (m.lv2Uri, row.uri);
        EXPECT_EQ (m.isInstrument, row.instrument);
    }
}

// Two modules that shared a code, a binary name or a URI would replace each other in a host.
TEST (ModuleIdentity, UniqueAcrossTheSuite)
{
    // One set per kind of identifier, so each must be unique among its own kind only. They live
    // outside the loop because the comparison runs across all products.
    std::set<std::string> symbols, codes, uris;
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        const auto m = moduleIdentity (id);
        EXPECT_TRUE (symbols.insert (m.symbol).second) << m.symbol;
        EXPECT_TRUE (codes.insert (m.pluginCode).second) << m.pluginCode;
        EXPECT_TRUE (uris.insert (m.lv2Uri).second) << m.lv2Uri;
        // A one-digit ID must therefore be padded: "Vv2" would be unique and still fail here.
        EXPECT_EQ (m.pluginCode.size(), 4u) << id;
        // Ties the announced name to the catalog for every ID, where the test above spells out
        // only five. The prefix is made a std::string first so that + joins the text.
        EXPECT_EQ (m.name, std::string ("Vorn ") + makeDescriptor (id).name);
    }
}

} // namespace
