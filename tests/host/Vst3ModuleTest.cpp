// Loads every built VST3 module the way a host does (dlopen, ModuleEntry, GetPluginFactory) and
// checks what a host gets to see through the SDK's interfaces alone: the factory, its three classes,
// the compatibility JSON, a processor that comes up without a host, and an export table holding
// nothing but the three entry points. No JUCE here, so nothing of the module's own code is shared
// with it; the expected names come from the catalog.

#include "tests/support/BareVst3Host.h"
#include "tests/support/BuiltModuleTesting.h"
#include "tests/support/LoadedVst3Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace
{

using namespace Steinberg;
using namespace vornhost;

// Saved host projects find a plug-in again by its class IDs, so a few are written out in full:
// a change to how IDs are formed fails here even if the rule above changed along with it.
struct PinnedIds
{
    int productId;
    const char* processor;
    const char* controller;
};
constexpr PinnedIds kPinnedIds[] = {
    { 9, "ABCDEF019182FAEB566F726E56763039", "ABCDEF011234ABCD566F726E56763039" },
    { 42, "ABCDEF019182FAEB566F726E56763432", "ABCDEF011234ABCD566F726E56763432" },
    { 51, "ABCDEF019182FAEB566F726E56763531", "ABCDEF011234ABCD566F726E56763531" },
    { 55, "ABCDEF019182FAEB566F726E56763535", "ABCDEF011234ABCD566F726E56763535" },
    { 61, "ABCDEF019182FAEB566F726E56763631", "ABCDEF011234ABCD566F726E56763631" },
};

class Vst3Module : public ::testing::TestWithParam<BuiltModule>
{
protected:
    void SetUp() override { ASSERT_NE (module.factory, nullptr) << module.error; }

    LoadedModule module { GetParam().vst3Binary };
    const Expected expected { GetParam().productId };
};


TEST_P (Vst3Module, FactoryNamesTheVendorAndListsThreeClasses)
{
    PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, kVendor);
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_NE (info.flags & PFactoryInfo::kUnicode, 0);
    EXPECT_EQ (module.factory->countClasses(), 3);
}

TEST_P (Vst3Module, EveryClassInfoVersionDescribesTheSameClass)
{
    auto factory2 = query<IPluginFactory2> (*module.factory, IPluginFactory2_iid);
    auto factory3 = query<IPluginFactory3> (*module.factory, IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int32 index = 0; index < 3; ++index)
    {
        const auto& expectedClass = expected.classes[index];
        SCOPED_TRACE (expectedClass.category);
        const auto* name = expected.name.c_str();

        PClassInfo info;
        ASSERT_EQ (module.factory->getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (hex (info.cid), hex (expectedClass.cid));
        EXPECT_STREQ (info.category, expectedClass.category);
        EXPECT_STREQ (info.name, name);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        PClassInfo2 info2;
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (hex (info2.cid), hex (expectedClass.cid));
        EXPECT_STREQ (info2.category, expectedClass.category);
        EXPECT_STREQ (info2.name, name);
        EXPECT_EQ (std::string (info2.subCategories), expectedClass.subCategories);
        EXPECT_STREQ (info2.vendor, kVendor);
        EXPECT_STREQ (info2.version, kVersion);
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);
        EXPECT_EQ (info2.classFlags, expectedClass.classFlags);
        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);

        PClassInfoW infoW;
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (hex (infoW.cid), hex (expectedClass.cid));
        EXPECT_STREQ (infoW.category, expectedClass.category);
        EXPECT_EQ (narrow (infoW.name), name);
        EXPECT_EQ (std::string (infoW.subCategories), expectedClass.subCategories);
        EXPECT_EQ (narrow (infoW.vendor), kVendor);
        EXPECT_EQ (narrow (infoW.version), kVersion);
        EXPECT_EQ (narrow (infoW.sdkVersion), kVstVersionString);
        EXPECT_EQ (infoW.classFlags, expectedClass.classFlags);
        EXPECT_EQ (infoW.cardinality, PClassInfo::kManyInstances);
    }

    // Past either end there is no class; JUCE's own lookup would read outside its list.
    PClassInfo2 outside;
    EXPECT_EQ (factory2->getClassInfo2 (3, &outside), kInvalidArgument);
    EXPECT_EQ (factory2->getClassInfo2 (-1, &outside), kInvalidArgument);

    for (const auto& pinned : kPinnedIds)
    {
        if (pinned.productId != GetParam().productId)
            continue;
        PClassInfo processor, controller;
        ASSERT_EQ (module.factory->getClassInfo (0, &processor), kResultOk);
        ASSERT_EQ (module.factory->getClassInfo (1, &controller), kResultOk);
        EXPECT_EQ (hex (processor.cid), pinned.processor);
        EXPECT_EQ (hex (controller.cid), pinned.controller);
    }
}

