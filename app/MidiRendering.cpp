#include "app/MidiRendering.h"

#include <algorithm>

#include <cmath>

namespace vorntool
{

bool readMidiScore (const juce::File& file, double rate, MidiScore& score, juce::String& error)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
    {
        error = "cannot read '" + file.getFileName() + "'";
        return false;
    }

    juce::MidiFile midiFile;
    int format = -1;
    // Note-offs are played as written: matching ones added by the reader would break legato
    // on the monophonic products.
    if (! midiFile.readFrom (stream, false, &format))
    {
        error = "'" + file.getFileName() + "' is not a readable Standard MIDI File";
        return false;
    }
    if (format == 2)
    {
        error = "'" + file.getFileName() + "' is a format 2 MIDI file (independent patterns); "
                "only formats 0 and 1 play";
        return false;
    }

    if (! scoreFromMidiFile (std::move (midiFile), rate, score, error))
    {
        error = "'" + file.getFileName() + "' " + error;
        return false;
    }
    return true;
}

bool scoreFromMidiFile (juce::MidiFile midiFile, double rate, MidiScore& score, juce::String& error)
{
    const auto timeFormat = midiFile.getTimeFormat();
    // Zero ticks per quarter note or zero subframes per frame give no time at all.
    if (timeFormat == 0 || (timeFormat < 0 && (timeFormat & 0xff) == 0))
    {
        error = "has a damaged header (no time division)";
        return false;
    }

    // A tempo event shorter than its three bytes would be read past its end.
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* holder : *midiFile.getTrack (t))
            if (holder->message.isTempoMetaEvent() && holder->message.getMetaEventLength() != 3)
            {
                error = "has a damaged tempo event";
                return false;
            }

    midiFile.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        merged.addSequence (*midiFile.getTrack (t), 0.0);   // a stable sort by time

    const double seconds = midiFile.getLastTimestamp();
    if (! std::isfinite (seconds) || seconds < 0.0 || seconds > kLongestMidiSeconds)
    {
        error = "is longer than an hour or has damaged times";
        return false;
    }

    score.events.clear();
    for (const auto* holder : merged)
    {
        const auto& message = holder->message;
        if (message.isMetaEvent())
            continue;
        const double t = message.getTimeStamp();
        if (! std::isfinite (t) || t < 0.0)
        {
            error = "has damaged times";
            return false;
        }
        score.events.push_back ({ static_cast<juce::int64> (std::llround (t * rate)), message });
    }
    score.length = static_cast<juce::int64> (std::llround (seconds * rate));
    return true;
}

MidiFeeder::MidiFeeder (const std::vector<TimedMidi>& eventsToPlay) : events (eventsToPlay)
{
}

juce::MidiBuffer& MidiFeeder::eventsFor (juce::int64 start, int numSamples)
{
    block.clear();
    for (; next < events.size() && events[next].sample < start + numSamples; ++next)
    {
        const auto offset = events[next].sample - start;
        block.addEvent (events[next].message, static_cast<int> (offset < 0 ? 0 : offset));
    }
    return block;
}

std::vector<TimedMidi> benchWorkload (double rate, juce::int64 length)
{
    const int held[] = { 36, 40, 43, 47, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76, 79, 83 };
    const int stealing[] = { 38, 45, 50, 53, 57, 62, 65, 69 };
    const auto at = [rate] (double cycleStart, double seconds)
    { return static_cast<juce::int64> (std::llround ((cycleStart + seconds) * rate)); };

    using Message = juce::MidiMessage;
    std::vector<TimedMidi> events;
    for (double cycle = 0.0; at (cycle, 0.0) < length; cycle += 2.0)
    {
        events.push_back ({ at (cycle, 0.0), Message::controllerEvent (1, 64, 127) });
        for (const int note : held)
            events.push_back ({ at (cycle, 0.0), Message::noteOn (1, note, (juce::uint8) 100) });
        for (const int note : held)
            events.push_back ({ at (cycle, 0.25), Message::noteOff (1, note) });
        for (const int note : stealing)
            events.push_back ({ at (cycle, 1.0), Message::noteOn (1, note, (juce::uint8) 90) });
        for (const int note : stealing)
            events.push_back ({ at (cycle, 1.9), Message::noteOff (1, note) });
        events.push_back ({ at (cycle, 1.95), Message::controllerEvent (1, 64, 0) });
    }
    return events;
}

