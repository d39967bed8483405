#include "rt/gc.h"

namespace rt {

// Stand-in until the cycle collector lands: nothing is collected.
std::size_t collectGarbage(bool) { return 0; }

}  // namespace rt
