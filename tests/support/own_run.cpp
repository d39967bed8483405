/*
 * Runs one test of this program in a child process and reports how it ended. runOwnTest spawns
 * /proc/self/exe with a GoogleTest filter and joins the child's stdout and stderr into one pipe.
 * It reads that pipe until end of file, or kills the child once the deadline passes. runCaseAlone
 * reruns the current test with the case's name in TARVELINO_OWN_CASE, which caseToRun reads back
 * in the child.
 */
#include "support/own_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

extern char** environ;

namespace test {

std::string runOwnTest(const std::string& test, const std::vector<std::string>& env,
                       std::string* output, int seconds) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copies made on its descriptors
    // 1 and 2 reach it.
    if (pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test,
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars = env;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::fflush(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close here, or read would never see end of file and every run
    // would last until the deadline.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return "no spawn";
    }
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool hung = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // A timeout, an interrupted poll and a failed poll all loop back, so the time left is
        // checked again.
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        // Zero means every write end is closed: the child, and whatever inherited its output, has
        // exited.
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    // Reaps the child, also after SIGKILL, and waits again when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output) *output = out;
    if (hung) return "hang";
    // A child ended by SIGSEGV gives "signal 11"; a test that fails gives "exit 1".
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

}  // namespace test

namespace support {

namespace {
constexpr const char* kCaseVar = "TARVELINO_OWN_CASE";
}  // namespace

std::string caseToRun() {
    const char* c = std::getenv(kCaseVar);
    return c ? c : "";
}

std::string runCaseAlone(const std::string& name, int timeoutSeconds) {
    // This is null outside a running test, so the function must be called from a test's body.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string output;
    // The case's variable comes first, so it names this case even where the environment
    // already holds one.
    std::string ended = test::runOwnTest(std::string(info->test_suite_name()) + "." + info->name(),
                                         {std::string(kCaseVar) + "=" + name}, &output, timeoutSeconds);
    if (ended == "hang") ended = "timeout";
    if (ended != "exit 0") std::cerr << "case \"" << name << "\" ended with " << ended << ":\n" << output;
    return ended;
}

}  // namespace support
