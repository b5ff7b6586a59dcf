#pragma once

#include <dlfcn.h>

// Hosts own the X error handler; the framework installs none inside a plug-in. Under a bare
// virtual display (no window manager) some window-manager atoms do not exist, and Xlib's default
// handler would end the test host over that harmless error. Call once the display is open (after
// juce::Desktop::getInstance()); it ignores errors as a host's handler would.
inline void handleXErrorsLikeAHost()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
    {
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
        dlclose (xlib);
    }
}
