/*
 * Describes instruments 55 to 62 and builds their descriptors in three steps. A shared head of
 * five controls goes in first, the product's own table follows, and a last pass adjusts some head
 * entries by index. The steps depend on that order: the head fills indexes 0 to 4, so each
 * product's own rows begin at 5. A change to the head's length or order therefore moves every
 * product row and makes the last pass write to the wrong controls.
 */
#include "core/CatalogBuilder.h"

namespace
{

// Every instrument starts with output and the amplitude envelope; products then append their own
// parameters and may retune the envelope defaults (or, for the drum kit, repurpose two slots).
constexpr ParameterSpec kInstrumentHead[] = {
    { "output", "Output", -48.0f, 6.0f, -9.0f, "dB" },
    { "attack", "Attack", 0.001f, 5.0f, 0.008f, "s" },
    { "decay", "Decay", 0.01f, 12.0f, 0.35f, "s" },
    { "sustain", "Sustain", 0.0f, 1.0f, 0.7f, "" },
    { "release", "Release", 0.005f, 8.0f, 0.3f, "s" },
};

// 55 Classic Throne
constexpr ParameterSpec kClassicThrone[] = {
    { "shape", "Saw / Pulse", 0.0f, 1.0f, 0.25f, "" },
    { "detune", "Oscillator Detune", 0.0f, 35.0f, 8.0f, "cent" },
    { "pulse", "Pulse Width", 0.1f, 0.9f, 0.5f, "" },
    { "cutoff", "Cutoff", 30.0f, 18000.0f, 4500.0f, "Hz" },
    { "resonance", "Resonance", 0.0f, 1.0f, 0.18f, "" },
    { "filterenv", "Filter Envelope", 0.0f, 5.0f, 1.8f, "oct" },
    { "tracking", "Key Tracking", 0.0f, 1.0f, 0.5f, "" },
    { "lforate", "Vibrato Rate", 0.05f, 15.0f, 5.0f, "Hz" },
    { "lfodepth", "Vibrato Depth", 0.0f, 1.0f, 0.02f, "st" },
    { "spread", "Stereo Spread", 0.0f, 1.0f, 0.6f, "" },
};

// 56 Solo Line
constexpr ParameterSpec kSoloLine[] = {
    { "shape", "Saw / Pulse", 0.0f, 1.0f, 0.7f, "" },
    { "pulse", "Pulse Width", 0.1f, 0.9f, 0.45f, "" },
    { "sub", "Sub Oscillator", 0.0f, 1.0f, 0.3f, "" },
    { "cutoff", "Cutoff", 30.0f, 18000.0f, 1800.0f, "Hz" },
    { "resonance", "Resonance", 0.0f, 1.0f, 0.3f, "" },
    { "filterenv", "Filter Envelope", 0.0f, 6.0f, 2.5f, "oct" },
    { "glide", "Glide", 0.0f, 2.0f, 0.08f, "s" },
    { "drive", "Drive", 0.0f, 6.0f, 1.0f, "" },
};

// 57 Phase Brass
constexpr ParameterSpec kPhaseBrass[] = {
    { "ratio1", "Operator 1 Ratio", 0.25f, 8.0f, 1.0f, "" },
    { "ratio2", "Operator 2 Ratio", 0.25f, 12.0f, 2.0f, "" },
    { "ratio3", "Operator 3 Ratio", 0.25f, 12.0f, 3.0f, "" },
    { "ratio4", "Operator 4 Ratio", 0.25f, 16.0f, 1.0f, "" },
    { "index2", "Operator 2 Index", 0.0f, 8.0f, 2.0f, "rad" },
    { "index3", "Operator 3 Index", 0.0f, 8.0f, 1.0f, "rad" },
    { "index4", "Operator 4 Index", 0.0f, 8.0f, 0.5f, "rad" },
    { "feedback", "Operator 4 Feedback", 0.0f, 2.0f, 0.2f, "rad" },
    { "algorithm", "Chain / Parallel Pairs", 0.0f, 1.0f, 0.0f, "" },
    { "moddecay", "Modulator Decay", 0.02f, 8.0f, 1.2f, "s" },
    { "modsustain", "Modulator Sustain", 0.0f, 1.0f, 0.25f, "" },
};

// 58 Spectral Vista
constexpr ParameterSpec kSpectralVista[] = {
    { "table", "Table Family", 0.0f, 2.0f, 0.0f, "" },
    { "position", "Spectral Position", 0.0f, 1.0f, 0.3f, "" },
    { "warp", "Spectral Warp", 0.0f, 1.0f, 0.15f, "" },
    { "cutoff", "Cutoff", 30.0f, 18000.0f, 9000.0f, "Hz" },
    { "resonance", "Resonance", 0.0f, 1.0f, 0.1f, "" },
    { "scanrate", "Scan Rate", 0.01f, 12.0f, 0.3f, "Hz" },
    { "scandepth", "Scan Depth", 0.0f, 0.5f, 0.15f, "" },
};

// 59 Tine Plush
constexpr ParameterSpec kTinePlush[] = {
    { "tone", "Tone", 0.0f, 1.0f, 0.6f, "" },
    { "tine", "Tine", 0.0f, 1.0f, 0.45f, "" },
    { "inharmonic", "Inharmonicity", 0.0f, 0.04f, 0.008f, "" },
    { "tremrate", "Tremolo Rate", 0.1f, 12.0f, 4.0f, "Hz" },
    { "tremdepth", "Tremolo Depth", 0.0f, 1.0f, 0.25f, "" },
    { "drive", "Pickup Drive", 0.0f, 5.0f, 0.5f, "" },
};

// 60 Drawbar Manor
constexpr ParameterSpec kDrawbarManor[] = {
    { "draw16", "16 ft", 0.0f, 8.0f, 8.0f, "" },
    { "draw513", "5 1/3 ft", 0.0f, 8.0f, 5.0f, "" },
    { "draw8", "8 ft", 0.0f, 8.0f, 8.0f, "" },
    { "draw4", "4 ft", 0.0f, 8.0f, 5.0f, "" },
    { "draw223", "2 2/3 ft", 0.0f, 8.0f, 3.0f, "" },
    { "draw2", "2 ft", 0.0f, 8.0f, 2.0f, "" },
    { "draw135", "1 3/5 ft", 0.0f, 8.0f, 0.0f, "" },
    { "draw113", "1 1/3 ft", 0.0f, 8.0f, 0.0f, "" },
    { "draw1", "1 ft", 0.0f, 8.0f, 0.0f, "" },
    { "percussion", "Percussion", 0.0f, 1.0f, 0.35f, "" },
    { "percharm", "Percussion Harmonic", 2.0f, 3.0f, 3.0f, "" },
    { "percdecay", "Percussion Decay", 0.03f, 2.0f, 0.3f, "s" },
    { "leakage", "Leakage", 0.0f, 0.1f, 0.01f, "" },
    { "rotary", "Rotary Rate", 0.0f, 8.0f, 0.8f, "Hz" },
    { "depth", "Rotary Depth", 0.0f, 1.0f, 0.35f, "" },
};

// 61 Kit Current
constexpr ParameterSpec kKitCurrent[] = {
    { "pitch", "Kit Pitch", -12.0f, 12.0f, 0.0f, "st" },
    { "tone", "Tone", 0.0f, 1.0f, 0.6f, "" },
    { "kick", "Kick Level", 0.0f, 2.0f, 1.0f, "" },
    { "snare", "Snare Level", 0.0f, 2.0f, 1.0f, "" },
    { "hat", "Hat Level", 0.0f, 2.0f, 0.6f, "" },
    { "clap", "Clap Level", 0.0f, 2.0f, 0.8f, "" },
    { "tom", "Tom Level", 0.0f, 2.0f, 0.8f, "" },
    { "metal", "Cymbal / Bell Level", 0.0f, 2.0f, 0.5f, "" },
};

// 62 Floor Drop
constexpr ParameterSpec kFloorDrop[] = {
    { "pitch", "Tune", -24.0f, 24.0f, 0.0f, "st" },
    { "drop", "Pitch Drop", 0.0f, 36.0f, 12.0f, "st" },
    { "dropdecay", "Pitch Decay", 0.005f, 0.5f, 0.045f, "s" },
    { "glide", "Glide", 0.0f, 2.0f, 0.1f, "s" },
    { "drive", "Drive", 0.0f, 12.0f, 2.0f, "" },
    { "click", "Click", 0.0f, 1.0f, 0.1f, "" },
};

} // namespace

