#include "core/EngineFactory.h"

#include "core/ProductCatalog.h"
#include "engines/colour/ColourEngine.h"
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/instrument/InstrumentEngine.h"
#include "engines/time/TimeEngine.h"

std::unique_ptr<vornsuite::Engine> createEngine (int productId)
{
    switch (familyOf (productId))
    {
        case ProductFamily::Colour:
            return std::make_unique<vornsuite::Model<vornsuite::ColourEngine>> (productId);
        case ProductFamily::Dynamics:
            return std::make_unique<vornsuite::Model<vornsuite::DynamicsEngine>> (productId);
        case ProductFamily::Time:
            if (vornsuite::TimeEngine::hasAlgorithm (productId))
                return std::make_unique<vornsuite::Model<vornsuite::TimeEngine>> (productId);
            break; // not a Time product
        case ProductFamily::Instrument:
            if (vornsuite::InstrumentEngine::hasVoice (productId))
                return std::make_unique<vornsuite::Model<vornsuite::InstrumentEngine>> (productId);
            break;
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
            return vornsuite::TimeEngine::hasAlgorithm (productId);
        case ProductFamily::Instrument:
            return vornsuite::InstrumentEngine::hasVoice (productId);
    }
    return false;
}
