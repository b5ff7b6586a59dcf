#include "app/MidiRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{

// The drum bench must exercise the whole kit: every key of its map within each two-bar loop,
// in time order, and nothing past the end of the bench.
TEST (DrumBenchWorkload, StrikesEveryKeyOfTheKitEachLoopInTimeOrder)
{
    constexpr double rate = 48000.0;
    const juce::int64 length = static_cast<juce::int64> (10.0 * rate);
    const auto events = vorntool::drumBenchWorkload (rate, length);
    ASSERT_FALSE (events.empty());

    EXPECT_TRUE (std::is_sorted (events.begin(), events.end(),
                                 [] (const auto& a, const auto& b) { return a.sample < b.sample; }));
    EXPECT_LT (events.back().sample, length);

    // One loop is 32 sixteenths at 120 beats per minute: 4 s.
    const auto loop = static_cast<juce::int64> (4.0 * rate);
    for (juce::int64 start = 0; start + loop <= length; start += loop)
    {
        std::set<int> struck;
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + loop && e.message.isNoteOn())
                struck.insert (e.message.getNoteNumber());

        for (int key = 35; key <= 59; ++key)
            EXPECT_EQ (struck.count (key), key == 54 || key == 58 ? 0u : 1u) << "key " << key << " in the loop at " << start;
    }
}

} // namespace
