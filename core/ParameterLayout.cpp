/*
 * Builds a product's host parameters from its catalog descriptor, choosing each range's skew from
 * the unit text.
 */
#include "core/ParameterLayout.h"

#include "core/ProductCatalog.h"

#include <cstring>

float skewForUnit (const char* unit) noexcept
{
    // The null test comes first because strcmp needs a real string. With skew 0.45, half travel on
    // a 0 to 1000 ms range gives about 214 ms.
    if (unit != nullptr && (std::strcmp (unit, "Hz") == 0 || std::strcmp (unit, "ms") == 0))
        return 0.45f;
    return 1.0f;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int productId)
{
    const auto descriptor = makeDescriptor (productId);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < descriptor.paramCount; ++i)
    {
        const auto& spec = descriptor.params[i];
        const juce::NormalisableRange<float> range (spec.minimum, spec.maximum, 0.001f,
                                                    skewForUnit (spec.unit), false);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, 1 },
                                                                 spec.label, range,
                                                                 spec.defaultValue));
    }

    // Bypass is no catalog entry, so it is added here; Processor looks it up by this exact ID.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 },
                                                            "Bypass", false));
    return layout;
}
