/*
 * Builds the descriptor of a colour product from its id, using constant parameter tables and the
 * shared catalog helpers. A switch picks the name, subtitle, accent colour and leading parameters,
 * and the common output and mix are appended afterwards unless the product's table already holds
 * them. Parameters keep the order in which they are appended, so moving a row in a table moves
 * that parameter's index in the descriptor.
 */
#include "core/CatalogBuilder.h"

namespace
{

// Each product lists its leading parameters; the builder appends the common output and mix.
// Twin Choir writes its own pair because its mix defaults to 0.5.
// 21 Spool Octo
constexpr ParameterSpec kSpoolOcto[] = {
    { "drive", "Drive", 0.0f, 24.0f, 6.0f, "dB" },
    { "speed", "Speed", 7.5f, 30.0f, 15.0f, "ips" },
    { "bias", "Bias", -1.0f, 1.0f, 0.0f, "" },
    { "wow", "Wow", 0.0f, 1.0f, 0.1f, "" },
    { "tone", "HF trim", -12.0f, 6.0f, -1.0f, "dB" },
};

// 22 Apex Tape
constexpr ParameterSpec kApexTape[] = {
    { "drive", "Drive", 0.0f, 18.0f, 3.0f, "dB" },
    { "bump", "Head bump", 0.0f, 8.0f, 2.0f, "dB" },
    { "air", "High trim", -9.0f, 6.0f, 0.0f, "dB" },
    { "softness", "Softness", 0.5f, 2.0f, 1.0f, "" },
};

// 23 Compact Recall
constexpr ParameterSpec kCompactRecall[] = {
    { "drive", "Drive", 0.0f, 24.0f, 4.0f, "dB" },
    { "age", "Age", 0.0f, 1.0f, 0.3f, "" },
    { "noise", "Noise", 0.0f, 1.0f, 0.05f, "" },
    { "flutter", "Flutter", 0.0f, 1.0f, 0.2f, "" },
    { "bandwidth", "Bandwidth", 2000.0f, 16000.0f, 9000.0f, "Hz" },
};

// 24 Valve Glow
constexpr ParameterSpec kValveGlow[] = {
    { "drive", "Drive", 0.0f, 30.0f, 6.0f, "dB" },
    { "bias", "Asymmetry", -0.6f, 0.6f, 0.12f, "" },
    { "tone", "Tone", -1.0f, 1.0f, 0.0f, "" },
};

// 25 Core Winding
constexpr ParameterSpec kCoreWinding[] = {
    { "drive", "Drive", 0.0f, 30.0f, 6.0f, "dB" },
    { "low", "Low emphasis", 0.0f, 12.0f, 3.0f, "dB" },
    { "damp", "Damping", 1000.0f, 18000.0f, 12000.0f, "Hz" },
};

// 26 Desk Heat
constexpr ParameterSpec kDeskHeat[] = {
    { "input", "Input", -18.0f, 18.0f, 0.0f, "dB" },
    { "tone", "Tone", -6.0f, 6.0f, 0.0f, "dB" },
    { "drive", "Drive", 0.0f, 24.0f, 3.0f, "dB" },
};

// 27 Junction Snap
constexpr ParameterSpec kJunctionSnap[] = {
    { "drive", "Drive", 0.0f, 36.0f, 9.0f, "dB" },
    { "symmetry", "Symmetry", 0.1f, 1.0f, 0.6f, "" },
    { "tone", "Tone", 1000.0f, 18000.0f, 10000.0f, "Hz" },
};

// 28 Buzz Network
constexpr ParameterSpec kBuzzNetwork[] = {
    { "fuzz", "Fuzz", 0.0f, 36.0f, 12.0f, "dB" },
    { "bias", "Bias", -0.5f, 0.5f, 0.0f, "" },
    { "tone", "Tone", 500.0f, 10000.0f, 4000.0f, "Hz" },
};

// 29 Crease Engine
constexpr ParameterSpec kCreaseEngine[] = {
    { "fold", "Fold", 1.0f, 12.0f, 2.0f, "" },
    { "symmetry", "Symmetry", 0.2f, 1.0f, 1.0f, "" },
    { "offset", "Offset", -0.5f, 0.5f, 0.0f, "" },
};

// 30 Crunch Works
constexpr ParameterSpec kCrunchWorks[] = {
    { "bits", "Bits", 3.0f, 16.0f, 12.0f, "" },
    { "rate", "Sample rate", 1000.0f, 48000.0f, 18000.0f, "Hz" },
    { "jitter", "Clock jitter", 0.0f, 0.8f, 0.1f, "" },
    { "filter", "Filter", 500.0f, 18000.0f, 10000.0f, "Hz" },
};

// 49 Voice Forward
constexpr ParameterSpec kVoiceForward[] = {
    { "front", "Front", 0.0f, 1.0f, 0.3f, "" },
    { "clarity", "Clarity", 0.0f, 12.0f, 3.0f, "dB" },
    { "weight", "Weight", 0.0f, 9.0f, 2.0f, "dB" },
    { "body", "Body frequency", 100.0f, 400.0f, 180.0f, "Hz" },
};

// 50 Pitch Rail
constexpr ParameterSpec kPitchRail[] = {
    { "key", "Key C=0", 0.0f, 11.0f, 0.0f, "" },
    { "scale", "Chromatic/Major/Minor", 0.0f, 2.0f, 1.0f, "" },
    { "retune", "Retune", 1.0f, 400.0f, 40.0f, "ms" },
    { "amount", "Amount", 0.0f, 1.0f, 1.0f, "" },
};

// 51 Twin Choir
constexpr ParameterSpec kTwinChoir[] = {
    { "key", "Key C=0", 0.0f, 11.0f, 0.0f, "" },
    { "scale", "Chromatic/Major/Minor", 0.0f, 2.0f, 1.0f, "" },
    { "interval1", "Voice 1", -12.0f, 12.0f, 4.0f, "st" },
    { "interval2", "Voice 2", -12.0f, 12.0f, 7.0f, "st" },
    { "spread", "Spread", 0.0f, 1.0f, 0.7f, "" },
    { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 1.0f, 0.5f, "" },
};

// 52 Guitar Kiln
constexpr ParameterSpec kGuitarKiln[] = {
    { "gain", "Gain", 0.0f, 42.0f, 16.0f, "dB" },
    { "bass", "Bass", -12.0f, 12.0f, 0.0f, "dB" },
    { "mid", "Mid", -12.0f, 12.0f, 0.0f, "dB" },
    { "treble", "Treble", -12.0f, 12.0f, 0.0f, "dB" },
    { "presence", "Presence", 0.0f, 1.0f, 0.3f, "" },
};

// 53 Speaker Den
constexpr ParameterSpec kSpeakerDen[] = {
    { "lowcut", "Low cut", 20.0f, 500.0f, 70.0f, "Hz" },
    { "highcut", "High cut", 1000.0f, 18000.0f, 8000.0f, "Hz" },
    { "room", "Room", 0.0f, 1.0f, 0.15f, "" },
};

// 54 Low Anvil
constexpr ParameterSpec kLowAnvil[] = {
    { "drive", "Drive", 0.0f, 30.0f, 9.0f, "dB" },
    { "low", "Low", -12.0f, 12.0f, 2.0f, "dB" },
    { "mid", "Mid", -12.0f, 12.0f, 0.0f, "dB" },
    { "high", "High", -12.0f, 12.0f, 0.0f, "dB" },
};

// Appended after a product's own rows, so its indices depend on the length of that table: output
// is at 3 for Valve Glow, which has three rows, and at 5 for Spool Octo, which has five. Mix
// starts at 1 here, the top of its range.
constexpr ParameterSpec kColourCommonTail[] = {
    { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 1.0f, 1.0f, "" },
};

} // namespace

