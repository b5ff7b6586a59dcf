// The VST3 module's entry point. JUCE's client builds the factory for the processor and the edit
// controller, but JUCE 7.0.5 has no way to register a third class, and hosts look for a
// "Plugin Compatibility Class" to learn which processor class IDs a module stands for. So JUCE's
// GetPluginFactory is compiled under the name juceGetPluginFactory (cmake/VornPlugin.cmake) and
// the factory exported here answers for JUCE's classes by forwarding and for the compatibility
// class itself. Whatever differs between products comes from the JucePlugin_* definitions that
// juce_add_plugin sets, so the same file serves every product of the suite.

// The SDK's headers reach us through a plain -I, so our warning flags apply to them; they trip
// -Wshadow and -Wnon-virtual-dtor, which are the SDK's business, not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/vsttypes.h>
#pragma GCC diagnostic pop

#include "core/CompatibilityJson.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#if ! defined(JucePlugin_Name) || ! defined(JucePlugin_Manufacturer) || ! defined(JucePlugin_VersionString) \
    || ! defined(JucePlugin_ManufacturerCode) || ! defined(JucePlugin_PluginCode)
#error "Vst3Factory.cpp belongs to a plug-in's VST3 target, where juce_add_plugin defines JucePlugin_*"
#endif

// JUCE's own factory function, renamed at compile time. Declared hidden because the linker gives
// a symbol the strictest visibility any object file asks for: JUCE's definition is marked for
// export, and this keeps it from becoming a second factory entry point in the module even if the
// version script is ever left out. A Windows DLL has no symbol visibility, only dllexport, which
// the Windows build takes off JUCE's definition (cmake/windows/vst3-wrapper-no-export.h).
#if defined(_WIN32)
#define VORN_MODULE_LOCAL
#else
#define VORN_MODULE_LOCAL __attribute__ ((visibility ("hidden")))
#endif
extern "C" VORN_MODULE_LOCAL Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace vornsuite
{

// COM objects die through release(), never through delete on an interface pointer, so the SDK's
// interfaces have no virtual destructor and -Wnon-virtual-dtor would flag every class built on them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Declared here because the SDK that Debian's JUCE carries (3.7.2) predates this interface. Hosts
// identify it by the IID alone, so this declaration can give way to the SDK's header once we build
// with an SDK that has one.
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    // Writes a UTF-8 JSON array: for each processor class of the module, the class IDs it replaces.
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)
DEF_CLASS_IID (IPluginCompatibility)

namespace
{

using namespace Steinberg;

constexpr const char8* kCompatibilityClassCategory = "Plugin Compatibility Class";

const TUID kCompatibilityClassId = INLINE_UID (0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode,
                                               JucePlugin_PluginCode);

// A class ID in the text form hosts print and compare: 32 upper-case hex digits, as the SDK's
// FUID::toString writes them.
struct ClassIdText
{
    char8 digits[33] {};
};

// Compared byte-wise because identifiers handed in by a host are plain char pointers with no
// alignment promise.
bool sameId (const void* a, const TUID b) noexcept
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

// Class IDs (32 hex digits) of older processor classes this product stands in for. No product
// of the suite replaces one yet.
const std::vector<std::string> kReplacedClassIds {};

const PClassInfo2& compatibilityClassInfo2()
{
    static const PClassInfo2 info (kCompatibilityClassId, PClassInfo::kManyInstances, kCompatibilityClassCategory,
                                   JucePlugin_Name, 0, "", JucePlugin_Manufacturer, JucePlugin_VersionString,
                                   kVstVersionString);
    return info;
}

// Atomic reference count for the objects handed to the host: hosts may add and drop references
// from their scanner, UI and audio threads.
class RefCount
{
public:
    uint32 add() noexcept { return count.fetch_add (1, std::memory_order_relaxed) + 1; }
    uint32 drop() noexcept { return count.fetch_sub (1, std::memory_order_acq_rel) - 1; }

    // Adds a reference only while the object is alive; false once the count has reached zero.
    bool addIfAlive() noexcept
    {
        auto current = count.load (std::memory_order_relaxed);
        while (current != 0)
            if (count.compare_exchange_weak (current, current + 1, std::memory_order_acq_rel,
                                             std::memory_order_relaxed))
                return true;
        return false;
    }

private:
    std::atomic<uint32> count { 1 };
};

class CompatibilityInfo final : public IPluginCompatibility
{
public:
    explicit CompatibilityInfo (const ClassIdText& processorClass) noexcept : processor (processorClass) {}

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameId (queried, IPluginCompatibility_iid) || sameId (queried, FUnknown_iid))
        {
            refs.add();
            *obj = static_cast<IPluginCompatibility*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return refs.add(); }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = refs.drop();
        if (remaining == 0)
            delete this;
        return remaining;
    }

    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;

        if (processor.digits[0] == 0)
            return kInternalError;

        // No exception may escape into the host, not even the string's allocation failing.
        std::string json;
        try
        {
            json = compatibilityJson (processor.digits, kReplacedClassIds);
        }
        catch (...)
        {
            return kOutOfMemory;
        }

        const auto length = static_cast<int32> (json.size());
        int32 written = 0;
        if (stream->write (json.data(), length, &written) != kResultOk || written != length)
            return kResultFalse;
        return kResultOk;
    }

private:
    RefCount refs;
    const ClassIdText processor;
};

class ModuleFactory;

// The factory handed to hosts. Hosts call GetPluginFactory several times and expect the same
// object back while they hold it; the mutex also serialises our calls into JUCE's factory
// singleton, which has no locking of its own.
std::mutex factoryMutex;
ModuleFactory* liveFactory = nullptr; // guarded by factoryMutex

