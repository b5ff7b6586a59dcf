#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Carries notes between the editor's on-screen keyboard and the audio thread without a lock.
// Keys pressed on screen reach the processor's keyboard state on the message thread; from there
// they travel to the audio thread through one single-producer, single-consumer queue. Notes the
// host plays travel back through a second queue, and the message thread shows them on the
// keyboard while an editor is open. The framework's own hand-over (processNextMidiBuffer) takes
// the keyboard state's lock on the audio thread and may allocate there, so it is not used.
class KeyboardBridge final : private juce::MidiKeyboardState::Listener, private juce::Timer
{
public:
    // One channel message of up to three bytes.
    struct Event
    {
        std::array<juce::uint8, 3> bytes {};
    };

    KeyboardBridge (juce::MidiKeyboardState& keyboardState, juce::AudioProcessor& owner);
    ~KeyboardBridge() override;

    // Audio thread: takes the oldest key event from the screen; false when there is none.
    bool nextPressed (Event& event) noexcept;
    // Audio thread (or prepareToPlay): forgets the key events that have not been taken yet.
    void discardPressed() noexcept;
    // Audio thread: a note-on, note-off or all-notes controller the host played, for the display.
    // Dropped when no editor shows the keyboard or the queue is full.
    void played (const juce::uint8* data, int size) noexcept;

    // Message thread, when an editor is created: shows the host's notes on the keyboard from now
    // on, until the processor has no editor any more.
    void startShowingPlayedNotes();
    // Message thread: applies the host notes that arrived since the last call to the keyboard
    // state. The bridge's 30 Hz timer calls it while an editor is open.
    void showPlayedNotes();

    static constexpr int queueSize = 256;

private:
    // A fixed ring of events for one producer thread and one consumer thread.
    struct Queue
    {
        bool push (const Event& event) noexcept;
        bool pop (Event& event) noexcept;
        void clear() noexcept;

        juce::AbstractFifo fifo { queueSize };
        std::array<Event, queueSize> events {};
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void timerCallback() override;

    juce::MidiKeyboardState& state;
    juce::AudioProcessor& processor;
    Queue pressed, playedNotes;
    std::atomic<bool> showing { false };
    bool applyingPlayedNotes = false;   // message thread only

    JUCE_DECLARE_NON_COPYABLE (KeyboardBridge)
};
