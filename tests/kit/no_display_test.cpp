// The program started without a display says so and ends with code 1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The child's environment is built from this list.
extern char** environ;

namespace {

TEST(KitNoDisplay, ProgramReportsThatGtkCannotStart) {
    const char* bin = std::getenv("TARVELINO_BIN");
    ASSERT_NE(bin, nullptr) << "TARVELINO_BIN must name the program (CTest sets it)";

    std::vector<char*> env;
    // Every variable except DISPLAY is copied, so GTK in the child has no display to open.
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    }
    env.push_back(nullptr);

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stderr goes to the pipe's write end, the read end is closed, and stdout goes
    // to /dev/null.
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = bin;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, bin, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its own write end; otherwise the read loop below would never see end of
    // file.
    close(err[1]);
    ASSERT_EQ(spawned, 0) << "cannot start " << bin;

    std::string stderrText;
    char buf[512];
    // Reads stderr until end of file, before waiting, so a full pipe cannot stall the child.
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) stderrText.append(buf, size_t(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 1 and the GTK start-up message are both required.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(stderrText.find("No a sido posible inicializar GTK+"), std::string::npos) << stderrText;
}

}  // namespace
