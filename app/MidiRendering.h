#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace vorntool
{

// A MIDI event at its sample in a render, counted from the render's first sample.
struct TimedMidi
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

// What an instrument plays: the events in time order and the length of the score in samples.
struct MidiScore
{
    std::vector<TimedMidi> events;
    juce::int64 length = 0;
};

// The longest MIDI file a render plays, in seconds.
constexpr double kLongestMidiSeconds = 3600.0;

// Turns a Standard MIDI File of format 0 or 1, read by the framework, into a score at `rate`:
// all tracks merged in time order (events at the same time keep their track order), the tempo
// map honoured, each event at round(seconds x rate), meta events left out. The file's length
// is its last timestamp. False with a one-line reason when the file cannot be played.
bool readMidiScore (const juce::File& file, double rate, MidiScore& score, juce::String& error);

// The same for a file already in memory (ticks, not yet converted to seconds).
bool scoreFromMidiFile (juce::MidiFile midiFile, double rate, MidiScore& score,
                        juce::String& error);

// Hands a processor the events of consecutive blocks, with positions relative to each block.
class MidiFeeder
{
public:
    explicit MidiFeeder (const std::vector<TimedMidi>& events);

    // The events in [start, start + numSamples); blocks must be asked for in order.
    juce::MidiBuffer& eventsFor (juce::int64 start, int numSamples);

private:
    const std::vector<TimedMidi>& events;
    std::size_t next = 0;
    juce::MidiBuffer block;
};

// The bench's fixed workload for `length` samples at `rate`, in two-second cycles: the sustain
// pedal goes down and a 16-note chord is struck and let go (the pedal holds it); a second chord
// of eight notes then has to steal eight of those voices; the pedal comes up just before the next
// cycle, whose chord takes over the releasing voices. All 16 voices sound all the time.
std::vector<TimedMidi> benchWorkload (double rate, juce::int64 length);

// The drum kit's workload for `length` samples at `rate`: a two-bar pattern at 120 beats per
// minute, looped, with the closed hi-hat on every sixteenth, kick and snare on the beats and
// every other key of the kit (35 to 59 but for 54 and 58) struck at least once a loop.
std::vector<TimedMidi> drumBenchWorkload (double rate, juce::int64 length);

// A short phrase in C major for the demo: chords under a melody with the sustain pedal, or for
// a monophonic product a legato line that ends in a pitch-bend swoop. Ticks at 480 per quarter.
juce::MidiFile demoPhrase (bool monophonic);

} // namespace vorntool
