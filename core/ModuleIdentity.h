#pragma once

#include <string>

// What a host reads about a product's plug-in module before it creates a processor, derived from
// the catalog alone. The build system asks for it at configure time (cmake/PrintModuleIdentities.cpp)
// to configure each module, so names, codes and categories cannot drift from the catalog.

struct ModuleIdentity
{
    std::string name;         // "Vorn " + the product name; plug-in name and module file name
    std::string symbol;       // the name without spaces or punctuation: build target, LV2 binary
    std::string pluginCode;   // "Vv" + the two-digit product ID
    std::string vst3Category; // "Fx", "Instrument|Synth" or "Instrument|Drum"
    std::string lv2Uri;       // stable per product; never derived from anything that may be renamed
    bool isInstrument = false;
};

ModuleIdentity moduleIdentity (int productId);
