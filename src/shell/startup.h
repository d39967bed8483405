// MAIN, the program's start function, and the start-up it drives.
#pragma once

#include <functional>
#include <string>

#include "rt/value.h"

namespace shell {

// The part of MAIN that shows no window: date settings, public variables, working directories,
// the restart mode when asked for, and the settings table oMain from its defaults and the
// settings file.
void prepareStart(const rt::Value& first, const rt::Value& second);

// MAIN: prepareStart, then the splash with the connection and the synchronisation, the betting
// limits, and the main run-time module until it returns.
void runMain(const rt::Value& first, const rt::Value& second);

// The restart step of the self-update, which the start-up runs in the restart mode with the
// second argument (the expected size) and the path separator. It is no name a module can call.
// Tests replace it; an empty function restores the default.
using RestartStep = std::function<void(const rt::Value& expectedSize, const std::string& separator)>;
void setRestartStep(RestartStep step);

// The main run-time module's file name.
inline constexpr const char* kMainModule = "maintarv.hrb";

}  // namespace shell
