/*
 * Builds each product's parameter tree inside a stub processor and reads it back through that
 * processor's parameter list. Expected ids, labels and ranges come from the product's descriptor,
 * while version hint, interval and skew are pinned as literals. Parameters are addressed by
 * position, catalogue entries first and bypass last, so a change of order fails here as well as a
 * change of content.
 */
#include "core/ParameterLayout.h"
#include "core/ProductCatalog.h"

#include <gtest/gtest.h>

namespace
{

// The smallest processor that can own a parameter tree, so the layout is inspected through the
// same objects a host sees.
class LayoutHolder final : public juce::AudioProcessor
{
public:
    // The tree registers its parameters with the processor passed as *this, which is how
    // getParameters() comes to list them. The base class is already constructed when this member
    // is initialised, so it can accept them. The null pointer means no undo manager.
    explicit LayoutHolder (int productId) : state (*this, nullptr, "VornState", createParameterLayout (productId)) {}

    const juce::String getName() const override { return "LayoutHolder"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

// Gives null for a parameter that is not a float, such as bypass, and for an index past the end,
// where juce::Array returns a default element. Callers that dereference the result directly must
// pass the position of a float parameter.
juce::RangedAudioParameter* floatParam (LayoutHolder& holder, int index)
{
    return dynamic_cast<juce::AudioParameterFloat*> (holder.getParameters()[index]);
}

TEST (ParameterLayout, TwinChoirHasSevenLinearParametersThenBypass)
{
    LayoutHolder holder (51);
    const auto& params = holder.getParameters();
    // A wrong count ends the test here, because positions 0 to 6 and then 7 below mean nothing
    // unless there are eight entries.
    ASSERT_EQ (params.size(), 8);

    const auto d = makeDescriptor (51);
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        auto* p = floatParam (holder, i);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), d.params[i].id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), d.params[i].label);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, d.params[i].minimum);
        EXPECT_EQ (range.end, d.params[i].maximum);
        EXPECT_FLOAT_EQ (range.interval, 0.001f);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is held normalised, so it is converted back before comparing. The tolerance
        // grows with the range: -12 to 12 allows 2.4e-5.
        EXPECT_NEAR (range.convertFrom0to1 (p->getDefaultValue()), d.params[i].defaultValue,
                     1e-6f * (range.end - range.start));
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_TRUE (p->isAutomatable());
    }

    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (params[7]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "bypass");
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getVersionHint(), 1);
    EXPECT_FALSE (bypass->get());
}

TEST (ParameterLayout, FrequencyAndTimeRangesAreSkewed)
{
    struct Case
    {
        int productId, index;
        float skew;
    };
    // Cobalt Grip: attack (ms), ratio (:1); Twin Smash: tone (Hz); instrument envelope times (s).
    const Case cases[] = { { 2, 1, 0.45f }, { 2, 3, 1.0f }, { 5, 4, 0.45f }, { 55, 1, 1.0f }, { 53, 1, 0.45f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "product " << c.productId << " parameter " << c.index);
        LayoutHolder holder (c.productId);
        EXPECT_EQ (floatParam (holder, c.index)->getNormalisableRange().skew, c.skew);
    }

    // The skew shows in the normalised position of a mid-range value: the middle of 500..18000 Hz
    // sits at 0.5^0.45 of the travel, well past the knob's centre.
    LayoutHolder twinSmash (5);
    auto* tone = floatParam (twinSmash, 4);
    // (9250 - 500) / 17500 = 0.5, and 0.5^0.45 is about 0.732.
    EXPECT_NEAR (tone->convertTo0to1 (9250.0f), std::pow (0.5f, 0.45f), 1e-5f);

    LayoutHolder cobalt (2);
    auto* release = floatParam (cobalt, 2); // 20..1200 ms
    // The same midpoint on another scale: (610 - 20) / 1180 = 0.5.
    EXPECT_NEAR (release->convertTo0to1 (610.0f), std::pow (0.5f, 0.45f), 1e-5f);
}

TEST (ParameterLayout, ProductWithoutParametersOnlyHasBypass)
{
    // With no catalogue entries bypass moves to position 0, so its index is the parameter count,
    // not a fixed number.
    for (const int id : { 0, 1, 63 })
    {
        LayoutHolder holder (id);
        ASSERT_EQ (holder.getParameters().size(), 1) << "ID " << id;
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (holder.getParameters()[0]), nullptr);
    }
}

TEST (ParameterLayout, EveryProductExposesItsCatalogInOrder)
{
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        SCOPED_TRACE (id);
        const auto d = makeDescriptor (id);
        LayoutHolder holder (id);
        ASSERT_EQ (holder.getParameters().size(), d.paramCount + 1);
        for (int i = 0; i < d.paramCount; ++i)
            EXPECT_EQ (floatParam (holder, i)->getParameterID(), d.params[i].id);
    }
}

} // namespace
