/*
 * Defines registerSurface with an empty body, so calling it does nothing.
 */
#include "link/surface.h"

#include "rt/registry.h"

namespace net {

void registerSurface() {}

}  // namespace net
