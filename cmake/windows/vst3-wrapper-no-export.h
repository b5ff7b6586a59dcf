// Forced into JUCE's VST3 wrapper source in the Windows build only. The wrapper's GetPluginFactory
// is compiled as juceGetPluginFactory (cmake/VornPlugin.cmake) and marked for export by the SDK's
// SMTG_EXPORT_SYMBOL, and on Windows a dllexport attribute exports a function from the DLL
// whatever the module definition file lists. The SDK's platform header is read here first and
// the macro emptied, so the header's include guard keeps it empty for the rest of the wrapper;
// InitDll and ExitDll carry their own dllexport and stay exported.
#pragma once

#include <pluginterfaces/base/fplatform.h>

#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL
