// One test of this test program run as a program of its own: a fresh process with its own
// display connection, for cases that may end the program from inside the GUI (an X error, a
// GTK assertion, a crash at the next expose) or hang it.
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
