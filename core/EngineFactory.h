#pragma once

#include "core/Engine.h"

#include <memory>

// The engine adapter of a product's family. Products whose algorithm is not part of this code
// base yet give nullptr; engineAvailable() lets callers refuse such products up front.
std::unique_ptr<vornsuite::Engine> createEngine (int productId);
bool engineAvailable (int productId) noexcept;
