#include "print/surface.h"

#include "rt/registry.h"

namespace print {

void registerSurface() {}

}  // namespace print
