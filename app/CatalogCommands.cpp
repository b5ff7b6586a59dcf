/*
 * Builds the text of the catalog and layout commands, as tables or JSON, and checks command
 * arguments. The text functions return strings and print nothing; their products come from
 * makeDescriptor, and the layout pair hands the same descriptor to buildPanelLayout, so parameter
 * i is also knob i and label i. The layout functions do not check their ID, so parseProductId has
 * to run first. A bad argument leaves as an exception from ConsoleApplication::fail, which main
 * turns into the exit code.
 */
#include "app/CatalogCommands.h"

#include "core/ProductCatalog.h"
#include "editor/PanelLayout.h"

#include <cstdio>
#include <cstdlib>

namespace vorntool
{

juce::String colourText (juce::uint32 argb)
{
    // Going through int64 keeps the value non-negative, so at most eight digits come out, and a
    // small alpha needs the zeros. 0x0012ab34 gives "12ab34", then "0012AB34". The member calls
    // bind before the +, so the prefix keeps its lower-case x.
    return "0x" + juce::String::toHexString (static_cast<juce::int64> (argb)).paddedLeft ('0', 8).toUpperCase();
}

double shortestDecimal (float value)
{
    char text[32] {};
    // Six digits bring back a value written with six or fewer, and %g drops trailing zeros, so
    // 0.2f stops at once with "0.2". Nine are enough for any finite float: 1.0f / 3 needs eight,
    // "0.33333334". A NaN equals nothing and runs to the end.
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, static_cast<double> (value));
        if (std::strtof (text, nullptr) == value)
            break;
    }
    // Parsed afresh as a double: widening the float would bring the extra digits back.
    return std::strtod (text, nullptr);
}

void usageError (const juce::String& command, const juce::String& message)
{
    juce::ConsoleApplication::fail ("vorn " + command + ": " + message, 2);
    std::abort(); // fail() throws; this only tells the compiler
}

bool optionWithValue (const juce::ArgumentList& args, int& i, const juce::String& name,
                      const juce::String& command, juce::String& value)
{
    const auto& text = args[i].text;
    // Without an '=' the whole text is compared. The first '=' splits, so "--set=gain=3" gives the
    // name "--set" and the value "gain=3".
    if (text.upToFirstOccurrenceOf ("=", false, false) != name)
        return false;
    // An empty value after '=' is accepted. A separate value is taken even if it starts with a
    // dash, and i is left on it, so the caller's loop must still step on.
    if (text.containsChar ('='))
        value = text.fromFirstOccurrenceOf ("=", false, false);
    else if (i + 1 < args.size())
        value = args[++i].text;
    else
        usageError (command, name + " needs a value");
    return true;
}

int parseProductId (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
        juce::ConsoleApplication::fail ("vorn: product ID must be a whole number from "
                                            + juce::String (kFirstProductId) + " to "
                                            + juce::String (kLastProductId) + ", got '" + text + "'",
                                        2);

    // More than three digits become -1 for the range check to refuse, so a long number cannot
    // overflow getIntValue. "007" is 7, but "0051" is refused.
    const auto id = trimmed.length() > 3 ? -1 : trimmed.getIntValue();
    if (id < kFirstProductId || id > kLastProductId)
        juce::ConsoleApplication::fail ("vorn: unknown product ID " + trimmed + " (the suite has IDs "
                                            + juce::String (kFirstProductId) + " to "
                                            + juce::String (kLastProductId) + ")",
                                        2);
    return id;
}

juce::String catalogTable()
{
    juce::String out;
    // paddedRight fills up but never cuts, so the widths here and in the rows below must match,
    // and a longer text would push its row out of line.
    out << juce::String ("ID").paddedRight (' ', 4) << juce::String ("Family").paddedRight (' ', 12)
        << juce::String ("Name").paddedRight (' ', 20) << juce::String ("Subtitle").paddedRight (' ', 50)
        << "Params\n";

    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        const auto d = makeDescriptor (id);
        out << juce::String (id).paddedRight (' ', 4)
            << juce::String (familyName (familyOf (id))).paddedRight (' ', 12)
            << juce::String (d.name).paddedRight (' ', 20)
            << juce::String (d.subtitle).paddedRight (' ', 50) << juce::String (d.paramCount) << "\n";
    }
    return out;
}