std::vector<TimedMidi> drumBenchWorkload (double rate, juce::int64 length)
{
    constexpr double sixteenth = 0.125;   // seconds at 120 beats per minute
    constexpr int steps = 32;             // two bars
    // Keys struck once a loop, one per step over the loop's last sixteenths: the other kick, the
    // side stick, clap and second snare, the open and pedal hats, the toms, the cymbals and bells.
    const int once[] = { 35, 37, 39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 55, 56, 57, 59 };

    using Message = juce::MidiMessage;
    std::vector<TimedMidi> events;
    const auto strike = [&] (double seconds, int key, int velocity)
    {
        const auto sample = static_cast<juce::int64> (std::llround (seconds * rate));
        if (sample < length)
            events.push_back ({ sample, Message::noteOn (1, key, (juce::uint8) velocity) });
    };

    for (double loop = 0.0; std::llround (loop * rate) < length; loop += steps * sixteenth)
    {
        for (int step = 0; step < steps; ++step)
        {
            const double t = loop + step * sixteenth;
            strike (t, 42, step % 2 == 0 ? 100 : 70);   // closed hi-hat
            if (step % 8 == 0 || step % 16 == 10)
                strike (t, 36, 120);                    // kick
            if (step % 8 == 4)
                strike (t, 38, 110);                    // snare
            const int firstOnce = steps - static_cast<int> (std::size (once));
            if (step >= firstOnce)
                strike (t, once[step - firstOnce], 90);
        }
    }

    // The drums ignore note-offs and end by themselves; events stay in time order.
    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });
    return events;
}

juce::MidiFile demoPhrase (bool monophonic)
{
    constexpr int quarter = 480;
    juce::MidiMessageSequence tempo, part;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (600000), 0.0);   // 100 beats per minute

    const auto note = [&part] (int key, int startTick, int lengthTicks, int velocity)
    {
        part.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), startTick);
        part.addEvent (juce::MidiMessage::noteOff (1, key), startTick + lengthTicks);
    };

    // E G A G | E D C D | F A C A | G F E D | C
    const int melody[] = { 76, 79, 81, 79, 76, 74, 72, 74, 77, 81, 84, 81, 79, 77, 76, 74, 72 };
    const int notes = static_cast<int> (std::size (melody));
    const int bars = 4;

    if (monophonic)
    {
        // An octave and a half lower, each note struck before the last one is let go, so the
        // line glides; the last note bends up a whole tone and back.
        for (int i = 0; i < notes; ++i)
            note (melody[i] - 24, i * quarter, i + 1 < notes ? quarter + 60 : 4 * quarter,
                  90 + (i % 4 == 0 ? 20 : 0));
        const int lastStart = (notes - 1) * quarter;
        for (int step = 0; step <= 16; ++step)
        {
            const double shape = std::sin (juce::MathConstants<double>::pi * step / 16.0);
            const int position = 8192 + juce::roundToInt (4095.0 * shape);
            part.addEvent (juce::MidiMessage::pitchWheel (1, position),
                           lastStart + quarter + step * quarter / 8);
        }
    }
    else
    {
        const int chords[][3] = { { 48, 55, 64 }, { 45, 52, 60 }, { 41, 48, 57 }, { 43, 50, 59 } };
        for (int bar = 0; bar < bars; ++bar)
        {
            const int start = bar * 4 * quarter;
            part.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), start + 10);
            for (const int key : chords[bar])
                note (key, start, 2 * quarter, 70);
            part.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), start + 4 * quarter - 10);
        }
        for (int i = 0; i < notes; ++i)
            note (melody[i], i * quarter, i + 1 < notes ? quarter - 40 : 4 * quarter,
                  85 + (i % 4 == 0 ? 25 : 0));
        for (const int key : { 48, 55, 64, 67 })
            note (key, bars * 4 * quarter, 4 * quarter, 75);
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (quarter);
    file.addTrack (tempo);
    file.addTrack (part);
    return file;
}

} // namespace vorntool
