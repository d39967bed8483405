// The server program's options: values that do not fit are refused with the usage line, and
// the largest that do are served as given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/frame.h"
#include "support/loopback_client.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh server process whose standard error lands in a console file, so start,
// exitStatus, console and port work together on pid_ and dir_.
class ServerOptions : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the running test's name, so no two tests share
        // a console or data folder, even when test processes run side by side.
        dir_ = fs::temp_directory_path() / ("tarvelino-options-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears whatever an earlier run with the same process id and test name
        // left behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // pid_ is above zero only while a started server has not been reaped by exitStatus; the
        // kill and wait then leave neither a running process nor a zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }
    // Starts the server with these options after a free port and the data folder.
    void start(const std::vector<std::string>& options) {
        const std::string console = (dir_ / "console").string();
        const std::string data = (dir_ / "data").string();
        // "--port 0" leaves the choice of port to the server, which port() later reads from the
        // console; the test's own options are appended after these fixed ones.
        std::vector<std::string> args = {TARVELINO_SERVER_BIN, "--port", "0", "--data", data};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // In the child, stderr is redirected to the console file; exit code 126 means that
            // file could not be opened and 127 means execv failed, and neither equals the 2 the
            // refusal test expects.
            if (!std::freopen(console.c_str(), "w", stderr)) ::_exit(126);
            std::vector<char*> argv;
            // execv takes non-const char pointers; args is a local copy here, so each string's
            // data() is writable and stays valid until the exec.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(TARVELINO_SERVER_BIN, argv.data());
            ::_exit(127);
        }
    }
    // Its exit status once it ends within five seconds; nothing when it runs on (it is then
    // ended).
    std::optional<int> exitStatus() {
        // 100 polls at 50 ms intervals give the five-second bound.
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A server ended by a signal is reported as -1, so it can never match an expected
                // exit code such as 2.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Clearing pid_ after the reap keeps TearDown from signalling or waiting on a process id
        // the system may have reused.
        pid_ = -1;
        return std::nullopt;
    }
    std::string console() const {
        // The file is read whole on each call, so later calls also see what the server wrote
        // since; a missing file yields empty text.
        std::ifstream in(dir_ / "console");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Its port, from the console's first line; 0 when it did not start.
    int port() const {
        // The server writes its listening line some time after start returns, so this polls up to
        // 200 times at 50 ms, about ten seconds.
        for (int i = 0; i < 200; ++i) {
            std::istringstream in(console());
            std::string line;
            if (std::getline(in, line) && line.rfind("listening on 127.0.0.1:", 0) == 0)
                return std::stoi(line.substr(line.rfind(':') + 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    fs::path dir_;
    pid_t pid_ = -1;
};

TEST_F(ServerOptions, ValuesThatDoNotFitAreRefusedWithTheUsageLine) {
    // Both timeouts and the statement limit of 10000000000 are above 2^32 - 1 (4294967295); a
    // statement limit of 0 is refused as well.
    const std::vector<std::string> refused[] = {
        {"--timeout", "10000000000"},
        {"--timeout", "99999999999999999999"},
        {"--memory-budget", "17592186044416"},  // 2^44 MB: 2^64 bytes
        {"--statement-limit", "10000000000"},
        {"--statement-limit", "0"},
    };
    // exitStatus reaps each server before the next start overwrites pid_, so only one server runs
    // at a time.
    for (const std::vector<std::string>& options : refused) {
        start(options);
        // When the server is still running after five seconds, exitStatus returns nothing, which
        // also fails this check.
        EXPECT_EQ(exitStatus(), 2) << options[0] << " " << options[1];
        EXPECT_NE(console().find("usage: "), std::string::npos) << options[0] << " " << options[1];
        EXPECT_NE(console().find("[--statement-limit SECONDS]"), std::string::npos);
    }
}

TEST_F(ServerOptions, TheLongestTimeOutThatFitsServesARequestSentInTwoPieces) {
    // Each value sits just below a refused one: 4000000000 is under 2^32, and 17592186044415 MB is
    // one less than 2^44 MB.
    start({"--timeout", "4000000000", "--memory-budget", "17592186044415", "--statement-limit", "4000000000"});
    const int p = port();
    // On failure the console text is printed to show why the server did not start.
    ASSERT_GT(p, 0) << console();
    int fd = support::connectLoopback(p);
    ASSERT_GE(fd, 0);
    const std::string frame = net::requestFrame("S2DSELECT 7") + "\r\n";
    // Five bytes, then a 200 ms pause, then the rest: the server has to hold a partial request
    // across reads while the long timeout is in force.
    ASSERT_TRUE(support::sendAll(fd, frame.substr(0, 5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(support::sendAll(fd, frame.substr(5)));
    std::optional<std::string> line = support::receiveLine(fd, 5000);
    ASSERT_TRUE(line) << console();
    const std::string block = net::replyText(*line).value_or("");
    // The last character of the decoded result block is the selected value 7.
    EXPECT_EQ(block.substr(block.size() - 1), "7");
    ::close(fd);
}

}  // namespace
