#pragma once

#include "core/Engine.h"

#include <memory>

// The engine adapter of a product's family; nullptr for an ID outside the suite, which
// engineAvailable() lets callers refuse up front.
std::unique_ptr<vornsuite::Engine> createEngine (int productId);
bool engineAvailable (int productId) noexcept;
