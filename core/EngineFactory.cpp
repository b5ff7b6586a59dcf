#include "core/EngineFactory.h"

#include "core/ProductCatalog.h"
#include "engines/colour/ColourEngine.h"
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/instrument/InstrumentEngine.h"
#include "engines/time/TimeEngine.h"

std::unique_ptr<vornsuite::Engine> createEngine (int productId)
{
    // familyOf files IDs outside the suite under its first and last family; they get no engine.
    if (! engineAvailable (productId))
        return nullptr;

    switch (familyOf (productId))
    {
        case ProductFamily::Colour:
            return std::make_unique<vornsuite::Model<vornsuite::ColourEngine>> (productId);
        case ProductFamily::Dynamics:
            return std::make_unique<vornsuite::Model<vornsuite::DynamicsEngine>> (productId);
        case ProductFamily::Time:
            return std::make_unique<vornsuite::Model<vornsuite::TimeEngine>> (productId);
        case ProductFamily::Instrument:
            return std::make_unique<vornsuite::Model<vornsuite::InstrumentEngine>> (productId);
    }
    return nullptr;
}

bool engineAvailable (int productId) noexcept
{
    // Every product of the suite has its algorithm. familyOf files IDs outside the suite under
    // its first and last family; they are no product.
    return productId >= kFirstProductId && productId <= kLastProductId;
}
