// The reference server under abuse: a cap on connections, a thread that cannot start, and
// long lines arriving in small reads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "link/frame.h"
#include "listener.h"
#include "store.h"
#include "support/sanitizers.h"

namespace {

namespace fs = std::filesystem;

TEST(ServerLines, SplitAtEachCrLfWhateverTheReads) {
    server::LineBuffer b;
    const std::string bytes = "one\r\ntwo\r\r\n\r\nlast";
    std::vector<std::string> lines;
    for (char c : bytes) {  // one byte at a time: the CR and its LF come apart
        b.append(&c, 1);
        while (auto line = b.next()) lines.push_back(*line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two\r", ""}));
    EXPECT_EQ(b.pending(), 4u);
    b.append("\r\n", 2);
    EXPECT_EQ(b.next(), "last");
    EXPECT_FALSE(b.next());
    EXPECT_EQ(b.pending(), 0u);
}

TEST(ServerLines, ALongLineIsSearchedOnce) {
    // 20 MB of CR bytes in 64 KB reads: each byte is looked at about once, not once per read.
    server::LineBuffer b;
    const std::string piece(65536, '\r');
    size_t total = 0;
    for (int i = 0; i < 320; ++i) {
        b.append(piece.data(), piece.size());
        total += piece.size();
        EXPECT_FALSE(b.next());
    }
    EXPECT_LE(b.searched(), 2 * total);
    b.append("\n", 1);
    auto line = b.next();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), total - 1);
}

// A server on a loopback port with its own data folder.
class Limits : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tarvelino-limits-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        store_ = std::make_unique<server::Store>((dir_ / "central.db").string());
        server::Options options;
        options.dataDir = dir_.string();
        commands_ = std::make_unique<server::Commands>(*store_, options);
    }
    void TearDown() override { fs::remove_all(dir_); }

    int connectTo(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }
    // "VER" on the connection; the decoded reply, or "<closed>".
    static std::string version(int fd) {
        std::string frame = net::requestFrame("VER") + "\r\n";
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
            return "<closed>";
        std::string line;
        char c;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0 || ::recv(fd, &c, 1, 0) != 1) return "<closed>";
            line.push_back(c);
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) break;
        }
        return net::replyText(line.substr(0, line.size() - 2)).value_or("<undecodable>");
    }
    // Whether the server closed the connection (within five seconds).
    static bool closedByServer(int fd) {
        pollfd p{fd, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 5000) == 1 && ::recv(fd, &c, 1, 0) == 0;
    }

    fs::path dir_;
    std::unique_ptr<server::Store> store_;
    std::unique_ptr<server::Commands> commands_;
};

TEST_F(Limits, ConnectionsPastTheCapAreRefusedAndTheOthersServed) {
    server::Listener listener(*commands_, "127.0.0.1", 0, 2);
    std::thread t([&] { listener.run(); });
    int a = connectTo(listener.port());
    int b = connectTo(listener.port());
    EXPECT_EQ(version(a), "070000");
    EXPECT_EQ(version(b), "070000");
    int c = connectTo(listener.port());
    EXPECT_TRUE(closedByServer(c));
    EXPECT_EQ(version(a), "070000");
    // A place freed is taken again.
    ::close(b);
    ::close(c);
    int d = -1;
    for (int i = 0; i < 50; ++i) {
        d = connectTo(listener.port());
        if (version(d) == "070000") break;
        ::close(d);
        d = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(d, 0);
    ::close(a);
    if (d >= 0) ::close(d);
    listener.stop();
    t.join();
}

TEST_F(Limits, AListenerEndedWithStationsConnectedEndsTheirConnectionsFirst) {
    // The connection threads use the listener to their last step: it is on the heap here, so
    // that a thread outliving it would write into freed memory, not into a reused stack.
    auto listener = std::make_unique<server::Listener>(*commands_, "127.0.0.1", 0);
    std::thread t([&] { listener->run(); });
    int a = connectTo(listener->port());
    int b = connectTo(listener->port());
    EXPECT_EQ(version(a), "070000");
    EXPECT_EQ(version(b), "070000");
    listener->stop();
    t.join();
    listener.reset();
    // Both stations see the server close; their threads are gone with the listener.
    EXPECT_TRUE(closedByServer(a));
    EXPECT_TRUE(closedByServer(b));
    ::close(a);
    ::close(b);
}

TEST_F(Limits, AThreadThatCannotStartRefusesOnlyItsConnection) {
    if (TARVELINO_ASAN)
        GTEST_SKIP() << "AddressSanitizer maps its shadow memory and thread stacks past any address-space "
                        "cap; the build without it runs this test";
    server::Listener listener(*commands_, "127.0.0.1", 0);
    const int port = listener.port();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for a few connection threads (8 MB of stack each) and not for many more.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                             (rlim_t{96} << 20);
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_AS, &rl);
        listener.run();
        ::_exit(0);
    }
    std::vector<int> fds;
    int answered = 0;
    for (int i = 0; i < 40; ++i) {
        int fd = connectTo(port);
        if (version(fd) == "070000") ++answered;
        fds.push_back(fd);  // kept open: its thread, when it has one, stays
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the server ended";
    EXPECT_GT(answered, 0);
    EXPECT_LT(answered, 40) << "every thread started: the limit did not bite";
    for (int fd : fds) ::close(fd);
    // With the threads gone, a new station is served again.
    bool served = false;
    for (int i = 0; i < 50 && !served; ++i) {
        int fd = connectTo(port);
        served = version(fd) == "070000";
        ::close(fd);
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(served);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
}

}  // namespace
