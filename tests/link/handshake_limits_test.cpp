// The three counters of the connection sequence: what each one counts, the reply that ends the
// program and its text, and that none of them is reset by a complete run.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "link/station_script.h"

namespace {

using stationtest::Script;

// This process's open client socket connected to `port` (-1 when there is none).
int clientSocketTo(uint16_t port) {
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
        sockaddr_in self{};
        len = sizeof self;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len) != 0) continue;
        if (ntohs(peer.sin_port) == port && ntohs(self.sin_port) != port) return fd;
    }
    return -1;
}

const std::pair<std::string, std::string> kStop(const char* text) { return {"Stop", text}; }

TEST_F(HandshakeTest, MissingPortRepliesRestartThreeTimesAndTheFourthEnds) {
    test::FakeServer server;
    Script script;
    script.queue("GPA", test::Action::hangUp(), 4);
    script.attach(server);
    pointAt(server);
    EXPECT_EQ(quitCode([] { net::inetConnection({}, {}); }), 0);
    EXPECT_EQ(boxes, (std::vector{kStop("Error obteniendo puerto")}));
    EXPECT_EQ(server.connections(), 4);
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(net::handshakeCounters().restarts, 0);  // not the restart counter
}

TEST_F(HandshakeTest, ZeroPortRepliesRestartFiveTimesAndTheSixthEnds) {
    test::FakeServer server;
    Script script;
    // Every form that gives port 0, the empty reply included.
    for (const char* r : {"", "0", "abc", "127.0.0.1;0", "127.0.0.1;", "-5"})
        script.queue("GPA", test::Action::framed(r));
    script.attach(server);
    pointAt(server);
    EXPECT_EQ(quitCode([] { net::inetConnection({}, {}); }), 0);
    EXPECT_EQ(boxes, (std::vector{kStop("Error de conexion")}));
    EXPECT_EQ(server.texts(), std::vector<std::string>(6, "GPA"));
    EXPECT_EQ(rt::publicVar("nInetCount").num(), 6);
    EXPECT_EQ(net::handshakeCounters().portAttempts, 0);
    EXPECT_EQ(net::handshakeCounters().restarts, 0);
}

