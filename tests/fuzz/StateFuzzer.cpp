// libFuzzer target: whatever bytes arrive as host state or as a preset file, the processor must
// not crash, hang, leak or take a value outside its ranges. Built by `make fuzz` only.

#include "core/Processor.h"

#include "tests/support/StateInvariants.h"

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
    juce::AudioBuffer<float> impulse (2, 16);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    if (stateinvariants::parametersOutOfRange (p) != 0 || stateinvariants::unsafeStoredTaps (p) != 0
        || stateinvariants::nonFiniteAfterProcessing (p, impulse) != 0)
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
