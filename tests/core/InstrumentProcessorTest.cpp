// The instruments through the processor: MIDI placed at exact samples of host blocks, the
// sustain pedal and the controllers the processor handles, the on-screen keyboard, and the
// real-time rules of the MIDI path.

#include "core/Processor.h"
#include "engines/instrument/InstrumentEngine.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/InstrumentTesting.h"
#include "tests/support/ProcessorTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using namespace vornsuite::instrumenttest;

constexpr double kRate = 48000.0;

// A raw MIDI event at a sample of a render.
struct Event
{
    int sample;
    std::vector<juce::uint8> bytes;
};

Event message (int sample, int status, int first, int second)
{
    const auto byte = [] (int b) { return static_cast<juce::uint8> (b); };
    return { sample, { byte (status), byte (first), byte (second) } };
}

Event on (int sample, int note, int velocity = 100) { return message (sample, 0x90, note, velocity); }
Event off (int sample, int note) { return message (sample, 0x80, note, 0); }
Event controller (int sample, int number, int value) { return message (sample, 0xb0, number, value); }
Event wheel (int sample, int value) { return message (sample, 0xe0, value & 0x7f, value >> 7); }

Event pedal (int sample, bool down)
{
    return controller (sample, 64, down ? 127 : 0);
}

// The per-block MIDI buffers of a render: each event at its position within its block.
std::vector<juce::MidiBuffer> blockEvents (const std::vector<Event>& events, int frames, int blockSize)
{
    const auto count = static_cast<std::size_t> ((frames + blockSize - 1) / blockSize);
    std::vector<juce::MidiBuffer> blocks (count);
    for (const auto& e : events)
    {
        auto& block = blocks[static_cast<std::size_t> (e.sample / blockSize)];
        block.addEvent (e.bytes.data(), static_cast<int> (e.bytes.size()), e.sample % blockSize);
    }
    return blocks;
}

