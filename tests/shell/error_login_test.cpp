// The login request of the connection sequence and the error log: an error raised while the
// request is on its way shows the login frame in the call stack and never the password.
#include <netinet/in.h>
#include <sys/socket.h>

#include "link/station_script.h"
#include "shell/errorsys.h"

namespace {

// This process's client socket connected to `port` (-1 when there is none).
int clientSocketTo(uint16_t port) {
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in peer{}, self{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
        len = sizeof self;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len) != 0) continue;
        if (ntohs(peer.sin_port) == port && ntohs(self.sin_port) != port) return fd;
    }
    return -1;
}

TEST_F(HandshakeTest, AnErrorWhileTheLoginIsSentNeverShowsThePassword) {
    test::FakeServer server;
    stationtest::Script script;
    stationtest::StationRow row;
    row.password = "s3cr3t";
    script.replies["S2D"] = test::Action::framed(stationtest::stationBlock({row}));
    // After the agency request the client's writing side is shut: the login request cannot
    // be written, and the failed write runs INETCONNECTION again by name.
    server.setHandler([&](const test::Request& r) {
        std::string cmd = r.text.value_or("").substr(0, 3);
        if (cmd == "002") ::shutdown(clientSocketTo(server.port()), SHUT_WR);
        return script.replies.at(cmd);
    });
    pointAt(server);

    // The first call is the real sequence; the reconnection fails with the request being sent
    // as its argument, as a module's error there could.
    rt::Fn sequence = rt::findFunction("INETCONNECTION")->fn;
    int calls = 0;
    rt::defineFunction("INETCONNECTION", [&](rt::Args& a) -> rt::Value {
        if (calls++ == 0) return sequence(a);
        return rt::argError(1099, "SEND", {socket()->slot(net::SS_CSEND)});
    });
    std::string log, sentArg;
    rt::Value saved = rt::setErrorBlock(rt::newBlock([&](rt::Args& a) -> rt::Value {
        const rt::ObjectRef& err = a[0].object();
        sentArg = err->get("ARGS").array()->items.at(0).text();
        log = shell::errorLog(err, {"tarvelino", "15/03/2024, 12:30:15"});
        return rt::Value(false);
    }));

    rt::call("INETCONNECTION", {rt::Value("step"), rt::Value("port")});
    rt::setErrorBlock(saved);
    net::defineInetConnection();

    EXPECT_EQ(calls, 2);
    ASSERT_NE(sentArg.find("s3cr3t"), std::string::npos) << "the error carries the password";
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
    EXPECT_NE(log.find("     [   1] = C   ********\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Called from tarvelino.asm->INETCONNECTION(0)\r\n"
                       "Called from tarvelino.asm->LOGINREQUEST(0)\r\n"
                       "Called from tarvelino.asm->INETCONNECTION(0)\r\n"),
              std::string::npos)
        << log;
}

}  // namespace
