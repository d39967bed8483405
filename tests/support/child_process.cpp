/*
 * Runs helper programs for tests and runs risky code in a forked copy. The ChildProcess
 * constructor spawns its program with standard output on a pipe and reads single bytes until the
 * first newline or a 20 s deadline. The destructor stops and reaps the process. runForked reports
 * how the copy ended.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

extern char** environ;

namespace test {

std::string runForked(const std::function<int()>& body) {
    // Output still buffered at the fork would otherwise be written by both processes.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        // A body that throws ends the copy with code 127.
        int code = 127;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int fds[2];
    // The close-on-exec ends stay out of the program, so only its standard output keeps the pipe
    // open once the parent closes its write end.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) {
        pid_ = -1;
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string got;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        // The 200 ms poll lets the deadline be checked even while the program stays silent.
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        ssize_t n = read(out_, &c, 1);
        // End of file or an error leaves line_ empty, so ready() answers false.
        if (n <= 0) return;
        if (c == '\n') {
            line_ = got;
            return;
        }
        got += c;
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
}

std::string supportDir() { return TARVELINO_SUPPORT_DIR; }

}  // namespace test
