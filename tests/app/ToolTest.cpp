// Runs the built `vorn` tool as a user would and checks what it prints and how it exits.

#include "core/ProductCatalog.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{

struct Result
{
    int exitCode;
    juce::String output; // stdout and stderr together
};

Result runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { VORN_TOOL_PATH };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " VORN_TOOL_PATH };
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return { static_cast<int> (process.getExitCode()), output };
}

TEST (Tool, CatalogJsonListsEveryProduct)
{
    const auto result = runTool ({ "catalog", "--json" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto json = juce::JSON::parse (result.output);
    const auto* products = json.getArray();
    ASSERT_NE (products, nullptr);
    ASSERT_EQ (products->size(), kProductCount);

    int previousId = 0;
    for (const auto& product : *products)
    {
        const int id = product["id"];
        EXPECT_GT (id, previousId);
        previousId = id;

        const auto d = makeDescriptor (id);
        EXPECT_EQ (product["name"].toString(), d.name);
        EXPECT_EQ (product["subtitle"].toString(), d.subtitle);
        EXPECT_EQ (static_cast<int> (product["paramCount"]), d.paramCount);
        const auto* params = product["params"].getArray();
        ASSERT_NE (params, nullptr);
        ASSERT_EQ (params->size(), d.paramCount);
        for (int i = 0; i < d.paramCount; ++i)
        {
            const auto& p = params->getReference (i);
            EXPECT_EQ (p["id"].toString(), d.params[i].id);
            EXPECT_EQ (p["unit"].toString(), d.params[i].unit);
            EXPECT_EQ (static_cast<float> (static_cast<double> (p["minimum"])), d.params[i].minimum);
            EXPECT_EQ (static_cast<float> (static_cast<double> (p["defaultValue"])), d.params[i].defaultValue);
        }
    }

    const auto& twinChoir = products->getReference (51 - kFirstProductId);
    EXPECT_EQ (twinChoir["family"].toString(), "Colour");
    EXPECT_EQ (twinChoir["accentColour"].toString(), "0xFFC8BEA5");
    EXPECT_EQ (products->getReference (0)["family"].toString(), "Dynamics");
    EXPECT_EQ (products->getReference (0)["accentColour"].toString(), "0xFF404650");

    // Numbers are written as the short decimals of the catalog, not float noise.
    EXPECT_TRUE (result.output.contains ("\"defaultValue\": 0.7")) << "spread default";
    EXPECT_FALSE (result.output.contains ("0.699999"));
}

TEST (Tool, LayoutJsonOfTwinChoir)
{
    const auto result = runTool ({ "layout", "--json", "51" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto json = juce::JSON::parse (result.output);
    EXPECT_EQ (static_cast<int> (json["height"]), 752);
    EXPECT_EQ (static_cast<int> (json["designHeight"]), 797);
    ASSERT_EQ (json["sections"].size(), 3);
    EXPECT_EQ (json["sections"][1]["title"].toString(), "HARMONY VOICES");
    EXPECT_EQ (juce::JSON::toString (json["sections"][1]["rect"], true), "[405, 270, 400, 186]");
    ASSERT_EQ (json["knob"].size(), 7);
    ASSERT_EQ (json["label"].size(), 7);
    EXPECT_EQ (juce::JSON::toString (json["knob"][6], true), "[831, 634, 208, 108]");
    EXPECT_EQ (juce::JSON::toString (json["label"][3], true), "[605, 302, 192, 34]");
}

TEST (Tool, BadArgumentsFailWithOneLineAndExitCodeTwo)
{
    const juce::StringArray cases[] = {
        {},
        { "frobnicate" },
        { "catalog", "--yaml" },
        { "catalog", "extra" },
        { "layout", "--json" },
        { "layout", "--json", "64" },
        { "layout", "--json", "1" },
        { "layout", "--json", "-3" },
        { "layout", "--json", "5x" },
        { "layout", "--json", "99999999999999999999" },
        { "layout", "51", "52" },
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        const auto result = runTool (args);
        EXPECT_EQ (result.exitCode, 2);
        const auto text = result.output.trimEnd();
        EXPECT_TRUE (text.startsWith ("vorn")) << text;
        EXPECT_FALSE (text.containsChar ('\n')) << text;
    }
}

TEST (Tool, HelpDescribesEveryCommandAndOption)
{
    const auto overall = runTool ({ "--help" });
    EXPECT_EQ (overall.exitCode, 0);
    EXPECT_TRUE (overall.output.contains ("catalog"));
    EXPECT_TRUE (overall.output.contains ("layout"));

    const auto catalog = runTool ({ "catalog", "--help" });
    EXPECT_EQ (catalog.exitCode, 0);
    EXPECT_TRUE (catalog.output.contains ("--json"));

    const auto layout = runTool ({ "layout", "--help" });
    EXPECT_EQ (layout.exitCode, 0);
    EXPECT_TRUE (layout.output.contains ("designHeight"));
}

TEST (Tool, CatalogTableHasOneLinePerProduct)
{
    const auto result = runTool ({ "catalog" });
    ASSERT_EQ (result.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (result.output.trim());
    ASSERT_EQ (lines.size(), kProductCount + 1);
    EXPECT_TRUE (lines[50].startsWith ("51"));
    EXPECT_TRUE (lines[50].contains ("Twin Choir"));
    EXPECT_TRUE (lines[50].contains ("KEY-AWARE DUAL HARMONY"));
}

} // namespace
