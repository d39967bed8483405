// Cases that may crash the program, each run in a program of its own: the running test's
// executable started again, filtered to the running test, with the case's name in its
// environment. The test's body runs that one case when caseToRun() names it, and starts one
// program per case otherwise. Unlike a forked copy, the program has its own display
// connection, so a case may show and destroy windows.
#pragma once

#include <string>

namespace support {

// The case this program was started to run alone, or empty.
std::string caseToRun();

// Runs the running test again in a program of its own for the case `name`; tells how it
// ended: "exit N", "signal N", or "timeout" (ended after `timeoutSeconds`).
std::string runCaseAlone(const std::string& name, int timeoutSeconds = 60);

}  // namespace support