juce::String catalogJson()
{
    juce::Array<juce::var> products;
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        const auto d = makeDescriptor (id);
        juce::Array<juce::var> params;
        for (int i = 0; i < d.paramCount; ++i)
        {
            const auto& s = d.params[i];
            // The object is reference-counted: the var made from it below takes ownership, so
            // nothing here deletes it. Properties are written in the order they are set.
            auto* p = new juce::DynamicObject();
            p->setProperty ("id", s.id);
            p->setProperty ("label", s.label);
            p->setProperty ("unit", s.unit);
            p->setProperty ("minimum", shortestDecimal (s.minimum));
            p->setProperty ("maximum", shortestDecimal (s.maximum));
            p->setProperty ("defaultValue", shortestDecimal (s.defaultValue));
            params.add (juce::var (p));
        }

        auto* product = new juce::DynamicObject();
        product->setProperty ("id", id);
        product->setProperty ("family", familyName (familyOf (id)));
        product->setProperty ("name", d.name);
        product->setProperty ("subtitle", d.subtitle);
        product->setProperty ("paramCount", static_cast<int> (d.paramCount));
        product->setProperty ("accentColour", colourText (d.accentColour));
        product->setProperty ("params", params);
        products.add (juce::var (product));
    }
    return juce::JSON::toString (juce::var (products));
}

namespace
{
juce::var rectVar (int x, int y, int w, int h)
{
    return juce::Array<juce::var> { x, y, w, h };
}
} // namespace

juce::String layoutJson (int productId)
{
    const auto d = makeDescriptor (productId);
    const auto layout = buildPanelLayout (productId, d);

    juce::Array<juce::var> sections, knobs, labels;
    for (int s = 0; s < layout.sectionCount; ++s)
    {
        const auto& sec = layout.sections[s];
        auto* o = new juce::DynamicObject();
        o->setProperty ("title", sec.title);
        o->setProperty ("rect", rectVar (sec.x, sec.y, sec.width, sec.height));
        sections.add (juce::var (o));
    }
    // Bounded by the descriptor, not by the layout, so the layout must hold a knob and a label for
    // each parameter. Position i in both arrays matches entry i of "params" in the catalog JSON.
    for (int i = 0; i < d.paramCount; ++i)
    {
        const auto& k = layout.knob[i];
        const auto& l = layout.label[i];
        knobs.add (rectVar (k.x, k.y, k.width, k.height));
        labels.add (rectVar (l.x, l.y, l.width, l.height));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("height", layout.height);
    root->setProperty ("designHeight", designHeightFor (productId, layout));
    root->setProperty ("sections", sections);
    root->setProperty ("knob", knobs);
    root->setProperty ("label", labels);
    return juce::JSON::toString (juce::var (root));
}

juce::String layoutTable (int productId)
{
    const auto d = makeDescriptor (productId);
    const auto layout = buildPanelLayout (productId, d);
    auto rect = [] (int x, int y, int w, int h)
    { return juce::String (x) + ", " + juce::String (y) + ", " + juce::String (w) + ", " + juce::String (h); };

    juce::String out;
    out << productId << " " << d.name << ": layout height " << layout.height << ", design height "
        << designHeightFor (productId, layout) << "\n";
    for (int s = 0; s < layout.sectionCount; ++s)
    {
        const auto& sec = layout.sections[s];
        out << "  section \"" << sec.title << "\" " << rect (sec.x, sec.y, sec.width, sec.height) << "\n";
    }
    for (int i = 0; i < d.paramCount; ++i)
    {
        const auto& k = layout.knob[i];
        const auto& l = layout.label[i];
        // The caption comes before the knob here, the reverse of the key order in layoutJson.
        out << "  " << juce::String (i).paddedLeft (' ', 2) << " " << juce::String (d.params[i].id).paddedRight (' ', 12)
            << " label " << rect (l.x, l.y, l.width, l.height) << "  knob " << rect (k.x, k.y, k.width, k.height) << "\n";
    }
    return out;
}

} // namespace vorntool