// Plays the events through a prepared processor, block by block as a host does.
void playBlocks (Processor& p, juce::AudioBuffer<float>& audio, std::vector<juce::MidiBuffer>& blocks,
                 int blockSize)
{
    const int frames = audio.getNumSamples();
    for (int start = 0, b = 0; start < frames; start += blockSize, ++b)
    {
        const int n = std::min (blockSize, frames - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (block, blocks[static_cast<std::size_t> (b)]);
    }
}

juce::AudioBuffer<float> play (Processor& p, const std::vector<Event>& events, int frames,
                               int blockSize = 37)
{
    auto blocks = blockEvents (events, frames, blockSize);
    juce::AudioBuffer<float> out (2, frames);
    playBlocks (p, out, blocks, blockSize);
    return out;
}

const vornsuite::InstrumentEngine& engineOf (Processor& p)
{
    const auto* model = dynamic_cast<vornsuite::Model<vornsuite::InstrumentEngine>*> (p.getEngine());
    if (model == nullptr)
        throw std::runtime_error ("no instrument engine");
    return model->engine;
}

// The notes the engine's voices play, with whether each key is still held, in note order.
using Sounding = std::vector<std::pair<int, bool>>;

Sounding soundingNotes (Processor& p)
{
    Sounding notes;
    for (int i = 0; i < vornsuite::InstrumentEngine::voiceCount; ++i)
        if (const auto& v = engineOf (p).voice (i); v.note >= 0)
            notes.push_back ({ v.note, v.gate });
    std::sort (notes.begin(), notes.end());
    return notes;
}

std::vector<float> leftOf (const juce::AudioBuffer<float>& audio)
{
    return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
}

//==================================================================================================
// Voice management: a note sequence and the notes sounding after it (true: key still held).

struct SequenceCase
{
    const char* name;
    int productId;
    std::vector<Event> events;
    Sounding sounding;
};

std::ostream& operator<< (std::ostream& os, const SequenceCase& c) { return os << c.name; }

class NoteSequence : public testing::TestWithParam<SequenceCase>
{
};

TEST_P (NoteSequence, LeavesTheVoicesTheRulesSay)
{
    const SequenceCase& c = GetParam();
    Processor p (c.productId);
    p.prepareToPlay (kRate, 37);
    const int frames = c.events.back().sample + 200;
    const auto out = play (p, c.events, frames);

    EXPECT_EQ (soundingNotes (p), c.sounding);

    // With nothing left sounding, the output is silence.
    for (int i = frames - 100; i < frames && c.sounding.empty(); ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << "frame " << i;
}

// Sixteen held notes 40 to 55, struck one frame apart (40 is the oldest).
std::vector<Event> sixteenHeld()
{
    std::vector<Event> events;
    for (int n = 0; n < 16; ++n)
        events.push_back (on (n, 40 + n));
    return events;
}

template <typename... More>
std::vector<Event> concat (std::vector<Event> events, More... more)
{
    (events.push_back (more), ...);
    return events;
}

Sounding held (std::initializer_list<int> notes, Sounding more = {})
{
    for (const int n : notes)
        more.push_back ({ n, true });
    std::sort (more.begin(), more.end());
    return more;
}

// Held notes first to last, without those in skip.
Sounding range (int first, int last, std::initializer_list<int> skip = {})
{
    Sounding s;
    for (int n = first; n <= last; ++n)
        if (std::find (skip.begin(), skip.end(), n) == skip.end())
            s.push_back ({ n, true });
    return s;
}

Sounding plus (Sounding s, std::pair<int, bool> note)
{
    s.push_back (note);
    std::sort (s.begin(), s.end());
    return s;
}

const SequenceCase sequences[] = {
    { "SeventeenthNoteStealsTheOldestVoice", 55,
      concat (sixteenHeld(), on (100, 60)),
      plus (range (41, 55), { 60, true }) },
    { "AReleasedVoiceIsStolenBeforeAnOlderHeldOne", 55,
      concat (sixteenHeld(), off (60, 50), on (100, 60)),
      plus (range (40, 55, { 50 }), { 60, true }) },
    { "TheOldestReleasedVoiceIsStolenFirst", 57,
      concat (sixteenHeld(), off (60, 45), off (70, 44), on (100, 60)),
      plus (plus (range (40, 55, { 44, 45 }), { 45, false }), { 60, true }) },
    { "AKeyStruckAgainKeepsItsOneVoice", 57,
      { on (0, 60), on (500, 60) },
      held ({ 60 }) },
    { "NoteOnWithVelocityZeroIsANoteOff", 59,
      { on (0, 60), on (300, 60, 0) },
      { { 60, false } } },
    { "OnAndOffAtTheSameSampleEndTheNoteAtOnce", 57,
      { on (100, 60), off (100, 60) },
      {} },
    { "OffAndOnAtTheSameSampleKeepTheNote", 57,
      { on (0, 60), off (100, 60), on (100, 60) },
      held ({ 60 }) },
    { "ThePedalHoldsAReleasedNote", 55,
      { pedal (0, true), on (10, 60), off (50, 60) },
      held ({ 60 }) },
    { "PedalUpReleasesIt", 55,
      { pedal (0, true), on (10, 60), off (50, 60), pedal (200, false) },
      { { 60, false } } },
    { "StruckAgainUnderThePedalItOutlastsPedalUp", 55,
      { pedal (0, true), on (10, 60), off (50, 60), on (100, 60), pedal (200, false) },
      held ({ 60 }) },
    { "AllNotesOffSilencesEverything", 55,
      { pedal (0, true), on (0, 60), on (5, 64), off (9, 64), controller (300, 123, 0) },
      {} },
    { "AllSoundOffSilencesAndLiftsThePedal", 56,
      { pedal (0, true), on (0, 48), controller (300, 120, 0), on (400, 50), off (500, 50) },
      { { 50, false } } },
    { "MonophonicLegatoKeepsOneVoiceOnTheNewKey", 56,
      { on (0, 48), on (1000, 55) },
      held ({ 55 }) },
    { "MonophonicReleaseReturnsToTheKeyStillHeld", 56,
      { on (0, 48), on (1000, 55), off (2000, 55) },
      held ({ 48 }) },
    { "MonophonicLastKeyUpReleasesTheVoice", 56,
      { on (0, 48), on (1000, 55), off (2000, 55), off (2100, 48) },
      { { 48, false } } },
};

std::string sequenceName (const testing::TestParamInfo<SequenceCase>& caseInfo)
{
    return caseInfo.param.name;
}

INSTANTIATE_TEST_SUITE_P (Instruments, NoteSequence, testing::ValuesIn (sequences), sequenceName);

//==================================================================================================
// The monophonic product glides between held keys without a new attack, and starts afresh on a
// key struck after the release.

TEST (MonophonicInstrument, LegatoGlidesWithoutRetriggering)
{
    Processor p (56);
    setValue (p, "attack", 0.2f);
    setValue (p, "glide", 0.1f);
    p.prepareToPlay (kRate, 64);

    // C3 for half a second, then G3 while C3 is still down.
    const int change = 24000;
    const auto before = play (p, { on (0, 48), on (change, 55) }, change + 480, 64);
    const auto& voice = engineOf (p).voice (0);
    EXPECT_GT (voice.pitch, 48.5) << "10 ms into the glide";
    EXPECT_LT (voice.pitch, 54.5);
    EXPECT_NE (voice.stage, 1) << "no new attack";
    EXPECT_GT (voice.time, 0.5) << "the voice runs on from the first key";

    // A new attack would start from silence (0.2 s to full level); the legato level holds.
    const auto rms = [&before] (int from) { return before.getRMSLevel (0, from, 480); };
    EXPECT_GT (rms (change), 0.5f * rms (change - 480));

    // The glide closes in with a time constant of 0.1 s: a second on, the voice sounds G3.
    const auto after = play (p, {}, 96000, 64);
    const double hz = strongestFrequency (leftOf (after), 48000, 48000, kRate, midiHz (55));
    EXPECT_NEAR (centsBetween (hz, midiHz (55)), 0.0, 1.0) << hz << " Hz";
}

TEST (MonophonicInstrument, AKeyStruckDuringTheReleaseStartsOverWithoutGlide)
{
    Processor p (56);
    setValue (p, "glide", 0.5f);
    p.prepareToPlay (kRate, 64);
    play (p, { on (0, 48), off (12000, 48), on (14400, 60) }, 14410, 64);

    const auto& voice = engineOf (p).voice (0);
    EXPECT_EQ (voice.note, 60);
    EXPECT_EQ (voice.pitch, 60.0) << "jumps to the key";
    EXPECT_EQ (voice.stage, 1) << "a new attack";
    EXPECT_LT (voice.time, 0.001);
}

//==================================================================================================
// The pitch wheel spans +-2 semitones, measured from the output of a held A4.

struct WheelCase
{
    int value;
    double semitones;
};

std::ostream& operator<< (std::ostream& os, const WheelCase& c) { return os << "wheel " << c.value; }

class PitchWheel : public testing::TestWithParam<WheelCase>
{
};

TEST_P (PitchWheel, BendsTheHeldNote)
{
    const WheelCase& c = GetParam();
    Processor p (57);
    p.prepareToPlay (kRate, 512);
    // The wheel moves after the note has started: the bend reaches a sounding voice.
    const auto out = play (p, { on (0, 69), wheel (1000, c.value) }, 72000, 512);
    const double expected = midiHz (69.0 + c.semitones);
    const double hz = strongestFrequency (leftOf (out), 14400, 48000, kRate, expected);
    EXPECT_NEAR (centsBetween (hz, expected), 0.0, 1.0) << hz << " Hz, expected " << expected;
}

INSTANTIATE_TEST_SUITE_P (Range, PitchWheel,
                          testing::Values (WheelCase { 0, -2.0 }, WheelCase { 4096, -1.0 },
                                           WheelCase { 8192, 0.0 }, WheelCase { 12288, 1.0 },
                                           WheelCase { 16383, 2.0 * 8191.0 / 8192.0 }));

//==================================================================================================
// Every built instrument through the processor.

class InstrumentProcessor : public testing::TestWithParam<int>
{
};

std::string productTestName (const testing::TestParamInfo<int>& info)
{
    return productName (info.param);
}

// A busy stretch of MIDI: more notes than voices, the pedal, the wheel, all-notes-off, a long
// system-exclusive message and a malformed note among them.
std::vector<Event> busyMidi (int frames)
{
    std::vector<Event> events { pedal (0, true), wheel (10, 16383) };
    for (int n = 0; n < 40; ++n)
    {
        const int at = n * frames / 50;
        events.push_back (on (at, 30 + 2 * n, 40 + n));
        if (n % 3 == 0)
            events.push_back (off (at + 300, 30 + 2 * n));
    }
    std::vector<juce::uint8> sysex (300, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    events.push_back ({ frames / 3, sysex });
    events.push_back ({ frames / 3, { 0x90, 0xc8, 0x64 } });   // a note byte with its top bit set
    events.push_back (pedal (frames / 2, false));
    events.push_back (wheel (frames / 2, 0));
    events.push_back (controller (frames * 3 / 4, 123, 0));
    events.push_back (on (frames * 3 / 4 + 10, 72));
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b) { return a.sample < b.sample; });
    return events;
}

TEST_P (InstrumentProcessor, SilentWithoutNotes)
{
    Processor p (GetParam());
    p.prepareToPlay (kRate, 512);
    const auto out = play (p, {}, 48000, 512);
    EXPECT_EQ (out.getMagnitude (0, 48000), 0.0f);
}

// The host keeps values inside their ranges; every parameter at its minimum, or every one at its
// maximum, must still give finite output at a sane level while notes come and go.
TEST_P (InstrumentProcessor, ExtremeHostValuesStayFinite)
{
    const auto descriptor = makeDescriptor (GetParam());
    for (const bool maxima : { false, true })
    {
        Processor p (GetParam());
        for (int k = 0; k < descriptor.paramCount; ++k)
        {
            const auto& spec = descriptor.params[k];
            setValue (p, spec.id, maxima ? spec.maximum : spec.minimum);
        }
        p.prepareToPlay (kRate, 256);
        const auto out = play (p, busyMidi (48000), 48000, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::abs (out.getSample (c, i)) < 16.0f)
                    << (maxima ? "maxima" : "minima") << " frame " << i << ": " << out.getSample (c, i);
    }
}

TEST_P (InstrumentProcessor, EventsAtOrPastTheBlockEndAreNotLost)
{
    Processor p (GetParam());
    p.prepareToPlay (kRate, 512);
    // The drum kit ignores note-offs: its late event is a second drum.
    const bool kit = GetParam() == 61;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, kit ? 36 : 60, 0.8f), 0);
    midi.addEvent (kit ? juce::MidiMessage::noteOn (1, 38, 0.8f)
                       : juce::MidiMessage::noteOff (1, 60), 600);
    juce::AudioBuffer<float> block (2, 512);
    p.processBlock (block, midi);
    const Sounding expected = kit ? Sounding ({ { 36, true }, { 38, true } })
                                  : Sounding ({ { 60, false } });
    EXPECT_EQ (soundingNotes (p), expected) << "the late event reached the engine";
    EXPECT_TRUE (midi.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Built, InstrumentProcessor, testing::ValuesIn (builtProducts),
                          productTestName);

