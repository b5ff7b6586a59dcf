#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorntool
{

// A product's editor as it looks after two seconds of a test signal, rendered off screen at the
// given window width (the height follows the panel's aspect ratio).
juce::Image snapshotPanel (int productId, int width);

void runSnapshot (const juce::ArgumentList& args);

// vorn bench --paint: the cost of one editor repaint against drawing its texture alone.
void runPaintBench (const juce::ArgumentList& args);

} // namespace vorntool
