// Entry point of the reference engines module: the same engines as the shipping build, compiled
// with the library's transcendental functions (VORN_REFERENCE_MATH=1). Everything else in the
// module is hidden, so its engines never collide with the shipping ones of the test binary.

#include "core/EngineFactory.h"

extern "C" __attribute__ ((visibility ("default"))) vornsuite::Engine* vornCreateReferenceEngine (int productId)
{
    return createEngine (productId).release();
}