// The audio path of an instrument allocates nothing, whatever the MIDI (a long system-exclusive
// message included) and whatever the block size, with keys pressed on the on-screen keyboard.
class InstrumentNoAllocation : public testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (InstrumentNoAllocation, WhileNotesStartAndStop)
{
    const auto [productId, blockSize] = GetParam();
    Processor p (productId);
    p.prepareToPlay (kRate, blockSize);
    const int frames = 96000;
    auto blocks = blockEvents (busyMidi (frames), frames, blockSize);
    juce::AudioBuffer<float> audio (2, frames);

    // First block outside the counter: nothing lazy may hide in it.
    juce::MidiBuffer none;
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, blockSize);
    p.processBlock (first, none);

    // The editor's keyboard runs on the message thread (and may allocate there).
    p.getKeyboardState().noteOn (1, 50, 0.7f);
    p.getKeyboardState().noteOn (1, 53, 0.7f);
    p.getKeyboardState().noteOff (1, 50, 0.0f);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        playBlocks (p, audio, blocks, blockSize);
        allocations = counter.allocations();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (audio.getMagnitude (0, frames), 0.0f) << "the MIDI did play";
}

INSTANTIATE_TEST_SUITE_P (Built, InstrumentNoAllocation,
                          testing::Combine (testing::ValuesIn (builtProducts),
                                            testing::Values (1, 17, 512, 4096)));

