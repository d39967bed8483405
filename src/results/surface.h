// The public functions and classes this subsystem offers to run-time modules by name.
#pragma once

namespace results {

void registerSurface();

}  // namespace results
