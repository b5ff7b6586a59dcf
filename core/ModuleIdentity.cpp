#include "core/ModuleIdentity.h"

#include "core/ProductCatalog.h"

#include <cctype>
#include <cstdio>

ModuleIdentity moduleIdentity (int productId)
{
    ModuleIdentity identity;
    const auto descriptor = makeDescriptor (productId);
    identity.name = std::string ("Vorn ") + descriptor.name;

    for (const char c : identity.name)
        if (std::isalnum (static_cast<unsigned char> (c)) != 0)
            identity.symbol += c;

    char code[8];
    std::snprintf (code, sizeof (code), "Vv%02d", productId % 100);
    identity.pluginCode = code;

    identity.isInstrument = familyOf (productId) == ProductFamily::Instrument;
    // The drum kit announces itself as a drum machine so hosts list it with their drum instruments.
    identity.vst3Category = ! identity.isInstrument ? "Fx"
                            : isDrumKit (productId) ? "Instrument|Drum"
                                                    : "Instrument|Synth";

    // Keyed on the ID, which never changes, rather than on the name.
    char uri[64];
    std::snprintf (uri, sizeof (uri), "https://vornaudio.com/plugins/vv%02d", productId % 100);
    identity.lv2Uri = uri;
    return identity;
}
