/*
 * Describes products 2 to 20 as data: each constexpr table lists one product's controls, and a
 * factory function turns the table chosen by product ID into a descriptor. A row gives an
 * identifier, a label, the minimum, the maximum, the default and a unit, so Cobalt Grip's input
 * runs from -12 to 36 dB and starts at 12. Row order is part of the contract, because an engine's
 * process() receives its values as a plain float array in catalog order. Moving or inserting a row
 * therefore shifts the index of every later control, and the engine's reads must change with it.
 */
#include "core/CatalogBuilder.h"

namespace
{

// 2 Cobalt Grip
constexpr ParameterSpec kCobaltGrip[] = {
    { "input", "Input", -12.0f, 36.0f, 12.0f, "dB" },
    { "attack", "Attack", 0.02f, 5.0f, 0.2f, "ms" },
    { "release", "Release", 20.0f, 1200.0f, 100.0f, "ms" },
    { "ratio", "Ratio", 2.0f, 20.0f, 4.0f, ":1" },
    { "output", "Output", -30.0f, 18.0f, -6.0f, "dB" },
    { "colour", "Iron", 0.0f, 1.0f, 0.25f, "" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 3 Desk Glue
constexpr ParameterSpec kDeskGlue[] = {
    { "threshold", "Threshold", -48.0f, 0.0f, -18.0f, "dB" },
    { "ratio", "Ratio", 1.0f, 10.0f, 4.0f, ":1" },
    { "attack", "Attack", 0.1f, 100.0f, 10.0f, "ms" },
    { "release", "Release", 30.0f, 1500.0f, 200.0f, "ms" },
    { "sc_hpf", "SC HPF", 20.0f, 500.0f, 80.0f, "Hz" },
    { "knee", "Knee", 0.0f, 18.0f, 6.0f, "dB" },
    { "makeup", "Makeup", -12.0f, 24.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 4 Marquee Tube
constexpr ParameterSpec kMarqueeTube[] = {
    { "drive", "Drive", 0.0f, 24.0f, 6.0f, "dB" },
    { "threshold", "Threshold", -36.0f, 0.0f, -12.0f, "dB" },
    { "recovery", "Recovery", 60.0f, 2000.0f, 400.0f, "ms" },
    { "balance", "Balance", -6.0f, 6.0f, 0.0f, "dB" },
    { "attack", "Attack", 1.0f, 100.0f, 20.0f, "ms" },
    { "warmth", "Warmth", 0.0f, 1.0f, 0.3f, "" },
    { "output", "Output", -24.0f, 18.0f, -3.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 5 Twin Smash
constexpr ParameterSpec kTwinSmash[] = {
    { "crush", "Crush", 0.0f, 100.0f, 60.0f, "%" },
    { "attack", "Attack", 0.1f, 50.0f, 3.0f, "ms" },
    { "sustain", "Sustain", 30.0f, 1500.0f, 250.0f, "ms" },
    { "blend", "Blend", 0.0f, 100.0f, 50.0f, "%" },
    { "tone", "Tone", 500.0f, 18000.0f, 8000.0f, "Hz" },
    { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" },
};

// 6 Edge Carver
constexpr ParameterSpec kEdgeCarver[] = {
    { "attack", "Attack", -18.0f, 18.0f, 3.0f, "dB" },
    { "sustain", "Sustain", -18.0f, 18.0f, 0.0f, "dB" },
    { "sensitivity", "Sensitivity", 0.0f, 100.0f, 50.0f, "%" },
    { "length", "Length", 20.0f, 500.0f, 100.0f, "ms" },
    { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 7 Exact Door
constexpr ParameterSpec kExactDoor[] = {
    { "threshold", "Threshold", -80.0f, 0.0f, -40.0f, "dB" },
    { "range", "Range", 0.0f, 90.0f, 60.0f, "dB" },
    { "hold", "Hold", 0.0f, 500.0f, 50.0f, "ms" },
    { "release", "Release", 5.0f, 1500.0f, 100.0f, "ms" },
    { "attack", "Attack", 0.05f, 50.0f, 1.0f, "ms" },
    { "hysteresis", "Hysteresis", 0.0f, 18.0f, 6.0f, "dB" },
    { "expansion", "Expansion", 1.0f, 20.0f, 8.0f, ":1" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 8 Satin Hush
constexpr ParameterSpec kSatinHush[] = {
    { "frequency", "Frequency", 2000.0f, 12000.0f, 6500.0f, "Hz" },
    { "threshold", "Threshold", -60.0f, 0.0f, -24.0f, "dB" },
    { "range", "Range", 0.0f, 24.0f, 9.0f, "dB" },
    { "listen", "Listen", 0.0f, 1.0f, 0.0f, "" },
    { "width", "Width", 0.4f, 4.0f, 1.0f, "Q" },
    { "release", "Release", 10.0f, 300.0f, 70.0f, "ms" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 9 Ceiling Keeper
constexpr ParameterSpec kCeilingKeeper[] = {
    { "ceiling", "Ceiling", -18.0f, 0.0f, -1.0f, "dB" },
    { "lookahead", "Lookahead", 0.1f, 10.0f, 5.0f, "ms" },
    { "release", "Release", 5.0f, 1000.0f, 100.0f, "ms" },
    { "input", "Input", -12.0f, 36.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 10 Three-Way Squeeze
constexpr ParameterSpec kThreeWaySqueeze[] = {
    { "low_x", "Low Crossover", 60.0f, 1000.0f, 180.0f, "Hz" },
    { "high_x", "High Crossover", 1200.0f, 12000.0f, 3500.0f, "Hz" },
    { "low_threshold", "Low Threshold", -48.0f, 0.0f, -18.0f, "dB" },
    { "mid_threshold", "Mid Threshold", -48.0f, 0.0f, -18.0f, "dB" },
    { "high_threshold", "High Threshold", -48.0f, 0.0f, -18.0f, "dB" },
    { "ratio", "Ratio", 1.0f, 12.0f, 3.0f, ":1" },
    { "makeup", "Makeup", -12.0f, 24.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 11 Bronze Curves
constexpr ParameterSpec kBronzeCurves[] = {
    { "low_boost", "Low Boost", 0.0f, 18.0f, 0.0f, "dB" },
    { "low_cut", "Low Cut", 0.0f, 18.0f, 0.0f, "dB" },
    { "low_freq", "Low Frequency", 30.0f, 300.0f, 80.0f, "Hz" },
    { "high_boost", "High Boost", 0.0f, 18.0f, 0.0f, "dB" },
    { "high_cut", "High Cut", 0.0f, 18.0f, 0.0f, "dB" },
    { "high_freq", "High Frequency", 2000.0f, 16000.0f, 8000.0f, "Hz" },
    { "bandwidth", "Bandwidth", 0.3f, 3.0f, 0.7f, "Q" },
    { "output", "Output", -18.0f, 12.0f, 0.0f, "dB" },
};

// 12 Platinum Strip
constexpr ParameterSpec kPlatinumStrip[] = {
    { "hpf", "HPF", 20.0f, 400.0f, 20.0f, "Hz" },
    { "low", "Low", -18.0f, 18.0f, 0.0f, "dB" },
    { "mid_freq", "Mid Frequency", 150.0f, 8000.0f, 1000.0f, "Hz" },
    { "mid_gain", "Mid Gain", -18.0f, 18.0f, 0.0f, "dB" },
    { "mid_q", "Mid Q", 0.3f, 5.0f, 0.8f, "Q" },
    { "high", "High", -18.0f, 18.0f, 0.0f, "dB" },
    { "output", "Output", -18.0f, 18.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 13 Sky Ledge
constexpr ParameterSpec kSkyLedge[] = {
    { "frequency", "Frequency", 2000.0f, 20000.0f, 10000.0f, "Hz" },
    { "gain", "Gain", -18.0f, 18.0f, 0.0f, "dB" },
    { "slope", "Slope", 0.25f, 1.0f, 0.7f, "" },
    { "output", "Output", -18.0f, 18.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 14 Low Bedrock
constexpr ParameterSpec kLowBedrock[] = {
    { "low_cut", "Low Cut", 15.0f, 150.0f, 25.0f, "Hz" },
    { "fundamental", "Fundamental", 30.0f, 350.0f, 80.0f, "Hz" },
    { "boost", "Boost", -18.0f, 18.0f, 3.0f, "dB" },
    { "resonance", "Resonance", 0.5f, 3.0f, 0.707f, "Q" },
    { "output", "Output", -18.0f, 18.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 15 Scalpel Hex
constexpr ParameterSpec kScalpelHex[] = {
    { "gain1", "60 Hz", -18.0f, 18.0f, 0.0f, "dB" },
    { "gain2", "180 Hz", -18.0f, 18.0f, 0.0f, "dB" },
    { "gain3", "540 Hz", -18.0f, 18.0f, 0.0f, "dB" },
    { "gain4", "1.6 kHz", -18.0f, 18.0f, 0.0f, "dB" },
    { "gain5", "4.8 kHz", -18.0f, 18.0f, 0.0f, "dB" },
    { "gain6", "12 kHz", -18.0f, 18.0f, 0.0f, "dB" },
    { "frequency", "Frequency Scale", 0.5f, 1.5f, 1.0f, "x" },
    { "q", "Global Q", 0.25f, 10.0f, 1.0f, "Q" },
};

// 16 Slider Dozen
constexpr ParameterSpec kSliderDozen[] = {
    { "gain1", "31 Hz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain2", "63 Hz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain3", "125 Hz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain4", "250 Hz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain5", "500 Hz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain6", "1 kHz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain7", "2 kHz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain8", "3 kHz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain9", "4 kHz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain10", "6 kHz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain11", "8 kHz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain12", "16 kHz", -15.0f, 15.0f, 0.0f, "dB" },
    { "master", "Master", -24.0f, 12.0f, 0.0f, "dB" },
};

// 17 Active Quad
constexpr ParameterSpec kActiveQuad[] = {
    { "range1", "Low Range", -18.0f, 18.0f, -6.0f, "dB" },
    { "range2", "Low Mid Range", -18.0f, 18.0f, -6.0f, "dB" },
    { "range3", "High Mid Range", -18.0f, 18.0f, -6.0f, "dB" },
    { "range4", "High Range", -18.0f, 18.0f, -6.0f, "dB" },
    { "frequency", "Frequency Scale", 0.5f, 2.0f, 1.0f, "x" },
    { "q", "Q", 0.4f, 5.0f, 1.0f, "Q" },
    { "threshold", "Threshold", -60.0f, 0.0f, -24.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 18 Axis Balance
constexpr ParameterSpec kAxisBalance[] = {
    { "mid_low", "Mid Low", -18.0f, 18.0f, 0.0f, "dB" },
    { "mid_high", "Mid High", -18.0f, 18.0f, 0.0f, "dB" },
    { "side_low", "Side Low", -18.0f, 18.0f, 0.0f, "dB" },
    { "side_high", "Side High", -18.0f, 18.0f, 0.0f, "dB" },
    { "low_freq", "Low Frequency", 40.0f, 1000.0f, 180.0f, "Hz" },
    { "high_freq", "High Frequency", 1500.0f, 16000.0f, 6000.0f, "Hz" },
    { "output", "Output", -18.0f, 18.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 19 Peak Rungs
constexpr ParameterSpec kPeakRungs[] = {
    { "cutoff", "Cutoff", 20.0f, 20000.0f, 3000.0f, "Hz" },
    { "resonance", "Resonance", 0.0f, 1.0f, 0.2f, "" },
    { "drive", "Drive", 0.0f, 30.0f, 6.0f, "dB" },
    { "tracking", "Envelope Tracking", -4.0f, 4.0f, 0.0f, "oct" },
    { "response", "Response", 1.0f, 500.0f, 50.0f, "ms" },
    { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

// 20 Vowel Drift
constexpr ParameterSpec kVowelDrift[] = {
    { "vowel", "Vowel", 0.0f, 4.0f, 0.0f, "" },
    { "morph", "Morph", -1.0f, 1.0f, 0.0f, "" },
    { "rate", "Rate", 0.0f, 8.0f, 0.4f, "Hz" },
    { "depth", "Depth", 0.0f, 2.0f, 0.4f, "" },
    { "resonance", "Resonance", 1.0f, 15.0f, 5.0f, "Q" },
    { "shift", "Shift", -12.0f, 12.0f, 0.0f, "st" },
    { "output", "Output", -18.0f, 18.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
};

} // namespace

// Builds the descriptor afresh on each call and returns it by value, so callers share no mutable
// state and may alter their copy. It accepts any integer: an ID other than 2 to 20 still yields a
// named descriptor instead of an error. Because the function is noexcept, an exception escaping
// from a helper would end the program.
ProductDescriptor makeDynamicsDescriptor (int productId) noexcept
{
    using namespace catalog;
    // Starting from an empty descriptor matters for the default branch, which sets only a name and
    // a subtitle and leaves everything else as this call made it. Seven of the products below pass
    // the same number again to setProduct, so changing it here alone does not change them.
    auto d = emptyDescriptor (0xFFB7BAC0);
    // The case number ties an ID to its table, and the compiler cannot tell whether the two belong
    // together: any ParameterSpec array fits the last argument. Each case ends in break, since
    // falling through would run setProduct a second time on the same descriptor.
    switch (productId)
    {
        // There is no threshold row; input comes first, at index 0, with a default of 12 dB, while
        // output starts at -6 dB.
        case 2: setProduct (d, "Cobalt Grip", "Fast feedback compressor", 0xFF404650, kCobaltGrip); break;
        // Ratio begins at 1:1, so the range includes a setting with no compression, whereas Cobalt
        // Grip's begins at 2:1.
        case 3: setProduct (d, "Desk Glue", "Linked bus compressor", 0xFFB7BAC0, kDeskGlue); break;
        // The release-like time is called recovery here and sits at index 2, ahead of attack at
        // index 4, so indexes cannot be carried over from Desk Glue.
        case 4: setProduct (d, "Marquee Tube", "Program-dependent variable mu", 0xFFC4AA78, kMarqueeTube); break;
        // This table has no mix row; its percentage control for blending is blend, at index 3, and
        // it starts at 50 rather than 100.
        case 5: setProduct (d, "Twin Smash", "Aligned parallel destruction", 0xFFA73732, kTwinSmash); break;
        // Attack and sustain are gains in dB from -18 to 18 here, not times in ms as in Twin
        // Smash, although the identifiers are the same.
        case 6: setProduct (d, "Edge Carver", "Dual-envelope transient shaping", 0xFFB7BAC0, kEdgeCarver); break;
        // Range is a positive amount, 0 to 90 dB, while threshold is a negative level. Release
        // precedes attack, at indexes 3 and 4.
        case 7: setProduct (d, "Exact Door", "Hysteretic gate and expander", 0xFF414E45, kExactDoor); break;
        // Listen is an ordinary float row from 0 to 1 with no unit, so nothing in the table marks
        // it as a switch. Width is given as Q, where a larger number means a narrower band.
        case 8: setProduct (d, "Satin Hush", "Split-band sibilance control", 0xFFE7DDC8, kSatinHush); break;
        // Lookahead never reaches zero; its default of 5 ms is 240 samples at 48 kHz and its
        // maximum of 10 ms is 480. Engine requires latencySamples() to stay constant between
        // prepare calls, so moving this control must not change the reported latency.
        case 9: setProduct (d, "Ceiling Keeper", "Lookahead sample-peak limiter", 0xFF30333A, kCeilingKeeper); break;
        // The low crossover ends at 1000 Hz and the high one starts at 1200 Hz, so the two can
        // never meet or swap. Widening either range would lose that guarantee.
        case 10: setProduct (d, "Three-Way Squeeze", "Complementary three-band compression", 0xFFB7BAC0, kThreeWaySqueeze); break;
        // Boost and cut are separate rows, each from 0 to 18 dB, so both can be raised at once in
        // the same region; one signed gain row could not express that.
        case 11: setProduct (d, "Bronze Curves", "Interacting passive-style curves", 0xFFB8794B, kBronzeCurves); break;
        // The three gain rows default to 0 dB and the high-pass starts at 20 Hz, the bottom of its
        // range.
        case 12: setProduct (d, "Platinum Strip", "Console channel equalizer", 0xFFB7BAC0, kPlatinumStrip); break;
        // Slope stops at 0.25 and so can never be zero, which keeps a division by it well defined.
        case 13: setProduct (d, "Sky Ledge", "Variable-turnover high shelf", 0xFFDBCCA0, kSkyLedge); break;
        // The ranges overlap: low cut reaches 150 Hz while fundamental goes down to 30 Hz, so the
        // cut may lie above the boosted frequency.
        case 14: setProduct (d, "Low Bedrock", "Resonant bass foundation", 0xFF485C72, kLowBedrock); break;
        // The band labels are fixed text and do not follow the Frequency Scale row, so "60 Hz"
        // stays on display at any scale.
        case 15: setProduct (d, "Scalpel Hex", "Six independent gain bands", 0xFFB7BAC0, kScalpelHex); break;
        // The identifiers count from 1 but the indexes from 0: gain1 is at 0, gain12 at 11 and
        // master at 12. With 13 rows this is the longest table here, within the 32 values an
        // engine receives.
        case 16: setProduct (d, "Slider Dozen", "Twelve proportional-Q bands", 0xFF34373D, kSliderDozen); break;
        // The four range rows take indexes 0 to 3, the same span as the band numbers of
        // bandMeter(). Frequency scale, Q and threshold are single rows shared by all four bands.
        case 17: setProduct (d, "Active Quad", "Four independently detected dynamic bells", 0xFFB7BAC0, kActiveQuad); break;
        // Low frequency ends at 1000 Hz and high frequency starts at 1500 Hz, so the order of the
        // two shelves is fixed by their ranges.
        case 18: setProduct (d, "Axis Balance", "Normalized mid/side shelves", 0xFFB7BAC0, kAxisBalance); break;
        // Tracking is signed and counted in octaves: one octave up from the default cutoff of 3000
        // Hz is 6000 Hz, one octave down 1500 Hz.
        case 19: setProduct (d, "Peak Rungs", "2x nonlinear four-pole ladder", 0xFF4B443C, kPeakRungs); break;
        // Vowel is a continuous float from 0 to 4, so values between the five whole numbers can
        // occur. Resonance is a Q from 1 to 15, unlike the 0 to 1 scale of Peak Rungs.
        case 20: setProduct (d, "Vowel Drift", "Morphing parallel vowel resonators", 0xFFD9C99D, kVowelDrift); break;
        // No table is attached for other IDs, so this branch adds no controls and the descriptor
        // carries only the two texts and its starting state.
        default:
            d.name = "Dynamics / EQ";
            d.subtitle = "Unsupported catalog ID: bypass";
            break;
    }
    return d;
}
