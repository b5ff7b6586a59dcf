#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace vorntool
{

// A sung-range stereo tone with six harmonics that steps up a semitone every half second, so
// pitch products have something to track and meters something to show. Header-only, so the
// Windows test host benches the module on the very signal `vorn bench` uses.
inline juce::AudioBuffer<float> sungTone (int length, double sampleRate)
{
    juce::AudioBuffer<float> tone (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double f = 220.0 * std::pow (2.0, std::floor (std::fmod (t * 2.0, 8.0)) / 12.0);
        float v = 0.0f;
        for (int h = 1; h <= 6; ++h)
            v += static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * f * h * t) / h);
        tone.setSample (0, i, 0.2f * v);
        tone.setSample (1, i, 0.2f * v);
    }
    return tone;
}

} // namespace vorntool