TEST_P (Vst3Module, CompatibilityClassAnswersTheEmptyListForAModuleThatReplacesNothing)
{
    tresult result = kResultFalse;
    auto compatibility = create<IPluginCompatibility> (*module.factory, expected.compatibilityClass().cid,
                                                       kPluginCompatibilityIid, result);
    ASSERT_EQ (result, kResultOk);
    ASSERT_NE (compatibility, nullptr);

    // Validators reject an entry with no old class ID; a module that replaces nothing says []
    // and not a byte more (the stream keeps everything written, terminator included).
    MemoryStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    EXPECT_EQ (stream.bytes, std::string ("[]"));

    // Asked for an interface it lacks, the class hands out nothing rather than a wrong pointer.
    auto wrong = create<Vst::IComponent> (*module.factory, expected.compatibilityClass().cid, Vst::IComponent_iid,
                                          result);
    EXPECT_EQ (result, kNoInterface);
    EXPECT_EQ (wrong, nullptr);
}

// JUCE's wrapper runs its own message thread on Linux, so the processor needs neither a host
// context nor a host event loop to come up.
TEST_P (Vst3Module, ProcessorInitialisesWithoutAHostContext)
{
    tresult result = kResultFalse;
    auto component = create<Vst::IComponent> (*module.factory, expected.processorClass().cid, Vst::IComponent_iid,
                                              result);
    ASSERT_EQ (result, kResultOk);
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    // An effect has one stereo bus in and one out; an instrument takes notes on an event bus
    // and has no audio input at all.
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), expected.instrument ? 0 : 1);
    ASSERT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), expected.instrument ? 1 : 0);
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        if (direction == Vst::kInput && expected.instrument)
            continue;
        SCOPED_TRACE (direction == Vst::kInput ? "input" : "output");
        Vst::BusInfo bus {};
        ASSERT_EQ (component->getBusInfo (Vst::kAudio, direction, 0, bus), kResultOk);
        EXPECT_EQ (bus.channelCount, 2);
    }

    EXPECT_EQ (component->terminate(), kResultOk);
}

std::string shellQuoted (const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}

// A host only ever looks up the three entry points. Anything else exported takes part in the
// process-wide symbol lookup, where a host or another module loaded with RTLD_GLOBAL could end up
// calling this module's copy of a function (a different JUCE build, say) or this module theirs.
TEST_P (Vst3Module, ExportsOnlyTheThreeEntryPoints)
{
    const auto command = "nm -D --defined-only " + shellQuoted (GetParam().vst3Binary) + " 2>&1";
    auto* pipe = popen (command.c_str(), "r");
    ASSERT_NE (pipe, nullptr);

    std::string output;
    char buffer[512];
    while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
        output += buffer;
    ASSERT_EQ (pclose (pipe), 0) << output;

    std::set<std::string> exported;
    std::istringstream lines (output);
    for (std::string line; std::getline (lines, line);)
    {
        std::istringstream fields (line);
        std::string address, type, name;
        if (! (fields >> address >> type >> name))
            continue;
        name = name.substr (0, name.find ('@'));
        // Version-node names ('A') and the loader's _init/_fini, which some linkers put into the
        // dynamic table, are linker bookkeeping rather than anything a host or module can call.
        if (type == "A" || name == "_init" || name == "_fini")
            continue;
        exported.insert (name);
    }

    EXPECT_EQ (exported, (std::set<std::string> { "GetPluginFactory", "ModuleEntry", "ModuleExit" })) << output;
}

INSTANTIATE_TEST_SUITE_P (Modules, Vst3Module, testing::ValuesIn (modulesUnderTest()), moduleName);

} // namespace
