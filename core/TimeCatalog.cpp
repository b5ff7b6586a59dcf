/*
 * Holds the parameter tables for product IDs 31 to 48 and turns one ID into a descriptor with a
 * name, subtitle, accent colour and parameter list. A call starts from an empty descriptor, picks
 * one case by ID, and passes that product's constant table to setProduct. The tables are
 * compile-time constants private to this file, so nothing changes between calls. Row order is the
 * catalog order, and each table ends with "mix". The same id may have a different range or unit in
 * another table, so a stored value makes sense only together with its product ID.
 */
#include "core/CatalogBuilder.h"

namespace
{

// 31 Vault Amber
constexpr ParameterSpec kVaultAmber[] = {
    { "size", "Size", 0.4f, 2.0f, 1.0f, "" },
    { "decay", "Decay", 0.15f, 12.0f, 2.5f, "s" },
    { "predelay", "Predelay", 0.0f, 200.0f, 15.0f, "ms" },
    { "damping", "Damping", 500.0f, 18000.0f, 6500.0f, "Hz" },
    { "diffusion", "Diffusion", 0.0f, 0.8f, 0.65f, "" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 32 Sheet Nickel
constexpr ParameterSpec kSheetNickel[] = {
    { "decay", "Decay", 0.15f, 12.0f, 2.5f, "s" },
    { "diffusion", "Diffusion", 0.0f, 0.8f, 0.7f, "" },
    { "predelay", "Predelay", 0.0f, 200.0f, 15.0f, "ms" },
    { "damping", "Damping", 500.0f, 18000.0f, 6500.0f, "Hz" },
    { "modulation", "Modulation", 0.0f, 1.0f, 0.2f, "" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 33 Coil Box
constexpr ParameterSpec kCoilBox[] = {
    { "tension", "Tension", 0.0f, 1.0f, 0.5f, "" },
    { "decay", "Decay", 0.15f, 12.0f, 2.5f, "s" },
    { "tone", "Tone", 500.0f, 12000.0f, 4500.0f, "Hz" },
    { "dispersion", "Dispersion", 0.0f, 0.85f, 0.65f, "" },
    { "drive", "Drive", 1.0f, 5.0f, 1.0f, "" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 34 Booth Space
constexpr ParameterSpec kBoothSpace[] = {
    { "size", "Size", 0.3f, 2.0f, 1.0f, "" },
    { "earlylate", "Early / Late", 0.0f, 1.0f, 0.5f, "" },
    { "damping", "Damping", 500.0f, 18000.0f, 6500.0f, "Hz" },
    { "decay", "Decay", 0.15f, 12.0f, 2.5f, "s" },
    { "predelay", "Predelay", 0.0f, 200.0f, 15.0f, "ms" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 35 Vast Nave
constexpr ParameterSpec kVastNave[] = {
    { "size", "Size", 0.5f, 2.0f, 1.0f, "" },
    { "decay", "Decay", 0.15f, 12.0f, 2.5f, "s" },
    { "modulation", "Modulation", 0.0f, 1.0f, 0.4f, "" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "damping", "Damping", 500.0f, 18000.0f, 6500.0f, "Hz" },
    { "predelay", "Predelay", 0.0f, 200.0f, 15.0f, "ms" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 36 Ribbon Circle
constexpr ParameterSpec kRibbonCircle[] = {
    { "time", "Time", 10.0f, 1800.0f, 360.0f, "ms" },
    { "feedback", "Feedback", 0.0f, 0.95f, 0.4f, "" },
    { "age", "Age", 0.0f, 1.0f, 0.3f, "" },
    { "tone", "Tone", 500.0f, 16000.0f, 6500.0f, "Hz" },
    { "wow", "Wow", 0.0f, 1.0f, 0.3f, "" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 37 Pail Repeat
constexpr ParameterSpec kPailRepeat[] = {
    { "time", "Time", 10.0f, 1500.0f, 280.0f, "ms" },
    { "feedback", "Feedback", 0.0f, 0.95f, 0.4f, "" },
    { "colour", "Clock colour", 0.0f, 1.0f, 0.5f, "" },
    { "tone", "Tone", 500.0f, 12000.0f, 4500.0f, "Hz" },
    { "noise", "Clock noise", 0.0f, 0.01f, 0.0f, "" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 38 Split Falls
constexpr ParameterSpec kSplitFalls[] = {
    { "timeL", "Time L", 1.0f, 2000.0f, 300.0f, "ms" },
    { "timeR", "Time R", 1.0f, 2000.0f, 450.0f, "ms" },
    { "feedback", "Feedback", 0.0f, 0.95f, 0.4f, "" },
    { "crossfeed", "Crossfeed", 0.0f, 1.0f, 0.65f, "" },
    { "damping", "Damping", 500.0f, 18000.0f, 6500.0f, "Hz" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 39 Point Lattice
constexpr ParameterSpec kPointLattice[] = {
    { "time1", "Tap 1 time", 1.0f, 2000.0f, 150.0f, "ms" },
    { "gain1", "Tap 1 gain", -1.0f, 1.0f, 0.7f, "" },
    { "pan1", "Tap 1 pan", -1.0f, 1.0f, -0.8f, "" },
    { "time2", "Tap 2 time", 1.0f, 2000.0f, 300.0f, "ms" },
    { "gain2", "Tap 2 gain", -1.0f, 1.0f, 0.5f, "" },
    { "pan2", "Tap 2 pan", -1.0f, 1.0f, 0.8f, "" },
    { "time3", "Tap 3 time", 1.0f, 2000.0f, 450.0f, "ms" },
    { "gain3", "Tap 3 gain", -1.0f, 1.0f, 0.35f, "" },
    { "pan3", "Tap 3 pan", -1.0f, 1.0f, -0.3f, "" },
    { "time4", "Tap 4 time", 1.0f, 2000.0f, 600.0f, "ms" },
    { "gain4", "Tap 4 gain", -1.0f, 1.0f, 0.25f, "" },
    { "pan4", "Tap 4 pan", -1.0f, 1.0f, 0.3f, "" },
    { "feedback", "Feedback", 0.0f, 0.95f, 0.4f, "" },
    { "damping", "Damping", 500.0f, 18000.0f, 6500.0f, "Hz" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 40 Glint Heaven
constexpr ParameterSpec kGlintHeaven[] = {
    { "shift", "Shift", -12.0f, 12.0f, 12.0f, "st" },
    { "decay", "Decay", 0.15f, 12.0f, 2.5f, "s" },
    { "feedback", "Shimmer feedback", 0.0f, 0.8f, 0.45f, "" },
    { "damping", "Damping", 500.0f, 18000.0f, 6500.0f, "Hz" },
    { "size", "Size", 0.5f, 2.0f, 1.0f, "" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 41 Sextet Wash
constexpr ParameterSpec kSextetWash[] = {
    { "rate", "Rate", 0.02f, 10.0f, 0.4f, "Hz" },
    { "depth", "Depth", 0.0f, 10.0f, 3.0f, "ms" },
    { "voices", "Voices", 1.0f, 6.0f, 6.0f, "" },
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "delay", "Delay", 12.0f, 40.0f, 20.0f, "ms" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 42 Rocket Comb
constexpr ParameterSpec kRocketComb[] = {
    { "delay", "Offset", -5.0f, 5.0f, 0.0f, "ms" },
    { "depth", "Depth", 0.0f, 5.0f, 3.0f, "ms" },
    { "feedback", "Feedback", -0.9f, 0.9f, 0.3f, "" },
    { "throughzero", "Through zero", 0.0f, 1.0f, 1.0f, "" },
    { "rate", "Rate", 0.02f, 10.0f, 0.4f, "Hz" },
    { "polarity", "Wet polarity", -1.0f, 1.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 43 Notch Chain
constexpr ParameterSpec kNotchChain[] = {
    { "stages", "Stages", 2.0f, 12.0f, 12.0f, "" },
    { "rate", "Rate", 0.02f, 10.0f, 0.4f, "Hz" },
    { "depth", "Depth", 0.0f, 1.0f, 0.7f, "" },
    { "feedback", "Feedback", -0.85f, 0.85f, 0.4f, "" },
    { "centre", "Centre", 100.0f, 3000.0f, 700.0f, "Hz" },
    { "spread", "Stereo phase", 0.0f, 180.0f, 90.0f, "deg" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 44 Whirl Horn
constexpr ParameterSpec kWhirlHorn[] = {
    { "fast", "Fast", 0.0f, 1.0f, 0.0f, "" },
    { "acceleration", "Acceleration", 0.1f, 5.0f, 1.0f, "s" },
    { "balance", "Horn balance", 0.0f, 1.0f, 0.6f, "" },
    { "mic", "Mic distance", 0.0f, 1.0f, 0.6f, "" },
    { "crossover", "Crossover", 300.0f, 1800.0f, 800.0f, "Hz" },
    { "drive", "Drive", 1.0f, 4.0f, 1.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 45 Pulse Sway
constexpr ParameterSpec kPulseSway[] = {
    { "rate", "Rate", 0.02f, 10.0f, 0.4f, "Hz" },
    { "shape", "Shape", 0.0f, 1.0f, 0.0f, "" },
    { "depth", "Depth", 0.0f, 1.0f, 0.8f, "" },
    { "phase", "Stereo phase", 0.0f, 180.0f, 0.0f, "deg" },
    { "pan", "Pan mode", 0.0f, 1.0f, 0.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 46 Width Meadow
constexpr ParameterSpec kWidthMeadow[] = {
    { "width", "Width", 0.0f, 2.0f, 1.0f, "" },
    { "bassmono", "Bass mono", 0.0f, 1.0f, 1.0f, "" },
    { "frequency", "Bass cutoff", 40.0f, 500.0f, 150.0f, "Hz" },
    { "rotation", "Balance", -1.0f, 1.0f, 0.0f, "" },
    { "output", "Output", -18.0f, 12.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 1.0f, 1.0f, "" },
};

// 47 Tiny Twin
constexpr ParameterSpec kTinyTwin[] = {
    { "detune", "Detune", 0.0f, 30.0f, 9.0f, "cent" },
    { "delay", "Delay", 1.0f, 80.0f, 18.0f, "ms" },
    { "spread", "Spread", 0.0f, 1.0f, 1.0f, "" },
    { "window", "Grain window", 10.0f, 80.0f, 35.0f, "ms" },
    { "balance", "Voice balance", -1.0f, 1.0f, 0.0f, "" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// 48 Hertz Slide
constexpr ParameterSpec kHertzSlide[] = {
    { "shift", "Shift", -2000.0f, 2000.0f, 100.0f, "Hz" },
    { "fine", "Fine", -10.0f, 10.0f, 0.0f, "Hz" },
    { "ring", "Ring blend", 0.0f, 1.0f, 0.0f, "" },
    { "stereo", "Stereo offset", -100.0f, 100.0f, 0.0f, "Hz" },
    { "output", "Output", -18.0f, 12.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

// One row is enough for an unknown ID: the descriptor still offers a parameter, with the same mix
// range and default that most of the real products use.
constexpr ParameterSpec kTimeFallback[] = {
    { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" },
};

} // namespace

// Builds the descriptor by value, so the caller owns its copy while the text pointers refer to
// string literals that live as long as the program. Adding a product takes a table above and a
// case here, and familyOf must route the new ID to this builder. A table may have at most
// kMaxParameters (32) rows; the longest here has 15.
ProductDescriptor makeTimeDescriptor (int productId) noexcept
{
    using namespace catalog;
    // The starting accent is the same colour the default case passes, so change both together.
    auto d = emptyDescriptor (0xFF9BADAF);
    switch (productId)
    {
        // Diffusion stops at 0.8 rather than 1, and size at 0.4 rather than 0, so neither control
        // covers a full unit range.
        case 31: setProduct (d, "Vault Amber", "Diffused eight-line chamber", 0xFFBBA06A, kVaultAmber); break;
        // Has no size row; its modulation row defaults to 0.2, half of what Vast Nave uses for the
        // same id.
        case 32: setProduct (d, "Sheet Nickel", "Cross-coupled all-pass plate", 0xFFB6BBBE, kSheetNickel); break;
        // Uses "tone" with a 12000 Hz ceiling where the neighbouring reverbs use "damping" up to
        // 18000 Hz. Drive starts at 1, which is also its default.
        case 33: setProduct (d, "Coil Box", "Three dispersive waveguides", 0xFFB8AB8A, kCoilBox); break;
        // Its size row reaches down to 0.3, the lowest of the tables that have one.
        case 34: setProduct (d, "Booth Space", "Image taps and short scattering tank", 0xFF727C7B, kBoothSpace); break;
        case 35: setProduct (d, "Vast Nave", "Modulated comb bank and diffusion", 0xFF4E695F, kVastNave); break;
        // Feedback ends at 0.95, below 1, as it does for the other three echoes, 37 to 39.
        case 36: setProduct (d, "Ribbon Circle", "Saturating tape echo", 0xFF73734D, kRibbonCircle); break;
        // Clock noise defaults to 0 and reaches only 0.01, so a new instance starts with it at its
        // minimum.
        case 37: setProduct (d, "Pail Repeat", "Clocked bucket approximation", 0xFFC6BDA3, kPailRepeat); break;
        // Left and right times are separate rows with unequal defaults, 300 and 450 ms, a ratio of
        // 2 to 3.
        case 38: setProduct (d, "Split Falls", "Free-time crossed stereo echo", 0xFF445C77, kSplitFalls); break;
        // The longest table: four time, gain and pan triples make 12 rows, and feedback, damping
        // and mix bring it to 15. Default times step by 150 ms from 150 to 600 while the gains
        // fall from 0.7 to 0.25. Gains are signed, unlike the feedback row.
        case 39: setProduct (d, "Point Lattice", "Four independently placed taps", 0xFF777D81, kPointLattice); break;
        // Shift is in semitones and defaults to its maximum of 12, one octave up. Feedback is
        // capped at 0.8, lower than the echoes' 0.95.
        case 40: setProduct (d, "Glint Heaven", "Pitch-fed scattering reverb", 0xFF9EB8C9, kGlintHeaven); break;
        // The smallest delay, 12 ms, exceeds the largest depth, 10 ms, so even full depth taken
        // off the shortest delay leaves 2 ms. Voices is a count held as a float, from 1 to 6.
        case 41: setProduct (d, "Sextet Wash", "Six fractional-delay voices", 0xFFB7A77F, kSextetWash); break;
        // The row captioned "Offset" has the id "delay" and is signed, -5 to 5 ms, whereas the ids
        // "delay" in 41 and 47 hold positive times. Changing the id to match the caption would
        // change the saved-state key.
        case 42: setProduct (d, "Rocket Comb", "Latency-compensated through-zero flange", 0xFF44494E, kRocketComb); break;
        // The stage range of 2 to 12 matches the subtitle, so the two should change together.
        // Feedback is signed and stays within 0.85 either way.
        case 43: setProduct (d, "Notch Chain", "Variable two-to-twelve-stage phaser", 0xFF75637F, kNotchChain); break;
        // Fast runs from 0 to 1 and defaults to 0, with the acceleration time in seconds as a row
        // of its own.
        case 44: setProduct (d, "Whirl Horn", "Accelerating split-band rotor", 0xFFA78D61, kWhirlHorn); break;
        case 45: setProduct (d, "Pulse Sway", "Harmonic-shaped tremolo and pan", 0xFFB8AA8A, kPulseSway); break;
        // The one product in this family whose mix defaults to 1 instead of 0.35. The row with id
        // "rotation" is captioned "Balance".
        case 46: setProduct (d, "Width Meadow", "Mid-side width and bass fold", 0xFFA5AFB4, kWidthMeadow); break;
        // Here "spread" is a unitless 0 to 1, while Notch Chain uses the same id for 0 to 180
        // degrees.
        case 47: setProduct (d, "Tiny Twin", "Opposed micro-pitch voices", 0xFF515B65, kTinyTwin); break;
        // Shift is in Hz here, not the semitones of Glint Heaven. Fine spans 20 Hz against shift's
        // 4000, giving small moves their own control.
        case 48: setProduct (d, "Hertz Slide", "Hilbert sideband and ring modulation", 0xFF6D7977, kHertzSlide); break;
        // makeDescriptor cannot reach this case, because familyOf sends only 31 to 48 here; a
        // direct call with another ID does, and gets a named record rather than an empty one.
        default: setProduct (d, "Time / Space", "Unsupported ID", 0xFF9BADAF, kTimeFallback); break;
    }
    return d;
}
