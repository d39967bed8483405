// What the start-up takes from the command line.
#pragma once

#include <string>

#include "rt/value.h"

namespace shell {

// The settings file named by the first argument ("--config=" anywhere in it: everything after
// its first "="), else "parley.ini".
std::string settingsFileName(const rt::Value& first);

// The first argument selects the restart mode of the self-update when it is exactly "rename".
bool isRestartMode(const rt::Value& first);

}  // namespace shell
