/*
 * Checks the text compatibilityJson builds from a processor ID and a list of replaced IDs: the
 * exact string when the list is empty, then the parsed structure and order when it holds two.
 */
#include "core/CompatibilityJson.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{

constexpr const char* processorId = "ABCDEF019182FAEB566F726E56763531";

// Both forms the module can answer must read as the JSON hosts expect, through a real parser.
TEST (CompatibilityJson, ModuleThatReplacesNothingAnswersTheEmptyList)
{
    const auto json = compatibilityJson (processorId, {});
    EXPECT_EQ (json, "[]");

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (juce::String (json), parsed).wasOk());
    ASSERT_TRUE (parsed.isArray());
    EXPECT_EQ (parsed.size(), 0);
}

TEST (CompatibilityJson, ReplacedClassesAreListedUnderTheNewOne)
{
    // The two IDs differ only in their last digit, so a swapped or repeated entry fails the
    // comparisons below.
    const auto json = compatibilityJson (processorId, { "00000000000000000000000000000001",
                                                        "00000000000000000000000000000002" });
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (juce::String (json), parsed).wasOk()) << json;
    ASSERT_TRUE (parsed.isArray());
    // Both old IDs share one object, so two replaced classes still give one element; the assertion
    // also guards the parsed[0] access.
    ASSERT_EQ (parsed.size(), 1);

    const auto& entry = parsed[0];
    EXPECT_EQ (entry["New"].toString(), juce::String (processorId));
    ASSERT_TRUE (entry["Old"].isArray());
    ASSERT_EQ (entry["Old"].size(), 2);
    EXPECT_EQ (entry["Old"][0].toString(), "00000000000000000000000000000001");
    EXPECT_EQ (entry["Old"][1].toString(), "00000000000000000000000000000002");
}

} // namespace
