// libFuzzer target: whatever bytes arrive as host state or as a preset file, the processor must
// not crash, hang, leak or take a value outside its ranges. Built by `make fuzz` only.

#include "core/Processor.h"

#include <cmath>
#include <cstdint>

namespace
{

struct Targets
{
    Processor choir { 51 };
    Processor cabinet { 53 };
    juce::File presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("vorn-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + ".vornpreset");

    Targets()
    {
        for (auto* p : { &choir, &cabinet })
        {
            p->setMessageHandler ([] (const juce::String&, const juce::String&) {});
            p->prepareToPlay (48000.0, 16);
        }
    }
    ~Targets() { presetFile.deleteFile(); }
};

void checkInvariants (Processor& p)
{
    const auto& d = p.getDescriptor();
    for (int k = 0; k < d.paramCount; ++k)
    {
        const float v = p.getParameterState().getRawParameterValue (d.params[k].id)->load();
        if (! (std::isfinite (v) && v >= d.params[k].minimum && v <= d.params[k].maximum))
            __builtin_trap();
    }
    for (const float tap : p.getStoredImpulseResponse())
        if (! (std::isfinite (tap) && std::abs (tap) <= 4.0f))
            __builtin_trap();

    juce::AudioBuffer<float> audio (2, 16);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Targets targets;
    if (size > (2u << 20))
        return 0;

    targets.choir.setStateInformation (data, static_cast<int> (size));
    targets.cabinet.setStateInformation (data, static_cast<int> (size));
    checkInvariants (targets.choir);
    checkInvariants (targets.cabinet);

    // The same bytes as a preset file.
    if (targets.presetFile.replaceWithData (data, size))
    {
        targets.choir.loadPresetFile (targets.presetFile);
        targets.cabinet.loadPresetFile (targets.presetFile);
        checkInvariants (targets.choir);
        checkInvariants (targets.cabinet);
    }
    return 0;
}
