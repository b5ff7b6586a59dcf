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
    // Every Colour product has its algorithm; the Dynamics engine passes the products it has no
    // algorithm for through, which is no product to offer.
    switch (familyOf (productId))
    {
        case ProductFamily::Colour:
            return true;
        case ProductFamily::Dynamics:
            return vornsuite::DynamicsEngine::hasAlgorithm (productId);
        case ProductFamily::Time:
        case ProductFamily::Instrument:
            break;
    }
    return false;
}
