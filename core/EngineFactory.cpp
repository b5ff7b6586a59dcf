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
            break; // an ID past the Time products' range has no algorithm
        case ProductFamily::Instrument:
            if (vornsuite::InstrumentEngine::hasVoice (productId))
                return std::make_unique<vornsuite::Model<vornsuite::InstrumentEngine>> (productId);
            break; // an ID past the suite

    }
    return nullptr;
}

bool engineAvailable (int productId) noexcept
{
    // Every product of the suite has its algorithm. familyOf files IDs outside the suite under
    // its first and last family; they are no product.
    return productId >= kFirstProductId && productId <= kLastProductId;
}
