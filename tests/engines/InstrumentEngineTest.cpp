#include "engines/instrument/InstrumentEngine.h"
#include "tests/support/InstrumentTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace vornsuite
{
namespace
{

using namespace instrumenttest;

constexpr double rate = 48000.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

int frames (double seconds, double sampleRate = rate)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}

// A chord that overlaps, repeats a key and releases: enough to move every voice's envelope,
// filter and phases.
std::vector<NoteEvent> phrase()
{
    return { { 0, 48, 0.8f }, { 200, 55, 0.6f }, { 900, 64, 1.0f }, { 1800, 55, 0.0f },
             { 2400, 48, 0.5f }, { 3000, 48, 0.0f }, { 3600, 64, 0.0f } };
}

//==================================================================================================
// What every built product shares: the frame around the voices.

class InstrumentProduct : public testing::TestWithParam<int>
{
};

std::string nameOf (const testing::TestParamInfo<int>& info)
{
    return productName (info.param);
}

TEST_P (InstrumentProduct, SilentBeforePrepareAndWithoutNotes)
{
    const int id = GetParam();
    const Parameters p = catalogDefaults (id);

    InstrumentEngine unprepared (id);
    const Stereo early = play (unprepared, p, 2000, phrase());
    EXPECT_EQ (*std::max_element (early.left.begin(), early.left.end()), 0.0f);
    EXPECT_EQ (*std::min_element (early.right.begin(), early.right.end()), 0.0f);

    InstrumentEngine idle (id);
    idle.prepare (rate);
    const Stereo quiet = play (idle, p, frames (0.5));
    for (std::size_t i = 0; i < quiet.frames(); ++i)
        ASSERT_TRUE (quiet.left[i] == 0.0f && quiet.right[i] == 0.0f) << "frame " << i;

    // The same engine with notes does sound: the silence above is not a dead engine.
    const Stereo played = play (idle, p, 4000, phrase());
    EXPECT_GT (*std::max_element (played.left.begin(), played.left.end()), 1.0e-3f);
}

// Hostile values are replaced before the voices see them: NaN and infinities by the default,
// finite values outside the range by the nearest bound. So an engine fed the hostile value must
// render sample for sample what an engine fed the replacement renders.
TEST_P (InstrumentProduct, HostileParametersBehaveAsTheDefaultOrTheBound)
{
    const int id = GetParam();

    for (const auto& c : hostileCases (id))
    {
        InstrumentEngine badEngine (id), goodEngine (id);
        badEngine.prepare (rate);
        goodEngine.prepare (rate);

        const Stereo a = play (badEngine, c.bad, 4000, phrase());
        const Stereo b = play (goodEngine, c.good, 4000, phrase());
        ASSERT_EQ (a.left, b.left) << c;
        ASSERT_EQ (a.right, b.right) << c;
        for (std::size_t i = 0; i < a.frames(); ++i)
            ASSERT_TRUE (std::isfinite (a.left[i]) && std::isfinite (a.right[i])) << c << ", frame " << i;
    }
}

// Every parameter at its minimum or at its maximum, and every combination of the two in
// alternation: whatever the setting, the output stays finite and within a sane level.
TEST_P (InstrumentProduct, ExtremeSettingsStayFiniteAndBounded)
{
    const int id = GetParam();
    const ProductDescriptor descriptor = makeDescriptor (id);

    for (int pattern = 0; pattern < 4; ++pattern)
    {
        Parameters p {};
        for (int k = 0; k < descriptor.paramCount; ++k)
        {
            const bool high = pattern == 0 ? false : pattern == 1 ? true : ((k + pattern) % 2 == 0);
            const ParameterSpec& spec = descriptor.params[k];
            p[static_cast<std::size_t> (k)] = high ? spec.maximum : spec.minimum;
        }

        InstrumentEngine engine (id);
        engine.prepare (rate);
        engine.setPitchBend (48.0f);
        std::vector<NoteEvent> notes;
        for (int n = 0; n < 20; ++n)
            notes.push_back ({ n * 50, n % 2 == 0 ? 127 - n : n, 1.0f });
        const Stereo out = play (engine, p, frames (0.5), notes);

        for (std::size_t i = 0; i < out.frames(); ++i)
            ASSERT_TRUE (std::abs (out.left[i]) < 16.0f && std::abs (out.right[i]) < 16.0f)
                << "pattern " << pattern << " frame " << i << ": " << out.left[i] << ", "
                << out.right[i];
    }
}

// After the last release a voice must end, and with it the output: exact zeros, never a tail
// that creeps through the subnormal range (which costs the host CPU for as long as it plays).
// No flush-to-zero mode is set here, so a subnormal anywhere on the way would show.
TEST_P (InstrumentProduct, ReleasedNotesEndInExactZerosWithoutSubnormals)
{
    const int id = GetParam();
    InstrumentEngine engine (id);
    engine.prepare (rate);
    const Parameters p = catalogDefaults (id);

    std::vector<NoteEvent> chord;
    for (int n = 0; n < 16; ++n)
        chord.push_back ({ 0, 36 + 5 * n, 0.9f });
    for (int n = 0; n < 16; ++n)
        chord.push_back ({ frames (0.4), 36 + 5 * n, 0.0f });
    const Stereo held = play (engine, p, frames (0.5), chord);
    ASSERT_GT (*std::max_element (held.left.begin(), held.left.end()), 1.0e-3f);

    const int tail = frames (30.0);
    for (int i = 0; i < tail; ++i)
    {
        float left = 0.0f, right = 0.0f;
        engine.process (left, right, p.data());
        ASSERT_FALSE (std::fpclassify (left) == FP_SUBNORMAL || std::fpclassify (right) == FP_SUBNORMAL)
            << "frame " << i << " after the release";
        if (i > frames (10.0))
        {
            ASSERT_TRUE (left == 0.0f && right == 0.0f)
                << "frame " << i << " after the release: " << left;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Built, InstrumentProduct, testing::ValuesIn (builtProducts), nameOf);

//==================================================================================================
// Pitch: a held note's fundamental is its MIDI frequency moved by the bend, measured from the
// output. The subtractive product runs without detune and vibrato and the tine without tremolo,
// so one component sits at the fundamental.

struct PitchCase
{
    const char* name;
    int productId;
    int note;
    float bend;           // handed to setPitchBend
    double semitones;     // the bend that must sound
};

std::ostream& operator<< (std::ostream& os, const PitchCase& c) { return os << c.name; }

std::string pitchCaseName (const testing::TestParamInfo<PitchCase>& info)
{
    return info.param.name;
}

class HeldNotePitch : public testing::TestWithParam<PitchCase>
{
};

TEST_P (HeldNotePitch, FundamentalIsTheMidiFrequencyWithinOneCent)
{
    const PitchCase& c = GetParam();
    Parameters p = catalogDefaults (c.productId);
    if (c.productId == 55)
        p = settings (55, { { "detune", 0.0f }, { "lfodepth", 0.0f } });
    if (c.productId == 59)
        p = settings (59, { { "tremdepth", 0.0f } });
    if (c.productId == 62)
        p = settings (62, { { "dropdecay", 0.005f }, { "click", 0.0f } });

    InstrumentEngine engine (c.productId);
    engine.prepare (rate);
    engine.setPitchBend (c.bend);
    const Stereo out = play (engine, p, frames (1.4), { { 0, c.note, 0.8f } });

    const double expected = midiHz (c.note + c.semitones);
    const auto begin = static_cast<std::size_t> (frames (0.3));
    const auto count = static_cast<std::size_t> (frames (1.0));
    const double measured = strongestFrequency (out.left, begin, count, rate, expected);
    EXPECT_NEAR (centsBetween (measured, expected), 0.0, 1.0)
        << measured << " Hz, expected " << expected;
}

const PitchCase pitchCases[] = {
    { "ClassicThroneA4", 55, 69, 0.0f, 0.0 },
    { "ClassicThroneBentUp", 55, 45, 2.0f, 2.0 },
    { "SoloLineBentDown", 56, 40, -2.0f, -2.0 },
    { "SoloLineHigh", 56, 84, 0.0f, 0.0 },
    { "PhaseBrassA4", 57, 69, 0.0f, 0.0 },
    { "PhaseBrassBendHeldAt48", 57, 40, 100.0f, 48.0 },
    { "PhaseBrassBendNotANumberIsNone", 57, 60, notANumber, 0.0 },
    { "TinePlushLow", 59, 33, 0.0f, 0.0 },
    { "TinePlushBentDownHeldAt48", 59, 100, -60.0f, -48.0 },
    { "TinePlushSemitoneUp", 59, 72, 1.0f, 1.0 },
    { "DrawbarManorA4", 60, 69, 0.0f, 0.0 },
    { "DrawbarManorBentUpMovesTheWheels", 60, 50, 2.0f, 2.0 },
    { "FloorDropLow", 62, 33, 0.0f, 0.0 },
    { "FloorDropBentUp", 62, 45, 2.0f, 2.0 },
};

INSTANTIATE_TEST_SUITE_P (Voices, HeldNotePitch, testing::ValuesIn (pitchCases), pitchCaseName);

//==================================================================================================
// The amplitude envelope, measured on a pure sine: product 57 with every modulation index at 0
// plays operator 1 alone. At 44000 Hz, A4 has a period of exactly 100 samples, so each period's
// amplitude reads the envelope at its middle.

TEST (InstrumentEnvelope, AttackDecayAndReleaseFollowTheirLaws)
{
    constexpr double envelopeRate = 44000.0;
    constexpr double attack = 0.2, decay = 0.5, sustain = 0.5, release = 0.3, noteOff = 1.5;
    const Parameters p = settings (57, { { "attack", float (attack) }, { "decay", float (decay) },
                                         { "sustain", float (sustain) }, { "release", float (release) },
                                         { "index2", 0.0f }, { "index3", 0.0f }, { "index4", 0.0f },
                                         { "feedback", 0.0f } });
    InstrumentEngine engine (57);
    engine.prepare (envelopeRate);
    const int offFrame = frames (noteOff, envelopeRate);
    const Stereo out = play (engine, p, frames (2.5, envelopeRate),
                             { { 0, 69, 1.0f }, { offFrame, 69, 0.0f } });

    const auto amplitude = [&] (double t)
    {
        const auto begin = static_cast<std::size_t> (std::lround (t * envelopeRate)) - 50;
        return amplitudeAt (out.left, begin, 100, 440.0, envelopeRate);
    };
    // The level the sustain plateau stands for: everything after the envelope is a fixed gain.
    const double unit = amplitude (1.2) / sustain;
    const auto level = [&] (double t) { return amplitude (t) / unit; };

    for (const double t : { 0.05, 0.1, 0.15 })
        EXPECT_NEAR (level (t), t / attack, 0.005)
            << "attack at " << t << " s: linear to 1 in " << attack << " s";
    EXPECT_NEAR (level (attack), 1.0, 0.005) << "the peak";

    // Decay: the distance to the sustain level falls as exp(-6 t / decay).
    for (const double after : { decay / 6.0, decay / 2.0, decay })
    {
        const double expected = sustain + (1.0 - sustain) * std::exp (-6.0 * after / decay);
        EXPECT_NEAR (level (attack + after), expected, 0.003) << "decay, " << after << " s in";
    }

    // Release: exp(-9 t / release) from the sustain level.
    for (const double after : { release / 9.0, release / 3.0, release * 2.0 / 3.0 })
        EXPECT_NEAR (20.0 * std::log10 (level (noteOff + after) / sustain),
                     -9.0 * after / release * 20.0 / std::log (10.0), 0.1)
            << "release, " << after << " s in";

    // The voice ends once the level is below 1e-5: from 0.5 that is after 0.36 s.
    const auto silentFrom = static_cast<std::size_t> (frames (noteOff + 0.37, envelopeRate));
    for (std::size_t i = silentFrom; i < out.frames(); ++i)
        ASSERT_EQ (out.left[i], 0.0f) << "frame " << i;
    EXPECT_NE (out.left[silentFrom - 1000], 0.0f) << "still sounding just before its end";
}

// The decay arrives at the sustain level and stays there: in single precision the step of a
// long decay stops moving the level before it is within 1e-5 of the target, which must not
// leave the voice hanging just above it.
TEST (InstrumentEnvelope, ALongDecaySettlesOnTheSustainLevel)
{
    for (const float decay : { 0.35f, 4.0f })
    {
        InstrumentEngine engine (57);
        engine.prepare (rate);
        const Parameters p = settings (57, { { "decay", decay } });
        play (engine, p, frames (6.0 * decay), { { 0, 60, 1.0f } });
        EXPECT_EQ (engine.voice (0).stage, 3) << "decay " << decay;
        EXPECT_EQ (engine.voice (0).level, 0.7f) << "decay " << decay;
    }
}

//==================================================================================================
// Voice algorithms: what the text promises for particular settings, measured from the output.

// Relative level of the components at the given frequencies, against the signal's whole power:
// 1 when they are all there is.
double shareOf (const std::vector<float>& x, std::size_t begin, std::size_t count,
                const std::vector<double>& hz)
{
    double power = 0.0;
    for (std::size_t n = 0; n < count; ++n)
        power += static_cast<double> (x[begin + n]) * x[begin + n];
    double components = 0.0;
    for (const double f : hz)
    {
        const double a = amplitudeAt (x, begin, count, f, 44000.0);
        components += 0.5 * a * a;
    }
    return components / (power / static_cast<double> (count));
}

TEST (PhaseBrass, WithoutModulationTheCarriersAreSines)
{
    // A4 at 44000 Hz: every ratio below is a whole number of cycles in 0.5 s.
    for (const float algorithm : { 0.0f, 1.0f })
    {
        const Parameters p = settings (57, { { "index2", 0.0f }, { "index3", 0.0f },
                                             { "index4", 0.0f }, { "feedback", 0.0f },
                                             { "ratio1", 2.0f }, { "ratio3", 3.0f },
                                             { "algorithm", algorithm } });
        InstrumentEngine engine (57);
        engine.prepare (44000.0);
        const Stereo out = play (engine, p, 44000, { { 0, 69, 1.0f } });
        const std::size_t begin = 22000, count = 22000;

        if (algorithm == 0.0f)
        {
            EXPECT_NEAR (shareOf (out.left, begin, count, { 880.0 }), 1.0, 1.0e-4)
                << "chain: operator 1 alone";
        }
        else
        {
            // The parallel pairs average operators 1 and 3, each an unmodulated sine.
            EXPECT_NEAR (shareOf (out.left, begin, count, { 880.0, 1320.0 }), 1.0, 1.0e-4) << "pairs";
            const double a1 = amplitudeAt (out.left, begin, count, 880.0, 44000.0);
            const double a3 = amplitudeAt (out.left, begin, count, 1320.0, 44000.0);
            EXPECT_NEAR (a3 / a1, 1.0, 0.02)
                << "the two carriers are equally loud (after the output lowpass)";
        }
    }
}

TEST (PhaseBrass, ModulationShapesTheSpectrumAndFadesWithItsEnvelope)
{
    // The chain with its default indices is rich at the start; with modsustain 0 and a short
    // modulator decay only operator 1's sine is left.
    const Parameters p = settings (57, { { "moddecay", 0.02f }, { "modsustain", 0.0f } });
    InstrumentEngine engine (57);
    engine.prepare (44000.0);
    const Stereo out = play (engine, p, 44000, { { 0, 69, 1.0f } });
    EXPECT_LT (shareOf (out.left, 0, 1100, { 440.0 }), 0.9) << "modulated at the start";
    EXPECT_NEAR (shareOf (out.left, 22000, 22000, { 440.0 }), 1.0, 1.0e-4)
        << "a sine once the modulation faded";
}

TEST (TinePlush, TineZeroLeavesTheUnmodulatedFundamental)
{
    // A steady note (long decay, full sustain, no tremolo); the pickup's tanh adds odd
    // harmonics of whatever it is given, so those count as the fundamental's own.
    const Settings steady { { "tremdepth", 0.0f }, { "decay", 12.0f }, { "sustain", 1.0f },
                            { "drive", 0.0f } };
    double shares[2] {};
    for (int k = 0; k < 2; ++k)
    {
        Settings s = steady;
        if (k == 0)
            s.push_back ({ "tine", 0.0f });
        InstrumentEngine engine (59);
        engine.prepare (44000.0);
        const Stereo out = play (engine, settings (59, s), 8800, { { 0, 69, 1.0f } });
        shares[k] = shareOf (out.left, 4400, 4400, { 440.0, 1320.0, 2200.0 });
    }
    EXPECT_GT (shares[0], 0.9999) << "tine 0";
    EXPECT_LT (shares[1], 0.95) << "tine at its default: partials and the strike's modulation";
}

TEST (TinePlush, FullTremoloSwingsBetweenFullAndSilence)
{
    const Parameters p = settings (59, { { "tremdepth", 1.0f }, { "tremrate", 4.0f },
                                         { "sustain", 1.0f },
                                         { "decay", 12.0f }, { "tine", 0.0f } });
    InstrumentEngine engine (59);
    engine.prepare (44000.0);
    const Stereo out = play (engine, p, 22000, { { 0, 69, 1.0f } });

    // The gain is 1 - (0.5 sin + 0.5): full at phase 0.75 of the LFO (t = 0.1875 s at 4 Hz),
    // zero at phase 0.25 (t = 0.0625 s).
    const double full = amplitudeAt (out.left, 8250 - 50, 100, 440.0, 44000.0);
    const double low = amplitudeAt (out.left, 2750 - 50, 100, 440.0, 44000.0);
    EXPECT_LT (low / full, 0.01);
}

TEST (ClassicThrone, SpreadPlacesNotesOnSevenPositions)
{
    // Equal-power pan of ((note mod 7) / 3 - 1) x 0.7 x spread.
    struct Case
    {
        int note;
        float spread;
        double pan;
    };
    for (const Case& c : { Case { 63, 1.0f, -0.7 }, Case { 69, 1.0f, 0.7 }, Case { 66, 1.0f, 0.0 },
                           Case { 64, 0.5f, -0.35 * 2.0 / 3.0 }, Case { 69, 0.0f, 0.0 } })
    {
        InstrumentEngine engine (55);
        engine.prepare (rate);
        const Parameters p = settings (55, { { "spread", c.spread } });
        const Stereo out = play (engine, p, 9600, { { 0, c.note, 1.0f } });
        double left = 0.0, right = 0.0;
        for (std::size_t i = 0; i < out.frames(); ++i)
        {
            left += static_cast<double> (out.left[i]) * out.left[i];
            right += static_cast<double> (out.right[i]) * out.right[i];
        }
        EXPECT_NEAR (std::sqrt (right / left), std::sqrt ((1.0 + c.pan) / (1.0 - c.pan)), 1.0e-4)
            << "note " << c.note << " spread " << c.spread;
    }
}

TEST (SoloLine, SubOscillatorAddsTheOctaveBelow)
{
    // A3 at 44000 Hz: 220 Hz and its sub at 110 Hz, 400 samples per sub period.
    double subLevel[2] {};
    for (int k = 0; k < 2; ++k)
    {
        InstrumentEngine engine (56);
        engine.prepare (44000.0);
        const Parameters p = settings (56, { { "sub", k == 0 ? 0.0f : 1.0f }, { "drive", 0.0f },
                                             { "cutoff", 18000.0f }, { "filterenv", 0.0f },
                                             { "shape", 0.0f }, { "sustain", 1.0f } });
        const Stereo out = play (engine, p, 22000, { { 0, 57, 1.0f } });
        subLevel[k] = amplitudeAt (out.left, 8800, 8800, 110.0, 44000.0)
                      / amplitudeAt (out.left, 8800, 8800, 220.0, 44000.0);
    }
    EXPECT_LT (subLevel[0], 1.0e-4) << "sub 0: oscillator 1 alone";
    // Mixed equally, the square's fundamental (4/pi) is twice the sawtooth's (2/pi); the tanh of
    // the drive stage, even at drive 0, squeezes the louder one a little.
    EXPECT_NEAR (subLevel[1], 2.0, 0.4) << "sub 1: the square as loud as the sawtooth";
}

//==================================================================================================
// Pitch read from the output's upward zero crossings: one point per period, in semitones above
// referenceHz. A pitch that moves fast changes within a period, so a period is compared with the
// average frequency of the law over its span (periodLaw).

struct PitchPoint
{
    double begin, end;   // seconds
    double semitones;
};

// The semitones above the reference of the mean over the period of the frequency
// 2^(law (t) / 12) x the reference, for a law in semitones.
template <typename Law>
double periodLaw (const PitchPoint& point, Law&& law)
{
    constexpr int steps = 64;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
        sum += std::exp2 (law (point.begin + (i + 0.5) * (point.end - point.begin) / steps) / 12.0);
    return 12.0 * std::log2 (sum / steps);
}

std::vector<PitchPoint> zeroCrossingPitch (const std::vector<float>& x, double referenceHz,
                                           double sampleRate = rate)
{
    std::vector<PitchPoint> points;
    double last = -1.0;
    for (std::size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The crossing between the two samples, by linear interpolation.
            const double at = double (i - 1) + x[i - 1] / double (x[i - 1] - x[i]);
            if (last >= 0.0)
                points.push_back ({ last / sampleRate, at / sampleRate,
                                    12.0 * std::log2 (sampleRate / (at - last) / referenceHz) });
            last = at;
        }
    }
    return points;
}

//==================================================================================================
// The pitch-drop bass: the pitch starts `drop` semitones above the note and falls back with the
// time constant `dropdecay`; a legato key glides without restarting the drop.

struct DropCase
{
    float drop, dropDecay;
};

std::ostream& operator<< (std::ostream& os, const DropCase& c)
{
    return os << "drop " << c.drop << " st, dropdecay " << c.dropDecay << " s";
}

class FloorDropPitch : public testing::TestWithParam<DropCase>
{
};

TEST_P (FloorDropPitch, FallsByTheDropWithItsTimeConstant)
{
    const DropCase c = GetParam();
    InstrumentEngine engine (62);
    engine.prepare (rate);
    const Parameters p = settings (62, { { "drop", c.drop }, { "dropdecay", c.dropDecay },
                                         { "click", 0.0f }, { "drive", 0.0f }, { "sustain", 1.0f } });
    const Stereo out = play (engine, p, frames (0.6), { { 0, 45, 1.0f } });

    int checked = 0;
    double worst = 0.0;
    for (const auto& point : zeroCrossingPitch (out.left, midiHz (45)))
    {
        const double expected = periodLaw (point, [&c] (double t)
                                           { return c.drop * std::exp (-t / c.dropDecay); });
        worst = std::max (worst, std::abs (point.semitones - expected));
        ++checked;
    }
    EXPECT_GT (checked, 60);
    EXPECT_LT (worst, 0.1) << "semitones from drop x exp(-t / dropdecay)";
}

INSTANTIATE_TEST_SUITE_P (Drops, FloorDropPitch,
                          testing::Values (DropCase { 0.0f, 0.045f }, DropCase { 12.0f, 0.1f },
                                           DropCase { 24.0f, 0.03f }, DropCase { 36.0f, 0.005f }));

TEST (FloorDrop, LegatoGlidesWithoutRestartingTheDrop)
{
    InstrumentEngine engine (62);
    engine.prepare (rate);
    const double glide = 0.1;
    const Parameters p = settings (62, { { "drop", 12.0f }, { "dropdecay", 0.02f }, { "click", 0.0f },
                                         { "drive", 0.0f }, { "glide", float (glide) },
                                         { "sustain", 1.0f } });
    const double change = 0.4;
    const Stereo out = play (engine, p, frames (1.0),
                             { { 0, 45, 1.0f }, { frames (change), 52, 1.0f } });
    EXPECT_EQ (engine.voice (0).note, 52);
    EXPECT_GT (engine.voice (0).time, 0.99) << "the voice ran on from the first key";

    // From A2 to E3, 7 semitones, closing in with the glide time constant; a restarted drop
    // would throw the pitch up to 12 semitones above E3 instead.
    double worst = 0.0;
    for (const auto& point : zeroCrossingPitch (out.left, midiHz (45)))
    {
        if (point.begin < change)
            continue;
        const double expected = periodLaw (point, [&] (double t)
                                           { return 7.0 - 7.0 * std::exp (-(t - change) / glide); });
        worst = std::max (worst, std::abs (point.semitones - expected));
    }
    EXPECT_LT (worst, 0.15);
}

//==================================================================================================
// The wavetable voice, measured from the spectrum of a held note.

// A low note (110 Hz) plays one level: its first eight harmonics, relative to the fundamental,
// must be those of the spectra and families that `table` and `position` select, blended
// linearly.
struct BlendCase
{
    const char* name;
    float table, position, warp;
    // (family, spectrum, weight) of the tables that must sound.
    std::vector<std::tuple<int, int, double>> tables;
};

std::ostream& operator<< (std::ostream& os, const BlendCase& c) { return os << c.name; }

class WavetableBlend : public testing::TestWithParam<BlendCase>
{
};

// Harmonic k of spectrum j of a family, over the sum of all 128 (the tables' normalisation).
double tableHarmonic (int family, int j, int k)
{
    const auto amplitude = [family, j] (double h)
    {
        if (family == 0)
            return std::pow (h, -(1.2 + 0.45 * j)) * (1.0 + 0.35 * std::cos ((0.6 + 0.3 * j) * h));
        if (family == 1)
            return (0.6 + 0.4 * std::cos (0.7 * h + j)) * (int (h) % 2 == 1 ? 1.0 : 0.12)
                   * std::exp (-h / (8.0 + 14.0 * j)) / std::sqrt (h);
        const double bump = (h - 5.0 * j - 3.0) / 3.0;
        return (std::exp (-bump * bump) + 0.2) * std::pow (h, -1.1);
    };
    double total = 0.0;
    for (int h = 1; h <= 128; ++h)
        total += std::abs (amplitude (h));
    return amplitude (k) / total;
}

TEST_P (WavetableBlend, HarmonicsAreThoseOfTheSelectedTables)
{
    const BlendCase& c = GetParam();
    InstrumentEngine engine (58);
    engine.prepare (rate);
    const Parameters p = settings (58, { { "table", c.table }, { "position", c.position },
                                         { "warp", c.warp }, { "scandepth", 0.0f },
                                         { "cutoff", 18000.0f }, { "resonance", 0.0f },
                                         { "sustain", 1.0f } });
    const Stereo out = play (engine, p, frames (0.4), { { 0, 45, 1.0f } });

    // 4800 samples are eleven whole periods of 110 Hz.
    const auto begin = static_cast<std::size_t> (frames (0.3));
    const auto harmonic = [&] (int k) { return amplitudeAt (out.left, begin, 4800, 110.0 * k, rate); };
    const auto expected = [&c] (int k)
    {
        double sum = 0.0;
        for (const auto& [family, spectrum, weight] : c.tables)
            sum += weight * tableHarmonic (family, spectrum, k);
        return sum;
    };

    const double fundamental = harmonic (1);
    ASSERT_GT (fundamental, 1.0e-3);
    for (int k = 2; k <= 8; ++k)
    {
        const double ratio = expected (k) / expected (1);
        EXPECT_NEAR (harmonic (k) / fundamental, ratio, 0.01 * ratio + 1.0e-4) << "harmonic " << k;
    }
}

const BlendCase blendCases[] = {
    { "FamilyZeroSpectrumZero", 0.0f, 0.0f, 0.0f, { { 0, 0, 1.0 } } },
    { "PositionZeroWhateverTheWarp", 0.0f, 0.0f, 1.0f, { { 0, 0, 1.0 } } },
    { "PositionOnePlaysSpectrumTwo", 0.0f, 1.0f, 0.3f, { { 0, 2, 1.0 } } },
    { "FamiliesOneAndTwoEqually", 1.5f, 0.0f, 0.5f, { { 1, 0, 0.5 }, { 2, 0, 0.5 } } },
    { "FamilyTwoAlone", 2.0f, 0.5f, 0.5f, { { 2, 1, 1.0 } } },
    // warp 0.5: the position itself; 0.75 lies halfway between spectra 1 and 2.
    { "SpectraOneAndTwoEqually", 1.0f, 0.75f, 0.5f, { { 1, 1, 0.5 }, { 1, 2, 0.5 } } },
    // warp 1 squares the position: 0.5 becomes 0.25, halfway between spectra 0 and 1.
    { "WarpSquaresThePosition", 0.25f, 0.5f, 1.0f,
      { { 0, 0, 0.375 }, { 0, 1, 0.375 }, { 1, 0, 0.125 }, { 1, 1, 0.125 } } },
};

INSTANTIATE_TEST_SUITE_P (Tables, WavetableBlend, testing::ValuesIn (blendCases),
                          [] (const testing::TestParamInfo<BlendCase>& blend)
                          { return std::string (blend.param.name); });

// No partial above 0.45 x rate: a component folded back from above the limit would show in the
// spectrum away from the note's harmonics. Family 0, spectrum 0 has every harmonic, falling as
// k^-1.2: one level too low would put folded partials 25 to 50 dB below the fundamental.
TEST (SpectralVista, NoPartialAboveTheMipLimit)
{
    for (const double sampleRate : { 44100.0, 48000.0 })
    {
        for (const int note : { 60, 79, 91, 98, 105, 112, 120 })
        {
            InstrumentEngine engine (58);
            engine.prepare (sampleRate);
            const Parameters p = settings (58, { { "table", 0.0f }, { "position", 0.0f },
                                                 { "scandepth", 0.0f }, { "cutoff", 18000.0f },
                                                 { "resonance", 0.0f }, { "sustain", 1.0f } });
            const int count = 16384;
            const Stereo out = play (engine, p, 4800 + count, { { 0, note, 1.0f } });

            const double f = midiHz (note);
            const double bin = sampleRate / count;
            const double fundamental = windowedMagnitude (out.left, 4800, count, f, sampleRate);
            int probed = 0;
            double worst = 0.0;
            for (int k = 2; k <= 128; ++k)
            {
                if (k * f <= 0.45 * sampleRate)
                    continue;
                // Where harmonic k would fold to, if it were played.
                double folded = std::fmod (k * f, sampleRate);
                folded = folded > 0.5 * sampleRate ? sampleRate - folded : folded;
                const double nearest = std::max (1.0, std::round (folded / f)) * f;
                if (std::abs (folded - nearest) < 40.0 * bin || folded < 40.0 * bin)
                    continue;
                ++probed;
                worst = std::max (worst, windowedMagnitude (out.left, 4800, count, folded, sampleRate)
                                             / fundamental);
            }
            EXPECT_GT (probed, 0) << note << " at " << sampleRate;
            EXPECT_LT (20.0 * std::log10 (worst + 1.0e-30), -70.0)
                << "note " << note << " at " << sampleRate;
        }
    }
}

// Below the first level's limit the voice plays level 1 (64 harmonics), never level 0.
TEST (SpectralVista, ALowNotePlaysSixtyFourHarmonics)
{
    InstrumentEngine engine (58);
    engine.prepare (rate);
    const Parameters p = settings (58, { { "table", 0.0f }, { "position", 0.0f }, { "scandepth", 0.0f },
                                         { "cutoff", 18000.0f }, { "resonance", 0.0f },
                                         { "sustain", 1.0f } });
    // Note 31 is 49 Hz: 4800 samples hold 4.9 periods; 48000 hold 49.
    const Stereo out = play (engine, p, 96000, { { 0, 31, 1.0f } });
    const double f = midiHz (31);
    const auto at = [&] (int k) { return amplitudeAt (out.left, 24000, 48000, k * f, rate); };
    for (const int k : { 60, 63, 64 })
        EXPECT_GT (at (k), 100.0 * at (k + 6)) << "harmonic " << k << " against " << k + 6;
}

//==================================================================================================
// The tonewheel organ.

// Amplitude of a steady component at hz, from the Hann-windowed spectrum of count samples.
double windowedAmplitude (const std::vector<float>& x, std::size_t begin, std::size_t count,
                          double hz, double sampleRate = rate)
{
    return 4.0 * windowedMagnitude (x, begin, count, hz, sampleRate) / static_cast<double> (count);
}

struct RegistrationCase
{
    const char* name;
    std::array<float, 9> drawbars;   // 16, 5 1/3, 8, 4, 2 2/3, 2, 1 3/5, 1 1/3, 1 ft
    int key;
    double sampleRate;
};

std::ostream& operator<< (std::ostream& os, const RegistrationCase& c) { return os << c.name; }

class DrawbarRegistration : public testing::TestWithParam<RegistrationCase>
{
};

// Each footage's wheel sounds at 0.23 x its drawbar's gain (3 dB a step, unity at 8, fading
// linearly below 1), then the output stage: 0.35, the output level and the centre pan. Wheels at
// 0.45 x rate and above are silent.
TEST_P (DrawbarRegistration, EachFootageSoundsAtItsDrawbarLevel)
{
    const RegistrationCase& c = GetParam();
    static const char* const ids[] = { "draw16", "draw513", "draw8", "draw4", "draw223",
                                       "draw2", "draw135", "draw113", "draw1" };
    static const int intervals[] = { -12, 7, 0, 12, 19, 24, 28, 31, 36 };
    Settings values { { "percussion", 0.0f }, { "leakage", 0.0f }, { "depth", 0.0f },
                      { "output", 0.0f } };
    for (std::size_t k = 0; k < 9; ++k)
        values.push_back ({ ids[k], c.drawbars[k] });

    InstrumentEngine organ (60);
    organ.prepare (c.sampleRate);
    const auto count = static_cast<std::size_t> (c.sampleRate);
    const Stereo out = play (organ, settings (60, values), static_cast<int> (count) + 4800,
                             { { 0, c.key, 1.0f } });

    const double outputStage = 0.23 * 0.35 * std::sqrt (0.5);
    for (std::size_t k = 0; k < 9; ++k)
    {
        const double d = c.drawbars[k];
        const double hz = midiHz (c.key + intervals[k]);
        double gain = d <= 0.0 ? 0.0 : std::pow (10.0, 0.15 * (d - 8.0)) * (d < 1.0 ? d : 1.0);
        if (hz >= 0.45 * c.sampleRate)
            gain = 0.0;
        EXPECT_NEAR (windowedAmplitude (out.left, 4800, count, hz, c.sampleRate), outputStage * gain,
                     0.01 * outputStage * gain + 1.0e-6)
            << ids[k] << " at " << d;
    }
}

const RegistrationCase registrations[] = {
    { "EightFootAlone", { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 57, 48000.0 },
    { "ClassicBallad", { 8, 8, 8, 0, 0, 0, 0, 0, 0 }, 48, 48000.0 },
    { "FullOrgan", { 8, 8, 8, 8, 8, 8, 8, 8, 8 }, 60, 48000.0 },
    { "GradedSteps", { 1, 2, 3, 4, 5, 6, 7, 8, 0.5f }, 45, 48000.0 },
    { "HalfAndOne", { 0.5f, 0, 1, 0, 0.25f, 0, 0, 0, 0 }, 52, 44100.0 },
    // At 44.1 kHz the 1 ft wheel of key 100 (21.1 kHz) is silent; at 48 kHz it sounds.
    { "OneFootAboveTheLimit", { 0, 0, 0, 0, 0, 0, 0, 0, 8 }, 100, 44100.0 },
    { "OneFootBelowTheLimit", { 0, 0, 0, 0, 0, 0, 0, 0, 8 }, 100, 48000.0 },
};

INSTANTIATE_TEST_SUITE_P (Organ, DrawbarRegistration, testing::ValuesIn (registrations),
                          [] (const testing::TestParamInfo<RegistrationCase>& registration)
                          { return std::string (registration.param.name); });

// Keys that share a wheel share its phase: key 48's 4 ft and key 60's 8 ft are one wheel, so
// the second key, struck half a period of that wheel later, doubles it instead of cancelling it.
TEST (DrawbarManor, NotesOnOneWheelStayInPhase)
{
    InstrumentEngine organ (60);
    organ.prepare (rate);
    const Parameters p = settings (60, { { "draw16", 0.0f }, { "draw513", 0.0f }, { "draw8", 8.0f },
                                         { "draw4", 8.0f }, { "draw223", 0.0f }, { "draw2", 0.0f },
                                         { "percussion", 0.0f }, { "leakage", 0.0f },
                                         { "depth", 0.0f }, { "output", 0.0f } });
    const int halfPeriod = static_cast<int> (std::lround (0.5 * rate / midiHz (60)));
    const Stereo out = play (organ, p, 57600, { { 0, 48, 1.0f }, { halfPeriod, 60, 1.0f } });
    const double single = 0.23 * 0.35 * std::sqrt (0.5);
    EXPECT_NEAR (windowedAmplitude (out.left, 9600, 48000, midiHz (60)), 2.0 * single, 0.01 * single);
    EXPECT_NEAR (windowedAmplitude (out.left, 9600, 48000, midiHz (48)), single, 0.01 * single);
}

// The wheels' carried sines stay within the float rounding of the sine of the phase the wheel
// would have by adding its increment frame by frame, through pitch bends and the wheels that
// fall silent above 0.45 x rate.
TEST (DrawbarManor, WheelsFollowTheDirectSineWithinFloatRounding)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        InstrumentEngine organ (60);
        organ.prepare (sampleRate);
        const Parameters p = catalogDefaults (60);
        std::array<double, InstrumentEngine::wheelCount> phase {};
        const std::pair<int, float> bends[] = { { 0, 0.0f }, { 20000, 2.0f }, { 30001, -48.0f },
                                                { 45000, 48.0f }, { 60000, 0.37f } };
        double worst = 0.0;
        int silent = 0;
        std::size_t next = 0;
        float left = 0.0f, right = 0.0f;
        for (int frame = 0; frame < 3 * 4096 + 70000; ++frame)
        {
            if (next < std::size(bends) && bends[next].first == frame)
                organ.setPitchBend (bends[next++].second);
            organ.process (left, right, p.data());

            const double ratio = std::exp2 (organ.pitchBend() / 12.0);
            for (int i = 0; i < InstrumentEngine::wheelCount; ++i)
            {
                const auto w = static_cast<std::size_t> (i);
                const double hz = 440.0 * std::pow (2.0, (i - 12.0 - 69.0) / 12.0) * ratio;
                const double direct = hz >= 0.45 * sampleRate ? 0.0 : std::sin (2.0 * pi * phase[w]);
                silent += hz >= 0.45 * sampleRate ? 1 : 0;
                worst = std::max (worst, std::abs (organ.wheelValue (i) - direct));
                phase[w] += hz / sampleRate;
                phase[w] -= std::floor (phase[w]);
            }
        }
        // 2^-24: the float step of the top binade, twice the rounding of the direct sine.
        EXPECT_LT (worst, 5.97e-8) << "at " << sampleRate;
        EXPECT_GT (silent, 0);
    }
}

// The percussion sounds the second harmonic's wheel below 2.5 and the third's from 2.5, and
// decays with its own time constant from the voice's start.
TEST (DrawbarManor, PercussionStrikesTheChosenHarmonicAndDecays)
{
    for (const float harmonic : { 2.4f, 2.5f })
    {
        InstrumentEngine organ (60);
        organ.prepare (rate);
        Settings values { { "percussion", 1.0f }, { "percharm", harmonic }, { "percdecay", 0.1f },
                          { "leakage", 0.0f }, { "depth", 0.0f } };
        for (const char* id : { "draw16", "draw513", "draw8", "draw4", "draw223", "draw2" })
            values.push_back ({ id, 0.0f });
        const Stereo out = play (organ, settings (60, values), frames (0.5), { { 0, 57, 1.0f } });

        const double chosen = midiHz (57 + (harmonic < 2.5f ? 12 : 19));
        const double other = midiHz (57 + (harmonic < 2.5f ? 19 : 12));
        const auto first = static_cast<std::size_t> (frames (0.1));
        const auto window = static_cast<std::size_t> (frames (0.1));
        const double early = windowedAmplitude (out.left, first, window, chosen);
        const double late = windowedAmplitude (out.left, first + window, window, chosen);
        EXPECT_GT (early, 1000.0 * windowedAmplitude (out.left, first, window, other)) << harmonic;
        EXPECT_NEAR (late / early, std::exp (-1.0), 0.03) << harmonic;
    }
}

//==================================================================================================
// The drum kit: every sound starts on its General MIDI key and ends by itself after
// max(15 x (tail + 0.5) x decay, 0.1 s).

struct DrumCase
{
    const char* name;
    int key;
    int drumType;
    float decay, tail;
    double lifeSeconds;
};

std::ostream& operator<< (std::ostream& os, const DrumCase& c) { return os << c.name; }

class DrumSound : public testing::TestWithParam<DrumCase>
{
};

TEST_P (DrumSound, StartsOnItsKeyAndEndsByItselfOnTime)
{
    const DrumCase& c = GetParam();
    InstrumentEngine kit (61);
    kit.prepare (rate);
    const Parameters p = settings (61, { { "decay", c.decay }, { "tail", c.tail } });

    const int life = frames (c.lifeSeconds);
    const Stereo start = play (kit, p, life - 1, { { 0, c.key, 1.0f }, { 10, c.key, 0.0f } });
    EXPECT_EQ (kit.voice (0).drumType, c.drumType);
    EXPECT_EQ (kit.voice (0).note, c.key) << "still sounding, note-off ignored";
    EXPECT_GT (*std::max_element (start.left.begin(), start.left.begin() + frames (0.05)), 1.0e-3f);

    play (kit, p, 3);
    EXPECT_EQ (kit.voice (0).note, -1) << "ended within a frame of its length";
    const Stereo after = play (kit, p, 1);
    EXPECT_EQ (after.left[0], 0.0f);
    EXPECT_EQ (after.right[0], 0.0f);
}

const DrumCase drumCases[] = {
    { "KickNineSeconds", 36, 0, 0.6f, 0.5f, 9.0 },
    { "SnareAtTheMinimum", 38, 1, 0.01f, 0.05f, 0.1 },
    { "SideStick", 37, 1, 0.2f, 0.5f, 3.0 },
    { "ClosedHiHat", 42, 2, 0.1f, 0.3f, 1.2 },
    { "PedalHiHat", 44, 2, 0.05f, 0.05f, 0.4125 },
    { "OpenHiHat", 46, 3, 0.2f, 1.5f, 6.0 },
    { "Clap", 39, 4, 0.1f, 0.5f, 1.5 },
    { "LowTom", 41, 5, 0.3f, 0.5f, 4.5 },
    { "HighTom", 50, 5, 0.01f, 0.5f, 0.15 },
    { "Crash", 49, 6, 0.4f, 2.0f, 15.0 },
    { "Ride", 59, 6, 0.01f, 0.1f, 0.1 },
    { "Cowbell", 56, 7, 0.2f, 0.5f, 3.0 },
};

std::string drumCaseName (const testing::TestParamInfo<DrumCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P (Kit, DrumSound, testing::ValuesIn (drumCases), drumCaseName);

// The kick's pitch falls from 173 Hz toward 48 Hz with a 25 ms time constant; a tom sounds
// three semitones above its key after a short drop; both follow the kit's pitch.
TEST (KitCurrent, KickAndTomPitchesFollowTheirLaws)
{
    for (const float kitPitch : { 0.0f, 5.0f })
    {
        const double ratio = std::exp2 (kitPitch / 12.0);
        InstrumentEngine kit (61);
        kit.prepare (rate);
        const Parameters p = settings (61, { { "pitch", kitPitch }, { "tone", 0.0f },
                                             { "body", 1.0f } });
        const Stereo kick = play (kit, p, frames (0.3), { { 0, 36, 1.0f } });

        double worst = 0.0;
        for (const auto& point : zeroCrossingPitch (kick.left, 1.0))
        {
            const double expected = periodLaw (point, [ratio] (double t)
                { return 12.0 * std::log2 (ratio * (48.0 + 125.0 * std::exp (-t / 0.025))); });
            worst = std::max (worst, 100.0 * std::abs (point.semitones - expected));
        }
        EXPECT_LT (worst, 25.0) << "cents, kit pitch " << kitPitch;

        const Stereo tom = play (kit, p, frames (0.5), { { 0, 45, 1.0f } });
        const double expected = midiHz (48) * ratio;
        const double hz = strongestFrequency (tom.left, frames (0.15), frames (0.3), rate, expected);
        EXPECT_NEAR (centsBetween (hz, expected), 0.0, 3.0) << "tom on key 45, kit pitch " << kitPitch;
    }
}

// A level of 0 silences its sound but the voice runs to its end; the tone control moves the
// noise lowpass from 900 Hz to 10900 Hz, which the clap's highpassed noise shows as less energy.
TEST (KitCurrent, LevelsAndToneShapeTheSound)
{
    InstrumentEngine kit (61);
    kit.prepare (rate);
    const Stereo silent = play (kit, settings (61, { { "snare", 0.0f } }), frames (0.2),
                                { { 0, 38, 1.0f } });
    EXPECT_EQ (*std::max_element (silent.left.begin(), silent.left.end()), 0.0f);
    EXPECT_EQ (kit.voice (0).note, 38);

    const auto energy = [] (float tone)
    {
        InstrumentEngine clap (61);
        clap.prepare (rate);
        const Stereo out = play (clap, settings (61, { { "tone", tone } }), frames (0.1),
                                 { { 0, 39, 1.0f } });
        double sum = 0.0;
        for (const float x : out.left)
            sum += double (x) * x;
        return sum;
    };
    EXPECT_GT (energy (0.0f), 3.0 * energy (1.0f));
}

//==================================================================================================
// Note logic of the frame that only the engine sees directly.

TEST (InstrumentNotes, VelocityZeroReleasesAndOutOfRangeNotesAreIgnored)
{
    InstrumentEngine engine (57);
    engine.prepare (rate);
    engine.noteOn (60, 0.7f);
    engine.noteOn (60, 0.0f);
    EXPECT_EQ (engine.voice (0).note, 60);
    EXPECT_FALSE (engine.voice (0).gate);
    EXPECT_EQ (engine.voice (0).stage, 4);

    engine.noteOn (128, 1.0f);
    engine.noteOn (-1, 1.0f);
    engine.noteOn (61, notANumber);
    engine.noteOff (500);
    for (int i = 1; i < InstrumentEngine::voiceCount; ++i)
        EXPECT_EQ (engine.voice (i).note, -1) << "voice " << i;

    engine.noteOn (62, 7.0f);
    EXPECT_EQ (engine.voice (1).velocity, 1.0f) << "velocities above 1 count as 1";
}

TEST (InstrumentNotes, DrumKeysMapAndTheClosedHiHatChokesTheOpenOne)
{
    InstrumentEngine kit (61);
    kit.prepare (rate);
    kit.noteOn (46, 1.0f);   // open hi-hat
    kit.noteOn (36, 1.0f);   // kick
    kit.noteOn (54, 1.0f);   // not played
    kit.noteOn (60, 1.0f);   // outside the kit
    EXPECT_EQ (kit.voice (0).drumType, 3);
    EXPECT_EQ (kit.voice (1).drumType, 0);
    EXPECT_EQ (kit.voice (2).note, -1);

    kit.noteOff (36);
    EXPECT_TRUE (kit.voice (1).gate) << "drum voices ignore note-offs";

    kit.noteOn (42, 1.0f);   // closed hi-hat
    EXPECT_EQ (kit.voice (0).note, 42) << "the choked voice is free and taken first";
    EXPECT_EQ (kit.voice (0).drumType, 2);
    EXPECT_EQ (kit.voice (1).note, 36);
}

TEST (InstrumentBlocks, SineOfTurnsFollowsTheLibrarySine)
{
    float worst = 0.0f;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = static_cast<float> (i) * 7.0e-5f;   // -14 to 14 turns
        const auto exact = static_cast<float> (std::sin (2.0 * pi * static_cast<double> (x)));
        worst = std::max (worst, std::abs (InstrumentEngine::sineOfTurns (x) - exact));
    }
    EXPECT_LT (worst, 3.0e-7f);
}

} // namespace
} // namespace vornsuite
