#include "core/EngineFactory.h"

#include "core/ProductCatalog.h"
#include "engines/colour/ColourEngine.h"

std::unique_ptr<vornsuite::Engine> createEngine (int productId)
{
    switch (familyOf (productId))
    {
        case ProductFamily::Colour:
            return std::make_unique<vornsuite::Model<vornsuite::ColourEngine>> (productId);
        case ProductFamily::Dynamics:
        case ProductFamily::Time:
        case ProductFamily::Instrument:
            break; // their engines are not built yet
    }
    return nullptr;
}

bool engineAvailable (int productId) noexcept
{
    // The families createEngine builds; every Colour product has its algorithm.
    return familyOf (productId) == ProductFamily::Colour;
}
