#pragma once

// What the host tests give a product to play: a sung-range tone for an effect, a MIDI phrase for
// an instrument (the drum kit gets its kit pattern), and the way a host hands both over in blocks.

#include "app/MidiRendering.h"
#include "core/ProductCatalog.h"
#include "engines/instrument/InstrumentEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <vector>

struct Performance
{
    juce::AudioBuffer<float> audio; // the input of an effect; silence for an instrument
    std::vector<vorntool::TimedMidi> events;
};

// A tone with a few harmonics and a pitch step halfway, slightly different on the two channels,
// so pitch-following, stereo and level-dependent products all have work to do.
inline juce::AudioBuffer<float> hostTestTone (int samples, double rate)
{
    juce::AudioBuffer<float> audio (2, samples);
    double phase = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double f = i < samples / 2 ? 220.0 : 261.63;
        phase += f / rate;
        float v = 0.0f;
        for (int h = 1; h <= 4; ++h)
            v += static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * h * phase) / h);
        audio.setSample (0, i, 0.3f * v);
        audio.setSample (1, i, 0.25f * v);
    }
    return audio;
}

inline std::vector<vorntool::TimedMidi> phraseFor (int productId, double rate, int samples)
{
    if (isDrumKit (productId))
        return vorntool::drumBenchWorkload (rate, samples);

    vorntool::MidiScore score;
    juce::String error;
    const bool read = vorntool::scoreFromMidiFile (
        vorntool::demoPhrase (vornsuite::InstrumentEngine::isMonophonic (productId)), rate, score, error);
    jassert (read);
    juce::ignoreUnused (read);
    std::vector<vorntool::TimedMidi> events;
    for (const auto& e : score.events)
        if (e.sample < samples)
            events.push_back (e);
    return events;
}

inline Performance performanceFor (int productId, double rate, int samples)
{
    Performance p;
    if (familyOf (productId) == ProductFamily::Instrument)
    {
        p.audio.setSize (2, samples);
        p.audio.clear();
        p.events = phraseFor (productId, rate, samples);
    }
    else
    {
        p.audio = hostTestTone (samples, rate);
    }
    return p;
}

// Plays the performance through the processor in consecutive blocks of blockSize, in place.
inline void play (juce::AudioProcessor& processor, Performance& performance, int blockSize)
{
    vorntool::MidiFeeder feeder (performance.events);
    const int total = performance.audio.getNumSamples();
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> view (performance.audio.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (view, feeder.eventsFor (start, n));
    }
}

// The largest difference between two buffers; a NaN on either side makes it NaN, which fails
// every bound it is held to (std::max would have dropped it).
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        {
            const float d = std::abs (a.getSample (c, i) - b.getSample (c, i));
            if (std::isnan (d))
                return d;
            largest = std::max (largest, d);
        }
    return largest;
}
