#pragma once

// Reading and setting a processor's parameters the way a host does, and catching the messages
// it would show the user.

#include "core/Processor.h"

#include <gtest/gtest.h>

#include <limits>

// The plain value of a parameter, in its own units. An unknown ID is a test failure and reads as
// NaN, which no expectation accepts.
inline float valueOf (Processor& p, const char* id)
{
    auto* value = p.getParameterState().getRawParameterValue (id);
    if (value == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return std::numeric_limits<float>::quiet_NaN();
    }
    return value->load();
}

// Sets a parameter to a plain value and tells the host, as a control would. The assertion only
// returns from here; the caller carries on with the parameter unchanged.
inline void setValue (Processor& p, const char* id, float value)
{
    auto* param = p.getParameterState().getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Every title and text the processor hands to its message handler, in order.
struct Messages
{
    Messages() = default;
    explicit Messages (Processor& p) { attach (p); }

    // The handler keeps a pointer to this object, so it must stay where it was attached.
    Messages (const Messages&) = delete;
    Messages& operator= (const Messages&) = delete;

    void attach (Processor& p)
    {
        p.setMessageHandler ([this] (const juce::String& title, const juce::String& text)
                             {
                                 titles.add (title);
                                 texts.add (text);
                             });
    }

    juce::StringArray titles, texts;
};
