// Line reads on a real loopback connection whose peer writes a line in pieces.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "link/connection.h"

namespace {

// A connection whose far end the test writes to directly.
class Peer {
public:
    Peer() {
        int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(lfd, 1) == 0 &&
            ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
            conn.connect("127.0.0.1", ntohs(addr.sin_port), 2000))
            fd_ = ::accept(lfd, nullptr, nullptr);
        ::close(lfd);
        int on = 1;
        if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Peer() {
        if (writer_.joinable()) writer_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // Writes the pieces one by one with a pause between them, while the test reads.
    void writeInPieces(std::vector<std::string> pieces) {
        writer_ = std::thread([this, pieces = std::move(pieces)] {
            for (const std::string& p : pieces) {
                for (size_t done = 0; done < p.size();) {
                    ssize_t n = ::send(fd_, p.data() + done, p.size() - done, MSG_NOSIGNAL);
                    if (n <= 0) return;
                    done += static_cast<size_t>(n);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    void finish() {
        if (writer_.joinable()) writer_.join();
    }
    // Closes the far end: an orderly close, or a reset (linger of 0).
    void hangUp(bool reset) {
        finish();
        if (reset) {
            linger l{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd_);
        fd_ = -1;
    }

    // What is still waiting on the connection, left there.
    std::string waiting() {
        std::string buf(64, '\0');
        ssize_t n = ::recv(conn.fd(), buf.data(), buf.size(), MSG_PEEK | MSG_DONTWAIT);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }

    net::Connection conn;

private:
    int fd_ = -1;
    std::thread writer_;
};

TEST(ConnectionLines, PiecesSplitAnywhereMakeOneLineAndTheNextStaysWaiting) {
    const std::string big(65535, 'x');  // its CR is the last byte of the first read's room
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string line;
    };
    const Case cases[] = {
        {"CR ends one piece, LF starts the next", {"abc\r", "\nNEXT\r\n"}, "abc"},
        {"lone CR before a piece", {"a\r", "b\r\n", "NEXT\r\n"}, "a\rb"},
        {"lone LF and CR inside", {"a\nb", "\rc", "\r", "\n", "NEXT\r\n"}, "a\nb\rc"},
        {"CR LF alone", {"\r", "\nNEXT\r\n"}, ""},
        {"CR at the end of the first room", {big + "\r\nNEXT\r\n"}, big},
        {"many small pieces", {"chr(", "13)", "xy", "z\r", "\n", "NEXT\r\n"}, "chr(13)xyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer;
        ASSERT_TRUE(peer.ok());
        peer.writeInPieces(c.pieces);
        auto line = peer.conn.readLine(2000);
        ASSERT_TRUE(line) << peer.conn.errorText();
        EXPECT_TRUE(*line == c.line);
        peer.finish();
        EXPECT_EQ(peer.waiting(), "NEXT\r\n");
        EXPECT_EQ(peer.conn.readLine(2000), "NEXT");
    }
}

TEST(ConnectionLines, EscapesSplitAcrossPiecesAreUndoneAsTheLineArrives) {
    struct Case {
        std::vector<std::string> pieces;
        std::string line;
    };
    const Case cases[] = {
        {{"ab chr(", "13)", " c", "hr(13", ")x\r\n", "NEXT\r\n"}, "ab \r \rx"},
        {{"yy chr(13)\r", "\n", "NEXT\r\n"}, "yy \r"},
        {{"abc", "\r\nNEXT\r\n"}, "abc"},
        {{"chr(13", "\r\n", "NEXT\r\n"}, "chr(13"},
        {{std::string(70000, 'c') + "chr(13)chr(13)", "hr(13)\r\nNEXT\r\n"}, std::string(70000, 'c') + "\r\r" + "hr(13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20));
        Peer peer;
        ASSERT_TRUE(peer.ok());
        peer.writeInPieces(c.pieces);
        auto line = peer.conn.readLineInPlace(2000, true);
        ASSERT_TRUE(line) << peer.conn.errorText();
        EXPECT_TRUE(std::string_view(line->data(), line->size()) == c.line);
        peer.finish();
        EXPECT_EQ(peer.waiting(), "NEXT\r\n");
    }
}

TEST(ConnectionLines, ALongLineOverManyReadsThenAShortOneInTheSameBuffer) {
    std::string text(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size(); at += 300000) pieces.push_back(text.substr(at, 300000));
    pieces.push_back("\r\nshort\r\nNEXT\r\n");
    Peer peer;
    ASSERT_TRUE(peer.ok());
    peer.writeInPieces(pieces);
    auto line = peer.conn.readLineInPlace(2000);
    ASSERT_TRUE(line);
    EXPECT_TRUE(std::string_view(line->data(), line->size()) == text);
    EXPECT_EQ(peer.conn.readLine(2000), "short");
    peer.finish();
    EXPECT_EQ(peer.waiting(), "NEXT\r\n");
}

// A line is given up once it is longer than the longest one allowed, before its rest comes,
// and the connection is shut so that the rest is never read as a line of its own.
TEST(ConnectionLines, ALineLongerThanTheLongestIsAFailedReadThatShutsTheConnection) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        bool read;
    };
    const Case cases[] = {
        {"exactly the longest", {std::string(100, 'x') + "\r\nNEXT\r\n"}, true},
        {"escapes count as they travel", {std::string(93, 'x') + "chr(13)\r\nNEXT\r\n"}, true},
        {"one byte more", {std::string(101, 'x') + "\r\nNEXT\r\n"}, false},
        {"its CR alone past the longest", {std::string(101, 'x') + "\r", "\nNEXT\r\n"}, false},
        {"no line end in sight", {std::string(60, 'x'), std::string(60, 'x')}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer;
        ASSERT_TRUE(peer.ok());
        peer.writeInPieces(c.pieces);
        auto line = peer.conn.readLineInPlace(2000, true, 100);
        EXPECT_EQ(line.has_value(), c.read);
        if (c.read) {
            peer.finish();
            EXPECT_EQ(peer.conn.readLine(2000, 100), "NEXT");
            continue;
        }
        EXPECT_EQ(peer.conn.errorCode(), EMSGSIZE);
        EXPECT_TRUE(peer.conn.ended());
        peer.finish();
        EXPECT_EQ(peer.conn.readLine(2000), std::nullopt);  // shut: not even what had come is read
        EXPECT_EQ(peer.conn.errorCode(), ENOTCONN);
    }
}

// Before a request is written: a peer that closed or reset the connection is found without
// waiting and without taking a byte; a reply waiting to be read is no close.
TEST(ConnectionLines, APeerThatClosedTheConnectionIsFoundWithoutReading) {
    {
        Peer peer;
        ASSERT_TRUE(peer.ok());
        EXPECT_FALSE(peer.conn.ended());
        peer.writeInPieces({"late\r\n"});
        peer.finish();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(peer.conn.ended());
        EXPECT_EQ(peer.waiting(), "late\r\n");
    }
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        Peer peer;
        ASSERT_TRUE(peer.ok());
        peer.hangUp(reset);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(peer.conn.ended());
    }
}

}  // namespace
