#include "core/EngineFactory.h"

#include "engines/colour/ColourEngine.h"

std::unique_ptr<vornsuite::Engine> createEngine (int productId)
{
    // Same order of tests as the catalog's family ranges.
    if (productId < 21)
        return nullptr; // Dynamics / EQ engine not built yet
    if (productId >= 49 && productId <= 54)
        return std::make_unique<vornsuite::Model<vornsuite::ColourEngine>> (productId);
    if (productId < 31)
        return std::make_unique<vornsuite::Model<vornsuite::ColourEngine>> (productId);
    if (productId > 48)
        return nullptr; // instrument engine not built yet
    return nullptr;     // time and space engine not built yet
}

bool engineAvailable (int productId) noexcept
{
    const bool colour = (productId >= 21 && productId <= 30) || (productId >= 49 && productId <= 54);
    return colour && vornsuite::ColourEngine::hasAlgorithm (productId);
}
