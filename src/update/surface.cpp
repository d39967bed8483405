/*
 * Registers nothing: registerSurface has an empty body.
 */
#include "update/surface.h"

#include "rt/registry.h"

namespace update {

void registerSurface() {}

}  // namespace update
