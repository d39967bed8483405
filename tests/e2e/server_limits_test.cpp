// The reference server under abuse: a cap on connections, a thread that cannot start, long
// lines arriving in small reads, stations that go silent, requests past the memory budget and
// statements that never end.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "connection.h"
#include "link/frame.h"
#include "listener.h"
#include "store.h"
#include "support/loopback_client.h"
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
    void TearDown() override {
        stopServing();
        fs::remove_all(dir_);
    }

    static int connectTo(int port) {
        int fd = support::connectLoopback(port);
        EXPECT_GE(fd, 0);
        return fd;
    }
    // "VER" on the connection; the decoded reply, or "<closed>".
    static std::string version(int fd) {
        if (!sendAll(fd, net::requestFrame("VER") + "\r\n")) return "<closed>";
        std::optional<std::string> line = support::receiveLine(fd, 5000);
        return line ? net::replyText(*line).value_or("<undecodable>") : "<closed>";
    }
    // Whether the server closed the connection (within five seconds).
    static bool closedByServer(int fd) {
        pollfd p{fd, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 5000) == 1 && ::recv(fd, &c, 1, 0) == 0;
    }
    static bool sendAll(int fd, std::string_view bytes) { return support::sendAll(fd, bytes); }
    // What the server sends until it closes the connection (or is silent for five seconds);
    // with `line`, until a line end.
    static std::string received(int fd, bool line = false) {
        std::string bytes;
        char buf[65536];
        pollfd p{fd, POLLIN, 0};
        while (!(line && bytes.find("\r\n") != std::string::npos) && ::poll(&p, 1, 5000) == 1) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            bytes.append(buf, static_cast<size_t>(n));
        }
        return bytes;
    }
    // The decoded reply in what the server sent, or "<none>" without a whole line.
    static std::string replyIn(const std::string& bytes) {
        size_t end = bytes.find("\r\n");
        if (end == std::string::npos) return "<none>";
        return net::replyText(bytes.substr(0, end)).value_or("<undecodable>");
    }
    static std::string reply(int fd) { return replyIn(received(fd, true)); }
    // A listener with these limits, serving on a thread of its own until the test ends.
    server::Listener& serve(server::ServeLimits limits) {
        listener_ = std::make_unique<server::Listener>(*commands_, "127.0.0.1", 0, limits);
        thread_ = std::thread([this] { listener_->run(); });
        return *listener_;
    }
    void stopServing() {
        if (!listener_) return;
        listener_->stop();
        thread_.join();
        listener_.reset();
    }

    fs::path dir_;
    std::unique_ptr<server::Store> store_;
    std::unique_ptr<server::Commands> commands_;
    std::unique_ptr<server::Listener> listener_;
    std::thread thread_;
};

TEST_F(Limits, ConnectionsPastTheCapAreRefusedAndTheOthersServed) {
    server::Listener listener(*commands_, "127.0.0.1", 0, {.maxConnections = 2});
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

TEST_F(Limits, AtTheCapSilentConnectionsGiveTheirPlacesAndStationsKeepTheirs) {
    server::Listener& listener = serve({.maxConnections = 3});
    const int port = listener.port();
    int station = connectTo(port);
    ASSERT_EQ(version(station), "070000");
    // Two connections that say nothing take the other places.
    int silent1 = connectTo(port);
    int silent2 = connectTo(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A new station is served all the same, in the place of the silent connection that came first.
    int second = connectTo(port);
    EXPECT_EQ(version(second), "070000");
    EXPECT_TRUE(closedByServer(silent1));
    int third = connectTo(port);
    EXPECT_EQ(version(third), "070000");
    EXPECT_TRUE(closedByServer(silent2));
    // Every place is now a station's that rests between requests: a newcomer is refused and
    // they go on.
    int late = connectTo(port);
    EXPECT_TRUE(closedByServer(late));
    for (int fd : {station, second, third}) EXPECT_EQ(version(fd), "070000");
    for (int fd : {station, silent1, silent2, second, third, late}) ::close(fd);
}

TEST_F(Limits, AStationRestsAsLongAsItLikesButARequestMustComeWholeWithinTheTimeOut) {
    server::Listener& listener = serve({.timeout = std::chrono::milliseconds(500)});
    int resting = connectTo(listener.port());
    ASSERT_EQ(version(resting), "070000");
    int halting = connectTo(listener.port());
    const std::string frame = net::requestFrame("VER");
    ASSERT_TRUE(sendAll(halting, frame.substr(0, frame.size() / 2)));
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_TRUE(closedByServer(halting));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(400));
    // Three time-outs later, the station that rested is still served.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(version(resting), "070000");
    ::close(resting);
    ::close(halting);
}

TEST_F(Limits, AReplyNotTakenWithinTheTimeOutEndsItsConnection) {
    // A module larger than what the sockets hold, for a station that takes little at a time.
    fs::create_directories(dir_ / "modules");
    std::string bytes(8 << 20, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(dir_ / "modules" / "big.hrb", std::ios::binary) << bytes;
    server::Listener& listener = serve({.timeout = std::chrono::milliseconds(500)});
    int fd = support::connectLoopback(listener.port(), 64 * 1024);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, net::requestFrame("GNMbig.hrb") + "\r\n"));
    // The station reads nothing until the server has ended the connection, however long the
    // reply took to start: once its first bytes are there (looked at, not read), the
    // connection is being served, and the listener is idle only when it has been ended.
    pollfd started{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&started, 1, 60000), 1);
    listener.waitIdle();
    // What had gone out before the time-out, and then the end: less than the module. (The
    // module's random bytes hold CR LF pairs, so a line end proves nothing here.)
    const std::string got = received(fd);
    EXPECT_LT(got.size(), bytes.size());
    EXPECT_TRUE(closedByServer(fd));
    ::close(fd);
    listener.waitIdle();
}

