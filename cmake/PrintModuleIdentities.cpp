// Run by the build system at configure time: one line per product of the catalog,
// the fields id, name, symbol, plug-in code,
// VST3 category, LV2 URI, instrument (0 or 1) and family, separated by tabs.
#include "core/ModuleIdentity.h"
#include "core/ProductCatalog.h"

#include <cstdio>

int main()
{
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        const auto m = moduleIdentity (id);
        const char* families[] = { "Dynamics", "Colour", "Time", "Instrument" };
        std::printf ("%d\t%s\t%s\t%s\t%s\t%s\t%d\t%s\n", id, m.name.c_str(), m.symbol.c_str(), m.pluginCode.c_str(),
                     m.vst3Category.c_str(), m.lv2Uri.c_str(), m.isInstrument ? 1 : 0,
                     families[static_cast<int> (familyOf (id))]);
    }
    return 0;
}