// Handles ids 21 to 30 and 49 to 54. Another id, such as 31, still returns a descriptor, marked as
// unknown, so a caller can't tell from a failure that the id was wrong.
ProductDescriptor makeColourDescriptor (int productId) noexcept
{
    using namespace catalog;
    // This colour survives only for an unknown id, since setProduct overwrites it in the other
    // cases.
    auto d = emptyDescriptor (0xFF414748);
    switch (productId)
    {
        // setProduct appends to the descriptor and does not reset it, so each case must end in a
        // break. Running on into the next one would keep these five rows, add that product's rows
        // behind them and replace the name.
        case 21: setProduct (d, "Spool Octo", "MULTITRACK TAPE COLOUR", 0xFF626C51, kSpoolOcto); break;
        case 22: setProduct (d, "Apex Tape", "MASTER TAPE PROCESSOR", 0xFFADB2AE, kApexTape); break;
        case 23: setProduct (d, "Compact Recall", "CASSETTE / WOW / FLUTTER", 0xFF383D42, kCompactRecall); break;
        case 24: setProduct (d, "Valve Glow", "ASYMMETRIC TUBE-STYLE COLOUR", 0xFFBB9862, kValveGlow); break;
        case 25: setProduct (d, "Core Winding", "FREQUENCY-DEPENDENT SATURATION", 0xFF647889, kCoreWinding); break;
        case 26: setProduct (d, "Desk Heat", "PRE-EMPHASIS CONSOLE COLOUR", 0xFF8B8F8B, kDeskHeat); break;
        case 27: setProduct (d, "Junction Snap", "DIODE-STYLE CLIPPER", 0xFFA79752, kJunctionSnap); break;
        case 28: setProduct (d, "Buzz Network", "CASCADED BUZZ NETWORK", 0xFF3C4140, kBuzzNetwork); break;
        case 29: setProduct (d, "Crease Engine", "SYMMETRIC WAVEFOLD ENGINE", 0xFFA66B43, kCreaseEngine); break;
        // The last id of the first range; the family goes on at 49.
        case 30: setProduct (d, "Crunch Works", "DIGITAL DEGRADATION", 0xFFC0B7A1, kCrunchWorks); break;
        case 49: setProduct (d, "Voice Forward", "PRESENCE / CLARITY / WEIGHT", 0xFFBBA579, kVoiceForward); break;
        // Key and scale are stored as plain float ranges like the other parameters. With C at 0, a
        // key of 7 is G, and the default scale of 1 is the second name in its label, Major.
        case 50: setProduct (d, "Pitch Rail", "MONOPHONIC PITCH CORRECTION", 0xFF6B7885, kPitchRail); break;
        // The default voices lie 4 and 7 semitones above the input, a major third and a fifth: a
        // sung C gets E and G. Each can move up to an octave either way. This table ends with its
        // own output and mix, so it fills seven parameters without the common tail.
        case 51: setProduct (d, "Twin Choir", "KEY-AWARE DUAL HARMONY", 0xFFC8BEA5, kTwinChoir); break;
        case 52: setProduct (d, "Guitar Kiln", "THREE-STAGE GUITAR PREAMP", 0xFF685241, kGuitarKiln); break;
        // The low cut ends at 500 Hz and the high cut begins at 1000 Hz, so within these ranges
        // the two can't cross.
        case 53: setProduct (d, "Speaker Den", "CABINET IR / EARLY REFLECTIONS", 0xFF7B603D, kSpeakerDen); break;
        // Passes the same colour as the starting descriptor, so colour alone doesn't tell this
        // product from an unknown id.
        case 54: setProduct (d, "Low Anvil", "BASS PREAMP AND DRIVE", 0xFF414748, kLowAnvil); break;
        default:
            // No table is appended here, so the parameter count is still zero when the switch
            // ends.
            d.name = "Unknown";
            d.subtitle = "UNSUPPORTED";
            break;
    }
    // Twin Choir is left out because a second output and mix would repeat ids already in its list
    // and bring in a mix default of 1 beside its own 0.5. A new product whose table has its own
    // pair needs the same exception. Unknown ids pass this test and end up with output and mix as
    // their only two parameters.
    if (productId != 51)
        appendParameters (d, kColourCommonTail);
    return d;
}
