#pragma once

#include <juce_core/juce_core.h>

namespace vorntool
{

// Text produced by the catalog and layout commands; kept apart from argument handling so the
// tests can check the exact output.
juce::String catalogTable();
juce::String catalogJson();
juce::String layoutJson (int productId);
juce::String layoutTable (int productId);

// "0xAARRGGBB" with upper-case hex digits.
juce::String colourText (juce::uint32 argb);

// The shortest decimal that reads back as the same float, as a double for the JSON writer, so
// 0.2f prints as 0.2 rather than 0.20000000298023224.
double shortestDecimal (float value);

// Parses a product ID argument; fails the command (exit code 2) unless it is a catalog product.
int parseProductId (const juce::String& text);

// Ends the command with "vorn COMMAND: message" on stderr and exit code 2, like every usage or
// input error of the tool.
[[noreturn]] void usageError (const juce::String& command, const juce::String& message);

// True when args[i] is the option `name`, given as "--name=value" or as "--name value"; its value
// goes to `value`, and i moves past a separate one. A missing value fails the command.
bool optionWithValue (const juce::ArgumentList& args, int& i, const juce::String& name,
                      const juce::String& command, juce::String& value);

} // namespace vorntool
