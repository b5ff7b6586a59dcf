#include "core/StateFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace vornstate
{

bool xmlShapeAcceptable (const char* text, size_t length, int maxDepth) noexcept
{
    int depth = 0;
    bool seenMarkup = false;
    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] == '<')
        {
            const char next = text[i + 1];
            // Our writer emits one declaration in front and no comments, DOCTYPEs or CDATA; the
            // framework's parser loops forever on a processing instruction among child content.
            if (next == '!' || (next == '?' && seenMarkup))
                return false;
            seenMarkup = true;
            if (next == '/')
                --depth;
            else if (next != '?' && ++depth > maxDepth)
                return false;
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            --depth;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > kMaxStateBlobBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kXmlBinaryMagic)
        return nullptr;
    const auto declaredLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto textLength = std::min (static_cast<size_t> (declaredLength), static_cast<size_t> (sizeInBytes - 8));
    if (declaredLength == 0 || declaredLength > static_cast<juce::uint32> (kMaxStateBytes))
        return nullptr;
    if (! xmlShapeAcceptable (bytes + 8, textLength, kMaxXmlDepth))
        return nullptr;
    // The framework's UTF-8 reader trusts lead bytes and walks past the end of a string whose
    // multi-byte sequences are broken, so only well-formed text is handed to the parser.
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, static_cast<int> (textLength)))
        return nullptr;

    // The framework's reader also returns what it could make of XML that was cut off, which would
    // restore a truncated state as if it were whole; so the root must be closed where the text ends.
    const auto text = juce::String::fromUTF8 (bytes + 8, static_cast<int> (textLength));
    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    const auto ending = text.trimCharactersAtEnd (" \t\r\n");
    const bool closed = ending.endsWith ("</" + xml->getTagName() + ">")
                        || (ending.endsWith ("/>") && xml->getFirstChildElement() == nullptr);
    return closed ? std::move (xml) : nullptr;
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.existsAsFile() || file.getSize() > kMaxStateBlobBytes || ! file.loadFileAsData (block))
        return nullptr;
    auto xml = readStateXml (block.getData(), static_cast<int> (block.getSize()));
    return xml != nullptr && xml->hasTagName (kStateTag) ? std::move (xml) : nullptr;
}

juce::String encodeSamples (const std::vector<float>& samples)
{
    juce::MemoryBlock block (samples.size() * sizeof (float));
    auto* out = static_cast<char*> (block.getData());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &samples[i], sizeof (bits));
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (out + 4 * i, &bits, sizeof (bits));
    }
    return block.toBase64Encoding();
}

std::optional<std::vector<float>> decodeSamples (const juce::String& text, int maxBytes, float maxMagnitude)
{
    // "<byte count>.<one character per 6 bits>": the count decides the allocation, so it is
    // checked, and the text must carry exactly that many bits, before decoding.
    const int dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 9)
        return std::nullopt;
    const auto countText = text.substring (0, dot);
    if (! countText.containsOnly ("0123456789"))
        return std::nullopt;
    const int byteCount = countText.getIntValue();
    if (byteCount < 4 || byteCount > maxBytes || byteCount % 4 != 0)
        return std::nullopt;
    const int expectedChars = (byteCount * 8 + 5) / 6;
    const auto encoded = text.substring (dot + 1);
    if (encoded.length() != expectedChars
        || ! encoded.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        return std::nullopt;

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (text) || static_cast<int> (block.getSize()) != byteCount)
        return std::nullopt;

    std::vector<float> samples (static_cast<size_t> (byteCount / 4));
    const auto* in = static_cast<const char*> (block.getData());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (in + 4 * i);
        std::memcpy (&samples[i], &bits, sizeof (float));
        if (! std::isfinite (samples[i]) || std::abs (samples[i]) > maxMagnitude)
            return std::nullopt;
    }
    return samples;
}

double readStateNumber (const juce::var& value)
{
    if (! value.isString())
        return static_cast<double> (value);

    const auto text = value.toString().trim().toStdString();
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;

    double number = 0.0;
    const auto [end, error] = std::from_chars (first, last, number);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
    {
        // The exponent's sign says which way it ran out of range; without one, a long digit string
        // is huge unless its integer part is all zeros.
        const std::string_view digits (first, static_cast<size_t> (end - first));
        const auto exponent = digits.find_first_of ("eE");
        bool tiny = false;
        if (exponent != std::string_view::npos)
            tiny = exponent + 1 < digits.size() && digits[exponent + 1] == '-';
        else
            tiny = digits.substr (0, digits.find ('.')).find_first_of ("123456789") == std::string_view::npos;
        const bool negative = *first == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    return number;
}

} // namespace vornstate
