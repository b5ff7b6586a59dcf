#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What a host hears from a processor's parameters, in order: "begin 3", "value 3", "end 3".
// Attached to every parameter for its lifetime.
class ParameterEvents : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterEvents (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~ParameterEvents() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    juce::StringArray events;

private:
    void parameterValueChanged (int index, float) override { events.add ("value " + juce::String (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.add ((starting ? "begin " : "end ") + juce::String (index));
    }

    juce::AudioProcessor& processor;
};

// The events of one change of one parameter made as its own gesture.
inline juce::StringArray oneGesture (int index)
{
    const auto k = juce::String (index);
    return { "begin " + k, "value " + k, "end " + k };
}

// Parameters 0 to count - 1 changed one after the other, each in its own gesture.
inline juce::StringArray gesturesInOrder (int count)
{
    juce::StringArray events;
    for (int k = 0; k < count; ++k)
        events.addArray (oneGesture (k));
    return events;
}