// A request frame whose stream inflates to `blanks` blanks after "VER", announcing the most
// the size field can carry: about a thousandth of that on the wire.
std::string inflationBomb(size_t blanks) {
    std::string text = "VER" + std::string(blanks, ' ');
    uLongf len = compressBound(static_cast<uLong>(text.size()));
    std::string stream(len, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &len, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 9);
    stream.resize(len);
    return net::escapeCR("99999987" + stream) + "\r\n";
}

TEST_F(Limits, ARequestThatWouldPassTheMemoryBudgetIsRefusedAndTheServerGoesOn) {
    server::Listener& listener = serve({.memoryBudget = size_t{16} << 20});
    const std::string bomb = inflationBomb(30'000'000);
    ASSERT_LT(bomb.size(), 40'000u);
    int fd = connectTo(listener.port());
    ASSERT_TRUE(sendAll(fd, bomb));
    EXPECT_EQ(reply(fd), "ERROR server busy");
    EXPECT_TRUE(closedByServer(fd));
    ::close(fd);
    // One that inflates within it is answered.
    fd = connectTo(listener.port());
    ASSERT_TRUE(sendAll(fd, inflationBomb(1'000'000)));
    EXPECT_EQ(reply(fd), "ERROR unknown request");
    EXPECT_EQ(version(fd), "070000");
    ::close(fd);
}

TEST_F(Limits, TheMemoryBudgetHoldsForAllConnectionsTogether) {
    // Each of two 20 MB lines fits in the 48 MB budget (in 32 MB of room, and then the line and
    // its unescaped copy); both together do not.
    server::Listener& listener = serve({.memoryBudget = size_t{48} << 20});
    const std::string line(20 << 20, 'x');
    int first = connectTo(listener.port());
    ASSERT_TRUE(sendAll(first, line));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server reads it all
    int second = connectTo(listener.port());
    sendAll(second, line);  // may fail once the server has refused it
    EXPECT_EQ(reply(second), "ERROR server busy");
    ::close(second);
    // The first line, ended, gets its answer; with the second's share given back, a third
    // station's line fits.
    ASSERT_TRUE(sendAll(first, "\r\n"));
    EXPECT_EQ(reply(first), "ERROR bad frame");
    int third = connectTo(listener.port());
    ASSERT_TRUE(sendAll(third, line + "\r\n"));
    EXPECT_EQ(reply(third), "ERROR bad frame");
    ::close(first);
    ::close(third);
}

// A statement that never ends, as a query and as a change.
const char* const kEndless[] = {
    "S2DWITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c",
    "SQLWITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
    "INSERT INTO params SELECT 'endless', count(*) FROM c",
};

TEST_F(Limits, AStatementIsStoppedAtItsTimeLimitAndTheStoreServesTheNextOne) {
    server::Listener& listener = serve({.statementLimit = std::chrono::milliseconds(300)});
    for (const char* endless : kEndless) {
        int fd = connectTo(listener.port());
        ASSERT_TRUE(sendAll(fd, net::requestFrame(endless) + "\r\n"));
        EXPECT_EQ(reply(fd), "ERROR statement stopped: time limit") << endless;
        ASSERT_TRUE(sendAll(fd, net::requestFrame("S2DSELECT count(*) FROM params WHERE label = 'endless'") + "\r\n"));
        const std::string count = reply(fd);
        EXPECT_EQ(count.substr(count.size() - 1), "0") << "the change stopped was rolled back";
        ::close(fd);
    }
}

TEST_F(Limits, AStatementWhoseStationHasGoneIsStopped) {
    // The time limit is far off: only the station's leaving stops the statement.
    server::Listener& listener = serve({.statementLimit = std::chrono::hours(1)});
    for (const char* endless : kEndless) {
        int gone = connectTo(listener.port());
        ASSERT_TRUE(sendAll(gone, net::requestFrame(endless) + "\r\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it runs
        ::close(gone);
        // A fresh station's query is answered within a few seconds.
        int fresh = connectTo(listener.port());
        ASSERT_TRUE(sendAll(fresh, net::requestFrame("S2DSELECT 1") + "\r\n"));
        const std::string one = reply(fresh);
        EXPECT_EQ(one.substr(one.size() - 1), "1") << endless;
        ::close(fresh);
    }
    listener.waitIdle();
}

// The rule of the cap, in the connection's states: which connection a newcomer may replace.
TEST(ServerConnection, WhoGivesItsPlaceToANewcomer) {
    using State = server::Connection::State;
    using Clock = server::Connection::Clock;
    const auto rest = std::chrono::seconds(10);
    struct Case {
        const char* name;
        std::vector<State> moves;  // from Waiting, as the connection's thread makes them
        Clock::duration later;     // how long after the last move a newcomer comes
        std::optional<bool> rank;  // nothing: it keeps its place; else whether it had a whole request
    };
    const Case cases[] = {
        {"silent since it connected", {}, {}, false},
        {"its first request begun", {State::Receiving}, {}, false},
        {"its first request in hand", {State::Receiving, State::Answering}, {}, std::nullopt},
        {"resting within the time-out", {State::Receiving, State::Answering, State::Waiting}, {}, std::nullopt},
        {"resting past the time-out", {State::Receiving, State::Answering, State::Waiting}, rest * 2, true},
        {"its next request begun after a long rest",
         {State::Receiving, State::Answering, State::Waiting, State::Receiving}, rest * 2, std::nullopt},
        {"its next request in hand", {State::Receiving, State::Answering, State::Waiting, State::Answering},
         rest * 2, std::nullopt},
    };
    for (const Case& c : cases) {
        std::mutex lock;
        server::MemoryBudget budget(1 << 20);
        server::Connection connection(-1, lock, budget);
        for (State s : c.moves) ASSERT_TRUE(connection.moveTo(s)) << c.name;
        std::lock_guard<std::mutex> held(lock);
        const auto rank = connection.giveRank(Clock::now() + c.later, rest);
        EXPECT_EQ(rank.has_value(), c.rank.has_value()) << c.name;
        if (rank && c.rank) {
            EXPECT_EQ(rank->first, *c.rank) << c.name;
        }
    }
    // Once given away, no request of it is taken or executed.
    std::mutex lock;
    server::MemoryBudget budget(1 << 20);
    server::Connection connection(-1, lock, budget);
    ASSERT_TRUE(connection.moveTo(State::Receiving));
    {
        std::lock_guard<std::mutex> held(lock);
        connection.giveAway();
    }
    EXPECT_FALSE(connection.moveTo(State::Answering));
    EXPECT_FALSE(connection.moveTo(State::Waiting));
}

TEST_F(Limits, AtTheCapNoRequestIsExecutedWhoseReplyIsDropped) {
    // One place: each round a station sends a whole change, and a newcomer comes at once. The
    // station may lose its place to it, but then its change is not made.
    server::Listener& listener = serve({.maxConnections = 1});
    int replied = 0;
    for (int round = 0; round < 300; ++round) {
        int station = connectTo(listener.port());
        ASSERT_TRUE(sendAll(station, net::requestFrame("SQLINSERT INTO params VALUES ('round', '" +
                                                       std::to_string(round) + "')") + "\r\n"));
        int newcomer = connectTo(listener.port());
        const std::string r = reply(station);
        EXPECT_TRUE(r == "OK" || r == "<none>") << r;
        replied += r == "OK";
        ::close(station);
        ::close(newcomer);
        listener.waitIdle();
    }
    int fd = connectTo(listener.port());
    ASSERT_TRUE(sendAll(fd, net::requestFrame("S2DSELECT count(*) FROM params WHERE label = 'round'") + "\r\n"));
    const std::string count = reply(fd);
    ::close(fd);
    EXPECT_EQ(count.substr(count.find_last_not_of("0123456789") + 1), std::to_string(replied));
}

TEST_F(Limits, AStationWhoseNextRequestHasBegunKeepsItsPlaceAfterALongRest) {
    server::Listener& listener = serve({.maxConnections = 1, .timeout = std::chrono::seconds(1)});
    int station = connectTo(listener.port());
    ASSERT_EQ(version(station), "070000");
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // rested past the time-out
    const std::string frame = net::requestFrame("VER") + "\r\n";
    ASSERT_TRUE(sendAll(station, frame.substr(0, frame.size() / 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server has its first bytes
    int newcomer = connectTo(listener.port());
    EXPECT_TRUE(closedByServer(newcomer));
    ASSERT_TRUE(sendAll(station, frame.substr(frame.size() / 2)));
    EXPECT_EQ(reply(station), "070000");
    ::close(station);
    ::close(newcomer);
}

}  // namespace
