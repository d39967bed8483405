#include "results/surface.h"

#include "rt/registry.h"

namespace results {

void registerSurface() {}

}  // namespace results
