#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host parameters of a product: one float per catalog parameter, in catalog order, then the
// "bypass" switch. Frequencies and times ("Hz", "ms") get a skewed range so the low end of the
// control has resolution; everything else is linear.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int productId);

// The skew the host range of a parameter with this unit gets.
float skewForUnit (const char* unit) noexcept;
