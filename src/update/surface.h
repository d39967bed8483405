// The public functions and classes this subsystem offers to run-time modules by name.
#pragma once

namespace update {

void registerSurface();

}  // namespace update
