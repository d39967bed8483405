#include "support/own_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace support {

namespace {
constexpr const char* kCaseVar = "TARVELINO_OWN_CASE";

std::string waitFor(pid_t pid, int timeoutSeconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "timeout";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}
}  // namespace

std::string caseToRun() {
    const char* c = std::getenv(kCaseVar);
    return c ? c : "";
}

std::string runCaseAlone(const std::string& name, int timeoutSeconds) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string self = "/proc/self/exe";
    std::vector<char*> argv = {self.data(), filter.data(), nullptr};
    std::string var = std::string(kCaseVar) + "=" + name;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(std::string(kCaseVar) + "=", 0) != 0) env.push_back(*e);
    env.push_back(var.data());
    env.push_back(nullptr);
    // The program's output is shown only when the case fails.
    char log[] = "/tmp/tarvelino-case-XXXXXX";
    int fd = mkstemp(log);
    if (fd < 0) return "not started";
    close(fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log, O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        unlink(log);
        return "not started";
    }
    std::string ended = waitFor(pid, timeoutSeconds);
    if (ended != "exit 0") {
        std::ifstream in(log);
        std::ostringstream text;
        text << in.rdbuf();
        std::cerr << "case \"" << name << "\" ended with " << ended << ":\n" << text.str();
    }
    unlink(log);
    return ended;
}
}  // namespace support
