#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

class Processor;

namespace vorntool
{

// A sung-range stereo tone with six harmonics that steps up a semitone every half second, so
// pitch products have something to track and meters something to show.
juce::AudioBuffer<float> sungTone (int length, double sampleRate);

struct RenderResult
{
    int latency = 0;
    double seconds = 0.0; // wall-clock time spent processing
};

// Runs the processor over `audio` in place, block by block, exactly as a host would: the bus
// layout follows the buffer's channels, and the processor is prepared first and released after.
RenderResult renderBuffer (Processor& processor, juce::AudioBuffer<float>& audio, double sampleRate,
                           int blockSize, bool showProgress);

void runRender (const juce::ArgumentList& args);
void runDemo (const juce::ArgumentList& args);
void runBench (const juce::ArgumentList& args);
void runPreset (const juce::ArgumentList& args);

} // namespace vorntool
