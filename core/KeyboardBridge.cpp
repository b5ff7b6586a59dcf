#include "core/KeyboardBridge.h"

#include <algorithm>

namespace
{
// The three bytes of a channel message; channels count from 1.
KeyboardBridge::Event channelMessage (int status, int channel, int note, int value)
{
    const auto byte = [] (int b) { return static_cast<juce::uint8> (b); };
    return { { byte (status | ((channel - 1) & 0x0f)), byte (note & 0x7f), byte (value & 0x7f) } };
}
} // namespace

bool KeyboardBridge::Queue::push (const Event& event) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;
    events[static_cast<std::size_t> (size1 > 0 ? start1 : start2)] = event;
    fifo.finishedWrite (1);
    return true;
}

bool KeyboardBridge::Queue::pop (Event& event) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;
    event = events[static_cast<std::size_t> (size1 > 0 ? start1 : start2)];
    fifo.finishedRead (1);
    return true;
}

void KeyboardBridge::Queue::clear() noexcept
{
    // Only the consumer may move the read position, so clearing is reading everything.
    fifo.finishedRead (fifo.getNumReady());
}

KeyboardBridge::KeyboardBridge (juce::MidiKeyboardState& keyboardState, juce::AudioProcessor& owner)
    : state (keyboardState), processor (owner)
{
    state.addListener (this);
}

KeyboardBridge::~KeyboardBridge()
{
    stopTimer();
    state.removeListener (this);
}

bool KeyboardBridge::nextPressed (Event& event) noexcept
{
    return pressed.pop (event);
}

void KeyboardBridge::discardPressed() noexcept
{
    pressed.clear();
}

void KeyboardBridge::played (const juce::uint8* data, int size) noexcept
{
    if (size < 3 || ! showing.load (std::memory_order_relaxed))
        return;
    playedNotes.push ({ { data[0], data[1], data[2] } });
}

void KeyboardBridge::startShowingPlayedNotes()
{
    // Whatever the audio thread queued before the keyboard was on screen is stale, and so are
    // the keys the state still shows: note-offs that came while no editor was open were dropped.
    // Clearing them is not a key press, so nothing goes back to the audio thread.
    playedNotes.clear();
    {
        const juce::ScopedValueSetter<bool> fromHost (applyingPlayedNotes, true);
        state.allNotesOff (0);
    }
    showing.store (true, std::memory_order_relaxed);
    startTimerHz (30);
}

void KeyboardBridge::showPlayedNotes()
{
    // The keyboard state tells its listeners, this bridge among them: notes that came from the
    // host must not be sent back to the audio thread as if they had been pressed on screen.
    const juce::ScopedValueSetter<bool> fromHost (applyingPlayedNotes, true);

    Event event;
    while (playedNotes.pop (event))
    {
        const auto& b = event.bytes;
        const int channel = (b[0] & 0x0f) + 1;
        const int type = b[0] & 0xf0;
        if (type == 0x90 && b[2] > 0)
            state.noteOn (channel, b[1], static_cast<float> (b[2]) / 127.0f);
        else if (type == 0x80 || type == 0x90)
            state.noteOff (channel, b[1], 0.0f);
        else if (type == 0xb0)
            state.allNotesOff (channel);
    }
}

void KeyboardBridge::timerCallback()
{
    if (processor.getActiveEditor() == nullptr)
    {
        showing.store (false, std::memory_order_relaxed);
        stopTimer();
        return;
    }
    showPlayedNotes();
}

void KeyboardBridge::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    // The velocity byte the framework's note-on message would carry.
    const int velocityByte = std::clamp (juce::roundToInt (velocity * 127.0f), 0, 127);
    if (! applyingPlayedNotes)
        pressed.push (channelMessage (0x90, channel, note, velocityByte));
}

void KeyboardBridge::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (! applyingPlayedNotes)
        pressed.push (channelMessage (0x80, channel, note, 0));
}
