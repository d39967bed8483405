// Tests run as programs of their own: a fresh process of this test program with its own display
// connection, for cases that may end the program from inside the GUI (an X error, a GTK
// assertion, a crash at the next expose) or hang it.
#pragma once

#include <string>
#include <vector>

namespace test {

// Runs the test named `test` ("Suite.DISABLED_Case": such tests run only this way) with the
// extra environment `env` ("NAME=value"). Tells how it ended: "exit N", "signal N", or "hang"
// when it did not end within `seconds` (it is then killed). `output` gets what it wrote.
std::string runOwnTest(const std::string& test, const std::vector<std::string>& env,
                       std::string* output = nullptr, int seconds = 60);

}  // namespace test

namespace support {

// Cases of one test, each in a program of its own: the running test started again with the
// case's name in its environment. The test's body runs that one case when caseToRun() names
// it, and starts one program per case otherwise.

// The case this program was started to run alone, or empty.
std::string caseToRun();

// Runs the running test again for the case `name`; tells how it ended: "exit N", "signal N",
// or "timeout" (ended after `timeoutSeconds`). Its output is shown when it did not exit 0.
std::string runCaseAlone(const std::string& name, int timeoutSeconds = 60);

}  // namespace support
