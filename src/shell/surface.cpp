/*
 * registerSurface has an empty body; programMain calls it before running the program.
 */
#include "shell/surface.h"

#include "rt/registry.h"

namespace shell {

void registerSurface() {}

}  // namespace shell
