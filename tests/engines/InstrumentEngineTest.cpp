#include "engines/instrument/InstrumentEngine.h"
#include "tests/support/InstrumentTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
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
    const ProductDescriptor descriptor = makeDescriptor (id);

    for (int k = 0; k < descriptor.paramCount; ++k)
    {
        const ParameterSpec& spec = descriptor.params[k];
        const float span = spec.maximum - spec.minimum;
        const std::pair<float, float> cases[] = {
            { notANumber, spec.defaultValue },      { infinity, spec.defaultValue },
            { -infinity, spec.defaultValue },       { 1.0e30f, spec.maximum },
            { -1.0e30f, spec.minimum },             { spec.maximum + 0.5f * span, spec.maximum },
            { spec.minimum - 0.5f * span, spec.minimum },
        };

        for (const auto& [hostile, replacement] : cases)
        {
            Parameters bad = catalogDefaults (id), good = catalogDefaults (id);
            bad[static_cast<std::size_t> (k)] = hostile;
            good[static_cast<std::size_t> (k)] = replacement;
            InstrumentEngine badEngine (id), goodEngine (id);
            badEngine.prepare (rate);
            goodEngine.prepare (rate);

            const Stereo a = play (badEngine, bad, 4000, phrase());
            const Stereo b = play (goodEngine, good, 4000, phrase());
            ASSERT_EQ (a.left, b.left) << spec.id << " = " << hostile << " against " << replacement;
            ASSERT_EQ (a.right, b.right) << spec.id << " = " << hostile;
            for (std::size_t i = 0; i < a.frames(); ++i)
                ASSERT_TRUE (std::isfinite (a.left[i]) && std::isfinite (a.right[i]))
                    << spec.id << " frame " << i;
        }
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
