// TMain: a plain settings object offered to run-time modules. The host never creates one, and
// nothing copies between it and the settings table.
#pragma once

#include "rt/object.h"

namespace shell {

enum TMainSlot : size_t { TM_IP, TM_PORT, TM_USER, TM_PASSWORD, TM_TIMEOUT, TM_MUTEX, TM_DEV };

// The class, built once on first use.
rt::ClassRef tmainClass();

}  // namespace shell
