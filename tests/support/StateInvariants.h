#pragma once

// What must hold for a processor after any restore, whatever bytes the host or a preset file
// handed it. Shared by the hostile-state tests, which count violations, and the fuzzer, which
// traps on the first; so it uses no test framework.

#include "core/Processor.h"

#include <cmath>

namespace stateinvariants
{

// Parameters that are not finite or lie outside their catalog range.
inline int parametersOutOfRange (Processor& p)
{
    const auto& d = p.getDescriptor();
    int bad = 0;
    for (int k = 0; k < d.paramCount; ++k)
    {
        const float v = p.getParameterState().getRawParameterValue (d.params[k].id)->load();
        if (! (std::isfinite (v) && v >= d.params[k].minimum && v <= d.params[k].maximum))
            ++bad;
    }
    return bad;
}

// Stored impulse-response taps that are not finite or louder than a saved state may hold (4.0).
inline int unsafeStoredTaps (const Processor& p)
{
    int bad = 0;
    for (const float tap : p.getStoredImpulseResponse())
        if (! (std::isfinite (tap) && std::abs (tap) <= 4.0f))
            ++bad;
    return bad;
}

// Processes one block of `audio` and counts the output samples that are not finite.
inline int nonFiniteAfterProcessing (Processor& p, juce::AudioBuffer<float> audio)
{
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    int bad = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                ++bad;
    return bad;
}

} // namespace stateinvariants