TEST_F(HandshakeTest, EachRestartingStepRestartsAndCounts) {
    struct Case {
        const char* command;
        test::Action reply;
    };
    const Case cases[] = {
        {"VER", test::Action::framed("")},
        {"VER", test::Action::hangUp()},
        {"IDV", test::Action::framed("")},
        {"GST", test::Action::hangUp()},
        {"GST", test::Action::framed("12:30:1531/02/2024")},  // no such date
        {"GST", test::Action::framed("12:30:15")},            // no date at all
        {"002", test::Action::framed("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.reply.bytes);
        net::resetHandshakeCounters();
        boxes.clear();
        test::FakeServer server;
        Script script;
        script.queue(c.command, c.reply);
        script.attach(server);
        pointAt(server);
        net::inetConnection({}, {});
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(net::handshakeCounters().restarts, 1);
        EXPECT_EQ(server.connections(), 2);
        EXPECT_EQ(server.texts().back().substr(0, 3), "USR");
    }
}

TEST_F(HandshakeTest, SecondVersionReplyAloneCanRestartAndOnlyItIsUsed) {
    test::FakeServer server;
    Script script;
    script.queue("VER", test::Action::framed("010203"));
    script.queue("VER", test::Action::framed("090807"));
    script.attach(server);
    pointAt(server);
    net::inetConnection({}, {});
    EXPECT_EQ(socket()->slot(net::SS_CVERSION).text(), "09.08.07");
    EXPECT_EQ(net::handshakeCounters().restarts, 0);
}

TEST_F(HandshakeTest, BadClockDateRestartsAfterChangingTheClockState) {
    test::FakeServer server;
    Script script;
    script.queue("GST", test::Action::framed("08:00:0099/99/9999"));
    script.replies["GIP"] = test::Action::hangUp();  // stop the second run at the set-up
    script.attach(server);
    pointAt(server);
    EXPECT_EQ(quitCode([] { net::inetConnection({}, {}); }), 0);
    // The second run's good reading replaced the first one's time text.
    EXPECT_EQ(net::serverClock().syncTime, "12:30:15");
    EXPECT_EQ(net::handshakeCounters().restarts, 1);

    net::resetServerClock();
    test::FakeServer other;
    Script bad;
    bad.replies["GST"] = test::Action::framed("08:00:00xx");
    bad.attach(other);
    pointAt(other);
    net::handshakeCounters().restarts = 10;  // the next failure is the eleventh
    EXPECT_EQ(quitCode([] { net::inetConnection({}, {}); }), 0);
    EXPECT_EQ(net::serverClock().syncTime, "08:00:00");  // set before the date was checked
    EXPECT_TRUE(net::serverClock().syncDate.empty());
}

TEST_F(HandshakeTest, EleventhFailureEndsTheProgramEvenAcrossCompleteRuns) {
    test::FakeServer server;
    Script script;
    script.queue("VER", test::Action::framed(""), 6);
    script.queue("IDV", test::Action::framed(""), 4);
    script.attach(server);
    pointAt(server);
    net::inetConnection({}, {});  // ten failures, then a complete run
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(net::handshakeCounters().restarts, 10);

    // A later reconnection: one more failure is the eleventh.
    script.queue("GST", test::Action::framed(""));
    EXPECT_EQ(quitCode([] { net::inetConnection({}, {}); }), 0);
    EXPECT_EQ(boxes, (std::vector{kStop("Error con la conexión, intente de nuevo")}));
    EXPECT_EQ(server.texts().back(), "GST");
}

TEST_F(HandshakeTest, FailedConnectEndsTheProgram) {
    settings->set("ip", "127.0.0.1");
    settings->set("port", "1");
    EXPECT_EQ(quitCode([] { net::inetConnection({}, {}); }), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].second.find("No hay conexion con el puerto:1"), std::string::npos);
}

TEST_F(HandshakeTest, FailedWriteAfterACompleteRunReconnectsThroughTheSequence) {
    test::FakeServer server;
    Script script;
    script.attach(server);
    pointAt(server);
    net::inetConnection(rt::Value("step"), rt::Value("port"));
    rt::ObjectRef old = socket();

    // Writes on the link fail while the server sees nothing of it: an unconnected datagram
    // socket takes the descriptor's place.
    const int datagram = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(::dup2(datagram, net::socketFd(old)), 0);
    ::close(datagram);
    EXPECT_EQ(net::send(old, "GST"), -2);
    rt::ObjectRef fresh = socket();
    ASSERT_NE(fresh, old);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(fresh->slot(net::SS_CID).text(), "001");
    EXPECT_EQ(fresh->slot(net::SS_OLBL).text(), "step");  // the stored labels came back
    EXPECT_EQ(fresh->slot(net::SS_OLBL1).text(), "port");
    EXPECT_EQ(server.texts().back().substr(0, 3), "USR");
}

TEST_F(HandshakeTest, FailedWriteDuringTheSequenceLeavesTheWorkToTheReconnection) {
    test::FakeServer server;
    Script script;
    script.attach(server);
    // While the client waits for the reply to "IDV7.00.00" on the first connection, its
    // writing side is shut, so its next request ("GST") cannot be written.
    bool broken = false;
    server.setHandler([&](const test::Request& r) {
        if (!broken && r.text && r.text->rfind("IDV", 0) == 0) {
            broken = true;
            ::shutdown(clientSocketTo(server.port()), SHUT_WR);
        }
        std::string cmd = r.text.value_or("").substr(0, 3);
        return script.replies.at(cmd);
    });
    pointAt(server);
    settings->set("lbl", "stored label");  // a sequence has completed before

    net::inetConnection(rt::Value("step"), rt::Value("port"));

    EXPECT_TRUE(boxes.empty());
    // The reconnection ran the whole sequence on a second connection; the interrupted run
    // ended with it instead of restarting once more.
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(net::handshakeCounters().restarts, 0);
    std::vector<std::string> texts = server.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "GST"), 1);
    EXPECT_EQ(texts.back().substr(0, 3), "USR");
    EXPECT_EQ(socket()->slot(net::SS_CID).text(), "001");
}

}  // namespace
