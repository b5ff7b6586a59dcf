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
