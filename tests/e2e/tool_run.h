// Runs a command line through the shell for a test: its exit code and what it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace e2e {

struct ToolRun {
    int code = -1;       // the exit code; -1 when it did not exit by itself
    std::string output;  // standard output, then standard error when the command sends it there
};

inline ToolRun runTool(const std::string& command) {
    ToolRun r;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) r.output.append(buf, n);
        int status = ::pclose(f);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

}  // namespace e2e
