#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Reading and writing the pieces of saved state that come from outside (host projects, preset
// files) with limits, so damaged or hostile bytes can neither crash, hang nor exhaust memory.
namespace vornstate
{

// A real state is a few kilobytes; anything far larger is not one of ours.
constexpr int kMaxStateBytes = 1 << 20;
// The largest blob or preset file: that much text inside the wrapper's 8-byte header and its
// final zero byte.
constexpr int kMaxStateBlobBytes = kMaxStateBytes + 9;
// Root tag of the state tree, in host state and preset files alike.
constexpr const char* kStateTag = "VornState";
// Our tree is two levels deep; the XML parser recurses per level, so depth is bounded up front.
constexpr int kMaxXmlDepth = 16;

// First word of the framework's binary XML wrapper (copyXmlToBinary), little-endian.
constexpr juce::uint32 kXmlBinaryMagic = 0x21324356;

// The XML inside the framework's binary wrapper (magic, length, UTF-8 text, zero byte), or null
// when the bytes are not such a wrapper, are too large, or nest deeper than kMaxXmlDepth.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);
// A preset file's state XML with the "VornState" root, or null when the file cannot be read, is
// larger than a state may be, or holds anything else.
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

// True when the XML text nests no deeper than maxDepth (counted conservatively) and holds no
// markup our writer never produces: comments, DOCTYPEs, CDATA, or a processing instruction other
// than the leading declaration.
bool xmlShapeAcceptable (const char* text, size_t length, int maxDepth) noexcept;

// Encodes samples as raw little-endian 32-bit floats in the framework's base64 text form.
juce::String encodeSamples (const std::vector<float>& samples);

// Decodes the text form back; empty unless it holds 4 to maxBytes bytes, a multiple of 4, and
// every sample is finite with magnitude at most maxMagnitude. The declared byte count is checked
// before anything is allocated.
std::optional<std::vector<float>> decodeSamples (const juce::String& text, int maxBytes, float maxMagnitude);

// A number stored in the state as text (XML attributes are text). Locale-free; text that is not
// a number reads as 0, as it does to the framework; a value too large for a double is infinite and
// one too small is 0. The framework's own reader overflows a signed counter on a long exponent,
// so state values are never parsed by it.
double readStateNumber (const juce::var& value);

} // namespace vornstate
