#include "core/EngineFactory.h"

#include "core/ProductCatalog.h"
#include "engines/colour/ColourEngine.h"
#include "engines/dynamics/DynamicsEngine.h"

std::unique_ptr<vornsuite::Engine> createEngine (int productId)
{
    switch (familyOf (productId))
    {
        case ProductFamily::Colour:
            return std::make_unique<vornsuite::Model<vornsuite::ColourEngine>> (productId);
        case ProductFamily::Dynamics:
            return std::make_unique<vornsuite::Model<vornsuite::DynamicsEngine>> (productId);
        case ProductFamily::Time:
        case ProductFamily::Instrument:
            break; // their engines are not built yet
    }
    return nullptr;
}

bool engineAvailable (int productId) noexcept
{
    // familyOf files IDs outside the suite under its first and last family; they are no product.
    if (productId < kFirstProductId || productId > kLastProductId)
        return false;

    switch (familyOf (productId))
    {
        case ProductFamily::Colour:
        case ProductFamily::Dynamics:
            return true;
        case ProductFamily::Time:
        case ProductFamily::Instrument:
            break;
    }
    return false;
}
