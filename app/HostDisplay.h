#pragma once

#include <dlfcn.h>

// Whoever hosts the editor owns the X error handler: the framework installs one only in its own
// standalone applications, never inside a plug-in or a tool like ours. On a display without a
// window manager some window-manager atoms do not exist, and Xlib's default handler would end the
// process over that harmless error (even a tool that only draws off screen connects to ":0" when
// DISPLAY is unset). Call before the framework opens the display; it ignores errors, as a host's
// handler would. Does nothing where Xlib is not installed.
inline void ignoreXErrorsLikeAHost()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
    {
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
        // Kept loaded: the framework opens the same library, and the handler lives in it.
    }
}
