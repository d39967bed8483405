// The server program under an address-space limit, run as a child process: a full house of
// stations, long request lines from several of them at once, a query whose reply would pass
// the memory budget, and many stations listing a large module.
#include <glib.h>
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
            std::vector<const char*> argv = {TARVELINO_SERVER_BIN, "--port", "0", "--data", data.c_str()};
            for (const char* option : options()) argv.push_back(option);
            argv.push_back(nullptr);
            ::execv(TARVELINO_SERVER_BIN, const_cast<char* const*>(argv.data()));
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
    // Options the server starts with, after its port and data folder.
    virtual std::vector<const char*> options() const { return {}; }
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

// The same with a budget of 64 MB, which a query's rows reach quickly.
class LimitedServerSmallBudget : public LimitedServer {
protected:
    std::vector<const char*> options() const override { return {"--memory-budget", "64"}; }
};

TEST_F(LimitedServerSmallBudget, AQueryWhoseReplyWouldPassTheBudgetIsRefusedAndOthersAreServed) {
    // Three million rows of a thousand characters: far more than the budget, and than the
    // address-space limit itself.
    int big = connectTo();
    ASSERT_TRUE(sendAll(big, net::requestFrame("S2DWITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                                               "LIMIT 3000000) SELECT x, hex(zeroblob(500)) FROM c") +
                                 "\r\n"));
    // Other stations meanwhile.
    std::vector<std::thread> others;
    std::vector<std::string> versions(20);
    for (size_t i = 0; i < versions.size(); ++i)
        others.emplace_back([this, &versions, i] {
            int fd = connectTo();
            versions[i] = version(fd);
            ::close(fd);
        });
    for (std::thread& t : others) t.join();
    EXPECT_EQ(reply(big), "ERROR server busy");
    ::close(big);
    EXPECT_EQ(ended(), "");
    for (const std::string& v : versions) EXPECT_EQ(v, "070000");
    int fd = connectTo();
    EXPECT_EQ(version(fd), "070000");
    ::close(fd);
}

TEST_F(LimitedServer, TwoHundredStationsListALargeModuleAtOnce) {
    // A 40 MB module: read whole for every list, two hundred lists need 8 GB.
    fs::create_directories(dir_ / "data" / "modules");
    std::string module(40 << 20, '\0');
    for (size_t i = 0; i < module.size(); ++i) module[i] = static_cast<char>(i * 2654435761u >> 24);
    std::ofstream(dir_ / "data" / "modules" / "big.hrb", std::ios::binary) << module;
    gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(module.data()),
                                             module.size());
    const std::string expected = std::string("big.hrb ") + sum + "\r\n";
    g_free(sum);
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) fds.push_back(connectTo());
    for (int fd : fds) sendAll(fd, net::requestFrame("GMU003-/XHB/122-Linux") + "\r\n");
    int listed = 0;
    std::string other;  // a reply that is not the list, if any
    for (int fd : fds) {
        const std::string r = reply(fd);
        if (r == expected) ++listed;
        else other = r.substr(0, 200);
        ::close(fd);
    }
    EXPECT_EQ(ended(), "");
    EXPECT_EQ(listed, 200) << other;
    // A changed module is listed with its new checksum.
    module[0] ^= 1;
    std::ofstream(dir_ / "data" / "modules" / "big.hrb", std::ios::binary) << module;
    sum = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(module.data()),
                                      module.size());
    int fd = connectTo();
    ASSERT_TRUE(sendAll(fd, net::requestFrame("GMU003-/XHB/122-Linux") + "\r\n"));
    EXPECT_EQ(reply(fd), std::string("big.hrb ") + sum + "\r\n");
    g_free(sum);
    ::close(fd);
}

}  // namespace
