// The server program under an address-space limit, run as a child process: a full house of
// stations, and long request lines from several of them at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
#include "support/sanitizers.h"

namespace {

namespace fs = std::filesystem;

constexpr rlim_t kLimit = 1200u * 1000 * 1000;  // 1.2 GB of address space

// tarvelino-server on a free loopback port, its address space limited, its console in a file.
class LimitedServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (TARVELINO_ASAN)
            GTEST_SKIP() << "AddressSanitizer reserves far more address space than any such limit";
        dir_ = fs::temp_directory_path() / ("tarvelino-aslimit-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string log = (dir_ / "console").string();
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            rlimit rl{kLimit, kLimit};
            ::setrlimit(RLIMIT_AS, &rl);
            std::FILE* out = std::freopen(log.c_str(), "w", stderr);
            if (!out) ::_exit(126);
            const std::string data = (dir_ / "data").string();
            ::execl(TARVELINO_SERVER_BIN, TARVELINO_SERVER_BIN, "--port", "0", "--data", data.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Its port, from the console's first line.
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(log);
            std::string line;
            if (std::getline(in, line) && line.rfind("listening on 127.0.0.1:", 0) == 0)
                port_ = std::stoi(line.substr(line.rfind(':') + 1));
        }
        ASSERT_GT(port_, 0) << "the server did not start";
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // "" while the server runs; else how it ended.
    std::string ended() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return "";
        pid_ = -1;
        std::ostringstream how;
        if (WIFSIGNALED(status)) how << "killed by signal " << WTERMSIG(status);
        else how << "exited with " << WEXITSTATUS(status);
        std::ifstream console(dir_ / "console");
        how << "\n" << console.rdbuf();
        return how.str();
    }

    int connectTo() {
        int fd = support::connectLoopback(port_);
        EXPECT_GE(fd, 0);
        return fd;
    }
    static bool sendAll(int fd, std::string_view bytes) { return support::sendAll(fd, bytes); }
    // The decoded reply line, or "<closed>" when the connection ends (or is silent for 10 s)
    // first.
    static std::string reply(int fd) {
        std::optional<std::string> line = support::receiveLine(fd, 10000);
        return line ? net::replyText(*line).value_or("<undecodable>") : "<closed>";
    }
    static std::string version(int fd) {
        return sendAll(fd, net::requestFrame("VER") + "\r\n") ? reply(fd) : "<closed>";
    }

    fs::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST_F(LimitedServer, ThreeHundredStationsAtOnceUnderOnePointTwoGigabytes) {
    // All connect, then all ask: the server has a place for 256 of them, and the rest end.
    std::vector<int> fds;
    for (int i = 0; i < 300; ++i) fds.push_back(connectTo());
    for (int fd : fds) sendAll(fd, net::requestFrame("VER") + "\r\n");
    int answered = 0, closed = 0;
    for (int fd : fds) {
        const std::string r = reply(fd);
        answered += r == "070000";
        closed += r == "<closed>";
    }
    EXPECT_EQ(ended(), "");
    EXPECT_EQ(answered, 256);
    EXPECT_EQ(closed, 44);
    for (int fd : fds) ::close(fd);
    int fd = connectTo();
    EXPECT_EQ(version(fd), "070000");
    ::close(fd);
}

TEST_F(LimitedServer, FourLinesOfThreeHundredMegabytesWithoutALineEnd) {
    // Each station sends until the server ends its connection (at most 300 MB).
    std::vector<std::thread> stations;
    std::vector<std::string> replies(4);
    for (int i = 0; i < 4; ++i)
        stations.emplace_back([this, &replies, i] {
            int fd = connectTo();
            const std::string piece(1 << 20, 'x');
            for (int mb = 0; mb < 300 && sendAll(fd, piece); ++mb) {
            }
            replies[i] = reply(fd);
            ::close(fd);
        });
    for (std::thread& t : stations) t.join();
    EXPECT_EQ(ended(), "");
    // Refused, each with the error reply or, when it was still sending, the connection's end.
    for (const std::string& r : replies) EXPECT_TRUE(r == "ERROR server busy" || r == "<closed>") << r;
    int fd = connectTo();
    EXPECT_EQ(version(fd), "070000");
    ::close(fd);
}

}  // namespace
