// The restart mode of the self-update: the program was started as a temporary copy of a new
// executable, with the first argument "rename" and the expected size as the second. It ends
// every other running station program, deletes the run-time modules (the synchronisation of
// this start fetches them all again) and copies itself over the station executable, then the
// normal start goes on in this same process.
//
// On this system the station executable is "tarvelino" in the working directory, the running
// copy is the executable of this process (/proc/self/exe), and the other station programs are
// the processes of this user whose executable file is named "tarvelino" (never this process).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "rt/value.h"

namespace update {

struct RestartPlan {
    std::string source;        // the running executable
    std::string destination;   // the station executable
    std::string modulesDir;    // where the run-time modules are kept
    std::string processName;   // the station executable's file name
    std::optional<long long> expectedSize;  // none: any copy of more than 1 byte will do
    int attempts = 30;         // copies tried before the start goes on without the new one
    std::function<void()> pause;  // between attempts; default: 2 seconds
};

// The plan for the working directory with the path separator and the second argument.
RestartPlan restartPlan(const rt::Value& expectedSize, const std::string& separator);

// Ends (SIGKILL) every process of this user, other than this one, whose executable file is
// named `name`. Returns how many were signalled.
int endProcessesNamed(const std::string& name);

// Deletes every "*.hrb" file in the directory (the extension in any letter case).
void deleteModules(const std::string& dir);

// Copies source over destination (through a new file renamed into place, so a failed copy
// never leaves a broken executable), keeping the source's times and permissions. Returns the
// bytes written: 0 when the source cannot be read or the new file cannot be made or put in
// place.
long long copyExecutable(const std::string& source, const std::string& destination);

// The whole restart step. Returns true when the copy reached the expected size.
bool runRestart(const RestartPlan& plan);

}  // namespace update