// Returns a fresh descriptor by value, so the per-product changes made at the end touch this copy
// alone and never the constexpr head, which the next call reads unchanged.
ProductDescriptor makeInstrumentDescriptor (int productId) noexcept
{
    using namespace catalog;
    auto d = emptyDescriptor (0xFF777777);
    // This check comes before anything is appended, so an unknown ID gets a name and a subtitle
    // but not the shared envelope controls.
    if (productId < 55 || productId > 62)
    {
        d.name = "Unknown Instrument";
        d.subtitle = "Unsupported instrument";
        return d;
    }

    // Must run before setProduct, which adds its rows after these: output is index 0, attack 1,
    // decay 2, sustain 3 and release 4. Solo Line's shape, its first own row, thus lands at index
    // 5.
    appendParameters (d, kInstrumentHead);
    switch (productId)
    {
        case 55: setProduct (d, "Classic Throne", "Polyphonic dual oscillator subtractive", 0xFFB48A51, kClassicThrone); break;
        case 56: setProduct (d, "Solo Line", "Legato lead and bass circuit", 0xFFD9C99B, kSoloLine); break;
        case 57: setProduct (d, "Phase Brass", "Four operator, 2x sampled FM graph", 0xFF718E9D, kPhaseBrass); break;
        case 58: setProduct (d, "Spectral Vista", "Original spectral tables with mip interpolation", 0xFF7DB7C7, kSpectralVista); break;
        case 59: setProduct (d, "Tine Plush", "Struck tine modes and velocity FM", 0xFFC9B98E, kTinePlush); break;
        // The longest instrument: 15 own rows after the 5 shared ones make 20, within the 32
        // values an engine's process() receives.
        case 60: setProduct (d, "Drawbar Manor", "Coherent tonewheels and nine drawbars", 0xFFA77C4D, kDrawbarManor); break;
        case 61: setProduct (d, "Kit Current", "GM kick, snare, clap, hats, toms and metal", 0xFFC87843, kKitCurrent); break;
        case 62: setProduct (d, "Floor Drop", "Pitch-drop bass with legato glide", 0xFFDC884A, kFloorDrop); break;
        // The range check above has already returned for IDs that would come here.
        default: break;
    }

    // A separate pass, because it overwrites entries that must already exist. Products 55 to 58
    // have no case and keep the head's defaults. Where only defaultValue is assigned, the
    // identifier, range and unit stay shared, so the new default must lie within the head's range.
    switch (productId)
    {
        // With sustain at 0 and a decay of 2.5 s, a held note dies away by default instead of
        // holding a level.
        case 59:
            d.params[2].defaultValue = 2.5f;
            d.params[3].defaultValue = 0.0f;
            d.params[4].defaultValue = 0.18f;
            break;
        // Sustain at 1.0 leaves decay no lower level to fall to, so a held note stays at full
        // level and the decay default can remain 0.35 s.
        case 60:
            d.params[1].defaultValue = 0.003f;
            d.params[3].defaultValue = 1.0f;
            d.params[4].defaultValue = 0.025f;
            break;
        case 61:
            // Exactly the minimum of the head's attack range; a smaller default would fall outside
            // it.
            d.params[1].defaultValue = 0.001f;
            d.params[2].defaultValue = 0.6f;
            // The whole entry is replaced here, not just its default, since identifier and label
            // change too. Index 3 now means body and index 4 tail, so code reading these slots as
            // sustain and release would be wrong for this product. Tail also has its own range,
            // 0.05 to 2.0 instead of release's 0.005 to 8.0.
            d.params[3] = { "body", "Body", 0.0f, 1.0f, 0.7f, "" };
            d.params[4] = { "tail", "Tail", 0.05f, 2.0f, 0.5f, "" };
            break;
        // Also a decaying default: sustain is 0, so a held note fades over the 2 s decay, and a
        // player who wants a steady bass must raise sustain.
        case 62:
            d.params[2].defaultValue = 2.0f;
            d.params[3].defaultValue = 0.0f;
            d.params[4].defaultValue = 0.2f;
            break;
        default: break;
    }
    return d;
}
