// The runtime's garbage collector for shared values that refer to themselves.
#pragma once

#include <cstddef>

namespace rt {

// Frees arrays, hashes, objects and blocks that only keep each other alive. `all` asks for a
// full pass. Returns the number of values freed.
std::size_t collectGarbage(bool all = false);

}  // namespace rt
