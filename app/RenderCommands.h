#pragma once

#include "app/SungTone.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

class Processor;

namespace vorntool
{

struct RenderResult
{
    int latency = 0;
    double seconds = 0.0; // wall-clock time spent processing
    int length = 0;       // samples of the buffer rendered: all of them unless a quiet tail ended it
};

class QuietTail;
struct TimedMidi;

// Runs the processor over `audio` in place, block by block, exactly as a host would: the bus
// layout follows the buffer's channels, and the processor is prepared first and released after.
// With a quiet tail it stops where that tail ends, once the first inputLength samples are done.
RenderResult renderBuffer (Processor& processor, juce::AudioBuffer<float>& audio, double sampleRate,
                           int blockSize, bool showProgress, QuietTail* quiet = nullptr,
                           juce::int64 inputLength = 0);

// renderBuffer for an instrument: the events (samples counted from the buffer's start) play into
// the whole of `audio`.
RenderResult renderInstrument (Processor& processor, juce::AudioBuffer<float>& audio,
                               const std::vector<TimedMidi>& events, double sampleRate,
                               int blockSize);

// `--tail auto`: where a render may stop once its input (audio file or MIDI score) is over: at
// the first sample, at or after the input's end, by which the output has stayed below -120 dBFS
// on every channel for one whole second. Fed the rendered audio in order, block by block.
class QuietTail
{
public:
    explicit QuietTail (double sampleRate) noexcept;

    // The first numSamples samples of block, which start at sample blockStart of the render:
    // how many of them to keep when the render ends within them, or -1 to go on.
    int endWithin (const juce::AudioBuffer<float>& block, int numSamples, juce::int64 blockStart,
                   juce::int64 inputLength) noexcept;

private:
    juce::int64 needed;
    juce::int64 quietRun = 0;
};

void runRender (const juce::ArgumentList& args);
void runDemo (const juce::ArgumentList& args);
void runBench (const juce::ArgumentList& args);
void runPreset (const juce::ArgumentList& args);

} // namespace vorntool
