#pragma once

// A VST3 module loaded and entered the way a Linux host does it (dlopen, ModuleEntry,
// GetPluginFactory), and left and unloaded in reverse order. No framework code.

#include "tests/support/BareVst3Host.h"

#include <dlfcn.h>

#include <string>

namespace vornhost
{

// The module, loaded and entered the way a host does it; left and unloaded in reverse order.
class LoadedModule
{
public:
    explicit LoadedModule (const char* binary)
    {
        handle = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }

        auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        leave = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (dlsym (handle, "GetPluginFactory"));
        if (entry == nullptr || leave == nullptr || getFactory == nullptr)
        {
            error = "an entry point is missing";
            return;
        }

        entered = entry (handle);
        if (! entered)
        {
            error = "ModuleEntry failed";
            return;
        }

        factory.reset (getFactory());
        if (factory == nullptr)
            error = "GetPluginFactory returned nothing";
    }

    ~LoadedModule()
    {
        factory.reset();
        if (entered)
            leave();
        if (handle != nullptr)
            dlclose (handle);
    }

    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    Owned<IPluginFactory> factory;
    std::string error;

private:
    void* handle = nullptr;
    bool (*leave)() = nullptr;
    bool entered = false;
};

} // namespace vornhost
