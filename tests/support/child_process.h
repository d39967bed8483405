// A helper process that a test starts: a loopback server written in Python, for instance. The
// process prints one line when it is ready (its port); the constructor waits for that line.
// The process is ended (SIGTERM, then reaped) when the object goes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

class ChildProcess {
public:
    // Runs argv[0] (searched in PATH) with the arguments; waits up to 20 s for the first line
    // of its standard output. Standard error passes through.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool ready() const { return !line_.empty(); }
    const std::string& line() const { return line_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string line_;
};

// Runs `body` in a forked copy of this process, for code that might crash the program, and
// tells how the copy ended: "exit N" with the body's result N, or "signal N" (a crash). The copy
// ends with _exit, so it flushes nothing the parent shares with it (such as an X connection):
// the body must not talk to the display.
std::string runForked(const std::function<int()>& body);

// The folder of the test support sources (its scripts live in servers/).
std::string supportDir();

}  // namespace test