class ModuleFactory final : public IPluginFactory3
{
public:
    // Takes over one reference to JUCE's factory.
    explicit ModuleFactory (IPluginFactory3* factoryFromJuce) noexcept
        : juce (factoryFromJuce), juceClassCount (factoryFromJuce->countClasses())
    {
        // The compatibility class speaks for the processor class JUCE registered, read from
        // JUCE's own class list rather than rebuilt from how JUCE happens to form its IDs.
        for (int32 i = 0; i < juceClassCount; ++i)
        {
            PClassInfo info;
            if (juce->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                FUID::fromTUID (info.cid).toString (processorClass.digits);
                break;
            }
        }
    }

    ~ModuleFactory() { juce->release(); }

    ModuleFactory (const ModuleFactory&) = delete;
    ModuleFactory& operator= (const ModuleFactory&) = delete;

    bool addRefIfAlive() noexcept { return refs.addIfAlive(); }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        *obj = interfaceFor (queried);
        if (*obj == nullptr)
            return kNoInterface;

        refs.add();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return refs.add(); }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = refs.drop();
        if (remaining == 0)
        {
            // Under the lock, so GetPluginFactory neither hands out this object nor asks JUCE for
            // its factory while ours is letting go of it.
            const std::lock_guard<std::mutex> lock (factoryMutex);
            if (liveFactory == this)
                liveFactory = nullptr;
            delete this;
        }
        return remaining;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;

        const auto result = juce->getFactoryInfo (info);
        // Hosts only read the Unicode class infos, which are the ones that carry the names, when
        // the factory says its strings are Unicode. JUCE's default flags say so today; this keeps
        // it true whatever the wrapper does.
        if (result == kResultOk)
            info->flags |= PFactoryInfo::kUnicode;
        return result;
    }

    int32 PLUGIN_API countClasses() override { return juceClassCount + 1; }

    // JUCE indexes its class list without checking the index, so only indices it owns reach it.
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (info == nullptr || ! isValidIndex (index))
            return kInvalidArgument;
        if (index < juceClassCount)
            return juce->getClassInfo (index, info);

        const auto& full = compatibilityClassInfo2();
        *info = PClassInfo (full.cid, full.cardinality, full.category, full.name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (info == nullptr || ! isValidIndex (index))
            return kInvalidArgument;
        if (index < juceClassCount)
            return juce->getClassInfo2 (index, info);

        *info = compatibilityClassInfo2();
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (info == nullptr || ! isValidIndex (index))
            return kInvalidArgument;
        if (index < juceClassCount)
            return juce->getClassInfoUnicode (index, info);

        // Widened the way JUCE widens its own class infos, so all three classes read alike.
        *info = PClassInfoW();
        info->fromAscii (compatibilityClassInfo2());
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString requestedIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || requestedIid == nullptr)
            return kInvalidArgument;

        if (! sameId (cid, kCompatibilityClassId))
            return juce->createInstance (cid, requestedIid, obj);

        TUID queried;
        std::memcpy (queried, requestedIid, sizeof (TUID));

        auto* instance = new (std::nothrow) CompatibilityInfo (processorClass);
        if (instance == nullptr)
            return kOutOfMemory;
        const auto result = instance->queryInterface (queried, obj);
        instance->release(); // the host's reference, if any, is the one queryInterface added
        return result;
    }

    // JUCE passes the host context on to the processors and controllers it creates.
    tresult PLUGIN_API setHostContext (FUnknown* context) override { return juce->setHostContext (context); }

private:
    bool isValidIndex (int32 index) const noexcept { return index >= 0 && index <= juceClassCount; }

    void* interfaceFor (const TUID queried) noexcept
    {
        if (sameId (queried, IPluginFactory3_iid))
            return static_cast<IPluginFactory3*> (this);
        if (sameId (queried, IPluginFactory2_iid))
            return static_cast<IPluginFactory2*> (this);
        if (sameId (queried, IPluginFactory_iid))
            return static_cast<IPluginFactory*> (this);
        if (sameId (queried, FUnknown_iid))
            return static_cast<FUnknown*> (this);
        return nullptr;
    }

    RefCount refs;
    IPluginFactory3* const juce;
    const int32 juceClassCount;
    ClassIdText processorClass; // empty if JUCE registered no processor class
};

#pragma GCC diagnostic pop

IPluginFactory* acquireFactory()
{
    const std::lock_guard<std::mutex> lock (factoryMutex);

    // A factory whose count already reached zero is being destroyed on another thread; it is
    // replaced rather than revived.
    if (liveFactory != nullptr && liveFactory->addRefIfAlive())
        return liveFactory;

    auto* factoryFromJuce = juceGetPluginFactory();
    if (factoryFromJuce == nullptr)
        return nullptr;

    // JUCE 7's factory implements IPluginFactory3; one that does not means the wrapper changed
    // under us, and a module that fails to load says so more clearly than one missing classes.
    IPluginFactory3* factory3 = nullptr;
    const auto found = factoryFromJuce->queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&factory3));
    factoryFromJuce->release();
    if (found != kResultOk || factory3 == nullptr)
        return nullptr;

    // Nothing may throw out of a C entry point into the host.
    liveFactory = new (std::nothrow) ModuleFactory (factory3);
    if (liveFactory == nullptr)
        factory3->release();
    return liveFactory;
}

} // namespace
} // namespace vornsuite

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return vornsuite::acquireFactory();
}
