#pragma once

// What a bare VST3 host needs to look at our modules through the SDK's interfaces alone, shared by
// the Linux module test and the Windows host that runs under Wine: the compatibility interface as
// a host declares it, a memory stream, owning pointers for the SDK's objects, and what a product's
// module must show, worked out from its configured identity. No framework code.

#include "core/ModuleIdentity.h"

// The SDK's headers come in through a plain -I, so our warning flags apply to them; they trip
// -Wshadow and -Wnon-virtual-dtor, which are the SDK's business, not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vsttypes.h>
#pragma GCC diagnostic pop

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// COM objects die through release(), so the SDK's interfaces have no virtual destructor; classes
// built on them would all be flagged by -Wnon-virtual-dtor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The interface hosts query on the compatibility class, declared the way a host declares it. Not
// in the anonymous namespace: with no implementation in this file, the optimiser would be entitled
// to treat calls through a file-local interface as calls of the pure virtual function.
namespace vornhost
{
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
};

using namespace Steinberg;

// The host's objects live as long as whatever hands them over (a stack frame, a playback), so
// references are not counted; each answers for its own interface and FUnknown.
template <typename Interface>
class HostObject : public Interface
{
public:
    explicit HostObject (const TUID& interfaceId) : ownId (interfaceId) {}

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        const bool known = std::memcmp (queried, ownId, sizeof (TUID)) == 0
                           || std::memcmp (queried, FUnknown_iid, sizeof (TUID)) == 0;
        *obj = known ? this : nullptr;
        return known ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    const TUID& ownId;
};

// The smallest stream a host would hand over: it keeps what is written.
class MemoryStream final : public HostObject<IBStream>
{
public:
    MemoryStream() : HostObject (IBStream_iid) {}

    std::string bytes;

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = std::min (static_cast<size_t> (std::max (numBytes, 0)), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32> (count);
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const auto count = static_cast<size_t> (numBytes);
        bytes.resize (std::max (bytes.size(), position + count));
        std::memcpy (bytes.data() + position, buffer, count);
        position += count;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? static_cast<int64> (position)
                                                                         : static_cast<int64> (bytes.size()));
        if (base + pos < 0 || base + pos > static_cast<int64> (bytes.size()))
            return kInvalidArgument;
        position = static_cast<size_t> (base + pos);
        if (result != nullptr)
            *result = base + pos;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = static_cast<int64> (position);
        return kResultOk;
    }

private:
    size_t position = 0;
};

#pragma GCC diagnostic pop

// Written out here rather than taken from the module's source, so a change on either side fails.
const TUID kPluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

constexpr uint32 kManufacturerCode = 0x566F726E; // 'Vorn'

constexpr const char* kVendor = "Vorn Audio";
constexpr const char* kVersion = "0.4.0";

struct ExpectedClass
{
    TUID cid;
    const char* category;
    std::string subCategories;
    uint32 classFlags;
};

// What a host should find in a product's module: the identity the build configured it with
// (pinned to literal values by the catalog tests), and the class IDs formed from its codes.
struct Expected
{
    explicit Expected (int productId)
        : Expected (moduleIdentity (productId))
    {
    }

    explicit Expected (const ModuleIdentity& identity)
        : name (identity.name), instrument (identity.isInstrument), subCategories (identity.vst3Category)
    {
        const auto& code = identity.pluginCode;
        const uint32 pluginCode = static_cast<uint32> (code[0]) << 24 | static_cast<uint32> (code[1]) << 16
                                  | static_cast<uint32> (code[2]) << 8 | static_cast<uint32> (code[3]);
        // In factory order: JUCE's processor and controller, then our compatibility class.
        const TUID processor = INLINE_UID (0xABCDEF01, 0x9182FAEB, kManufacturerCode, pluginCode);
        const TUID controller = INLINE_UID (0xABCDEF01, 0x1234ABCD, kManufacturerCode, pluginCode);
        const TUID compatibility = INLINE_UID (0xABCDEF01, 0xC0DEF00D, kManufacturerCode, pluginCode);
        // The framework tells hosts that its instruments work in their simple I/O mode.
        const uint32 flags = instrument ? static_cast<uint32> (Vst::kSimpleModeSupported) : 0u;
        classes[0] = { {}, "Audio Module Class", subCategories, flags };
        classes[1] = { {}, "Component Controller Class", subCategories, flags };
        classes[2] = { {}, "Plugin Compatibility Class", "", 0u };
        std::memcpy (classes[0].cid, processor, sizeof (TUID));
        std::memcpy (classes[1].cid, controller, sizeof (TUID));
        std::memcpy (classes[2].cid, compatibility, sizeof (TUID));
    }

    std::string name;
    bool instrument;
    std::string subCategories;
    ExpectedClass classes[3];
    const ExpectedClass& processorClass() const { return classes[0]; }
    const ExpectedClass& compatibilityClass() const { return classes[2]; }
};

struct Release
{
    void operator() (FUnknown* object) const { object->release(); }
};
template <typename Interface>
using Owned = std::unique_ptr<Interface, Release>;

template <typename Interface>
Owned<Interface> query (FUnknown& object, const TUID iid)
{
    void* result = nullptr;
    if (object.queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return Owned<Interface> (static_cast<Interface*> (result));
}

template <typename Interface>
Owned<Interface> create (IPluginFactory& factory, const TUID cid, const TUID iid, tresult& result)
{
    void* object = nullptr;
    result = factory.createInstance (cid, iid, &object);
    return Owned<Interface> (static_cast<Interface*> (object));
}

// Bytes, and class IDs, as hex text, so a mismatch shows which bytes differ.
inline std::string hex (const void* bytes, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        char byte[3];
        std::snprintf (byte, sizeof (byte), "%02X", static_cast<const unsigned char*> (bytes)[i]);
        text += byte;
    }
    return text;
}

inline std::string hex (const TUID id) { return hex (id, sizeof (TUID)); }

// The Unicode class infos hold plain ASCII for this product; anything else shows up as '?'.
inline std::string narrow (const char16* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += *text < 0x80 ? static_cast<char> (*text) : '?';
    return result;
}

} // namespace vornhost
