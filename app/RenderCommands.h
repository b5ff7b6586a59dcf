#pragma once

#include <juce_core/juce_core.h>

namespace vorntool
{

void runRender (const juce::ArgumentList& args);
void runDemo (const juce::ArgumentList& args);
void runBench (const juce::ArgumentList& args);
void runPreset (const juce::ArgumentList& args);

} // namespace vorntool