//==================================================================================================
// The on-screen keyboard and the processor's keyboard state.

TEST (InstrumentKeyboard, KeysPressedOnScreenPlayTheEngine)
{
    Processor p (57);
    p.prepareToPlay (kRate, 256);
    p.getKeyboardState().noteOn (1, 60, 0.8f);
    play (p, {}, 256, 256);
    ASSERT_EQ (soundingNotes (p), Sounding ({ { 60, true } }));
    EXPECT_FLOAT_EQ (engineOf (p).voice (0).velocity, 102.0f / 127.0f) << "0.8 as a MIDI velocity";

    p.getKeyboardState().noteOff (1, 60, 0.0f);
    play (p, {}, 256, 256);
    EXPECT_EQ (soundingNotes (p), Sounding ({ { 60, false } }));
}

TEST (InstrumentKeyboard, HostNotesShowOnTheKeyboardWhileAnEditorIsOpen)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor p (55);
    p.prepareToPlay (kRate, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    play (p, { on (10, 64) }, 256, 256);
    p.showPlayedNotesOnKeyboard();
    EXPECT_TRUE (p.getKeyboardState().isNoteOn (1, 64));

    // Shown on the keyboard, the note must not come back to the engine as a second key press.
    const auto age = engineOf (p).voice (0).age;
    play (p, {}, 256, 256);
    EXPECT_EQ (engineOf (p).voice (0).age, age);

    play (p, { off (0, 64) }, 256, 256);
    p.showPlayedNotesOnKeyboard();
    EXPECT_FALSE (p.getKeyboardState().isNoteOn (1, 64));

    // A note that ends while no editor is open must not stay down when the next one opens.
    play (p, { on (0, 67) }, 256, 256);
    p.showPlayedNotesOnKeyboard();
    ASSERT_TRUE (p.getKeyboardState().isNoteOn (1, 67));
    editor.reset();
    play (p, { off (0, 67) }, 256, 256);
    editor.reset (p.createEditorIfNeeded());
    p.showPlayedNotesOnKeyboard();
    EXPECT_FALSE (p.getKeyboardState().isNoteOn (1, 67));

    // Clearing the stale keys is no key press: the engine hears nothing of it.
    const auto voicesBefore = soundingNotes (p);
    play (p, {}, 256, 256);
    EXPECT_EQ (soundingNotes (p), voicesBefore);
    editor.reset();
}

} // namespace
