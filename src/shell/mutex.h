// Mutex objects handed to run-time modules (the host itself never locks them).
#pragma once

#include "rt/value.h"

namespace shell {

// A new mutex object (class "MUTEX", carrying a native mutex).
rt::Value newMutex();

}  // namespace shell
