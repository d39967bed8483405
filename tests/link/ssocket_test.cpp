/*
 * Checks the SSOCKET class of the link layer. It covers the slot layout and starting values of a
 * fresh object, what New fills in and Destroy clears, and how unknown messages are answered with
 * and without an open handle. It also covers the timeout read from the oMain settings table, and
 * the failure path of New, which shows one "Stop" box and ends the program with code 0 through
 * quitCode. Most tests build their own objects, and the connected ones go through the fixture's
 * connectTo against a test::FakeServer.
 */
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <regex>

#include "link/link_fixture.h"
#include "link/connection.h"
#include "link/frame.h"

namespace {

using net::SocketSlot;

TEST_F(LinkTest, MembersAtCreationInDeclarationOrder) {
    rt::ClassRef cls = rt::findClass("SSOCKET");
    ASSERT_TRUE(cls);
    // The member count is pinned at 57, so any slot added to or removed from the class changes
    // this test.
    ASSERT_EQ(cls->memberCount(), net::SS_COUNT);
    ASSERT_EQ(net::SS_COUNT, 57u);
    const std::vector<std::string> methods{"New", "Destroy", "Send", "Error", "ErrorNo", "Receive"};
    EXPECT_EQ(cls->methodOrder(), methods);

    // The class function by name gives the fresh object.
    rt::Value v = rt::call("SSOCKET");
    ASSERT_TRUE(v.isObject());
    rt::ObjectRef o = v.object();
    struct Case {
        size_t slot;
        const char* name;
        char type;
        std::string text;
        double num;
    };
    // Only the listed slots are checked. For a 'U' entry only the type letter is compared; the
    // text and number columns matter only for 'C' and 'N'.
    const Case cases[] = {
        {net::SS_CHOST, "cHost", 'U', "", 0},          {net::SS_NPORT, "nPort", 'U', "", 0},
        {net::SS_NERROR, "nError", 'N', "", 0},        {net::SS_OSOCKET, "oSocket", 'U', "", 0},
        {net::SS_LCONNECTED, "lConnected", 'L', "", 0}, {net::SS_LDONE, "lDone", 'U', "", 0},
        {net::SS_CNUMTICKET, "cNumTicket", 'C', "", 0}, {net::SS_CPATH, "cPath", 'C', "data", 0},
        {net::SS_DNEWDATE, "dNewDate", 'U', "", 0},    {net::SS_NTOTALBS, "nTOTALBS", 'N', "", 0},
        {net::SS_AVENTAS, "aVentas", 'A', "", 0},      {net::SS_CVERSION, "cVersion", 'C', "0.00.00", 0},
        {net::SS_CLIENTVERSION, "ClientVersion", 'C', "0.00.00", 0},
        {net::SS_LDIRECT, "lDirect", 'N', "", 0},      {net::SS_ACFG, "aCfg", 'A', "", 0},
        {net::SS_APRNCFG, "aPrnCfg", 'A', "", 0},      {net::SS_OLBL1, "oLbl1", 'U', "", 0},
        {net::SS_LCONNET2SERVER, "lConnet2Server", 'L', "", 0},
        {net::SS_CSID, "cSID", 'C', "", 0},            {net::SS_CID, "cID", 'U', "", 0},
    };
    // 'L' members must start false and 'A' members must start as empty arrays.
    for (const auto& c : cases) {
        EXPECT_EQ(cls->memberName(c.slot), c.name);
        const rt::Value& m = o->slot(c.slot);
        EXPECT_EQ(m.typeLetter(), c.type) << c.name;
        if (c.type == 'C') {
            EXPECT_EQ(m.text(), c.text) << c.name;
        } else if (c.type == 'N') {
            EXPECT_EQ(m.num(), c.num) << c.name;
        } else if (c.type == 'L') {
            EXPECT_FALSE(m.logical()) << c.name;
        } else if (c.type == 'A') {
            EXPECT_EQ(m.array()->size(), 0u) << c.name;
        }
    }
    EXPECT_EQ(cls->memberName(net::SS_CINBUFFER), "cInBuffer");
    EXPECT_EQ(cls->memberName(net::SS_CADUCAN), "caducan");
    EXPECT_EQ(cls->memberName(net::SS_NPRNPORT), "nPrnPort");

    // Each object has its own lists.
    rt::ObjectRef other = net::newSocket();
    // same() compares identity, so each new object must get its own fresh arrays rather than share
    // one instance.
    for (size_t slot : {net::SS_AVENTAS, net::SS_ACFG, net::SS_APRNCFG})
        EXPECT_FALSE(o->slot(slot).same(other->slot(slot)));
}

TEST_F(LinkTest, NewThenDestroy) {
    test::FakeServer server;
    rt::ObjectRef s = net::newSocket();
    s->slot(net::SS_CID) = "007";
    // New returns the receiver itself, so calls can be chained on its result.
    rt::Value self = rt::send(s, "New", {server.port(), "127.0.0.1"});
    EXPECT_TRUE(self.isObject() && self.object() == s);

    EXPECT_EQ(s->slot(net::SS_CHOST).text(), "127.0.0.1");
    EXPECT_EQ(s->slot(net::SS_NPORT).num(), server.port());
    // These slots must be empty texts, not nil.
    for (size_t slot : {net::SS_CINBUFFER, net::SS_COUTBUFFER, net::SS_CARGO, net::SS_IPADDRESS,
                        net::SS_CAGENCIA})
        EXPECT_TRUE(s->slot(slot).isText() && s->slot(slot).text().empty()) << slot;
    for (size_t slot : {net::SS_CFG, net::SS_ASOCKETS, net::SS_ATICKET, net::SS_APEOS})
        EXPECT_TRUE(s->slot(slot).isArray() && s->slot(slot).array()->size() == 0) << slot;
    EXPECT_EQ(s->slot(net::SS_NSOCKETSTATUS).num(), 1);
    EXPECT_FALSE(s->slot(net::SS_LDONE).logical());
    // lDone starts as a logical false, not as nil.
    EXPECT_TRUE(s->slot(net::SS_LDONE).isLogical());
    // cPath is "data/" followed by an eight-digit day, month and year in the 2000s, for example
    // data/15032024.
    EXPECT_TRUE(std::regex_match(std::string(s->slot(net::SS_CPATH).text()), std::regex("data/[0-3][0-9][01][0-9]20[0-9]{2}")))
        << s->slot(net::SS_CPATH).text();
    EXPECT_EQ(s->slot(net::SS_CID).text(), "007");  // New leaves the station number alone
    EXPECT_FALSE(s->slot(net::SS_OSOCKET).isNil());
    // A fresh connection reports error number 0.
    EXPECT_EQ(rt::send(s, "ErrorNo").num(), 0);

    // Destroy answers nil, sets lDone, drops oSocket and closes the connection, which the server
    // then sees as closed.
    EXPECT_TRUE(rt::send(s, "Destroy").isNil());
    EXPECT_TRUE(s->slot(net::SS_LDONE).logical());
    EXPECT_TRUE(s->slot(net::SS_OSOCKET).isNil());
    EXPECT_TRUE(server.waitForClosed(1));
}

TEST_F(LinkTest, ReleasingTheObjectClosesItsConnection) {
    test::FakeServer server;
    { connectTo(server); }
    EXPECT_TRUE(server.waitForClosed(1));
}

TEST_F(LinkTest, UnknownMessagesAnsweredByErrorOnlyWithAHandle) {
    rt::Value caught;
    // The error block keeps the error object it is given, and its "substitute" return becomes the
    // result of the failed send.
    rt::Value previous = rt::setErrorBlock(rt::newBlock([&](rt::Args& a) {
        caught = a.empty() ? rt::Value() : a[0];
        return rt::Value("substitute");
    }));

    // Without a handle: the runtime's errors for a method and for an assignment.
    rt::ObjectRef fresh = net::newSocket();
    EXPECT_EQ(rt::send(fresh, "NoSuchThing").text(), "substitute");
    ASSERT_TRUE(caught.isObject());
    // Subcode 1004 is for an unknown method. An assignment to an unknown member (leading
    // underscore, one argument) gives 1005.
    EXPECT_EQ(caught.object()->slot(rt::ES_SUBCODE).num(), 1004);
    caught = rt::Value();
    EXPECT_EQ(rt::send(fresh, "_cNoSuchMember", {1}).text(), "substitute");
    ASSERT_TRUE(caught.isObject());
    EXPECT_EQ(caught.object()->slot(rt::ES_SUBCODE).num(), 1005);

    // With a handle: Error answers with the last error text, and no error is raised.
    test::FakeServer server;
    rt::ObjectRef s = connectTo(server);
    ::shutdown(net::socketFd(s), SHUT_RDWR);
    caught = rt::Value();
    settings->set("lbl", "first label");
    rt::defineFunction("INETCONNECTION", [](rt::Args&) { return rt::Value(); });
    EXPECT_EQ(net::send(s, "X"), -2);  // leaves "Connection closed" as the last error
    std::string last = net::errorText(s);
    EXPECT_FALSE(last.empty());
    // Once the object has a handle, unknown messages answer with the last error text instead of
    // raising; caught stays nil.
    EXPECT_EQ(rt::send(s, "NoSuchThing").text(), last);
    EXPECT_EQ(rt::send(s, "_cNoSuchMember", {1}).text(), last);
    EXPECT_EQ(s->slot(net::SS_CERRORDESC).text(), last);
    EXPECT_TRUE(caught.isNil());
    // Restores the error block so later tests get the runtime's own handling.
    rt::setErrorBlock(previous);
}

TEST_F(LinkTest, TimeoutFromSettings) {
    struct Case {
        const char* what;
        std::optional<rt::Value> value;
        int want;
    };
    // Values below 50000 are raised to 50000. Leading blanks are skipped and trailing letters are
    // ignored ("  75000ms" gives 75000). Text with no digits and a missing key both fall back to
    // 50000, and a numeric value is used as it is.
    const Case cases[] = {
        {"below the least", rt::Value("2000"), 50000},
        {"above it", rt::Value("90000"), 90000},
        {"blanks before the digits", rt::Value("  75000ms"), 75000},
        {"no digits", rt::Value("abc"), 50000},
        {"a number", rt::Value(60000), 60000},
        {"missing key", std::nullopt, 50000},
    };
    for (const auto& c : cases) {
        // The key is erased before each case so the missing-key case really has no key.
        settings->items.erase("timeout");
        if (c.value) settings->set("timeout", *c.value);
        EXPECT_EQ(net::timeoutMs(), c.want) << c.what;
    }
    // With oMain set to false there is no settings table, and the default applies.
    rt::declarePublic("oMain", false);
    EXPECT_EQ(net::timeoutMs(), 50000) << "no settings table";

    // The object takes T when it connects.
    rt::declarePublic("oMain", settings);
    settings->set("timeout", "90000");
    test::FakeServer server;
    // The timeout is taken from the settings when the object connects.
    EXPECT_EQ(net::timeoutOf(connectTo(server)), 90000);
}

// A port on which nothing listens: bound but not listening refuses connections.
struct RefusingPort {
    // The socket is made at member initialisation, before the constructor binds it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    RefusingPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // Closing the descriptor releases the port when the test ends.
    ~RefusingPort() { ::close(fd); }
};

TEST_F(LinkTest, FailedConnectShowsStopAndEndsTheProgram) {
    RefusingPort refused;
    rt::ObjectRef s = net::newSocket();
    EXPECT_EQ(quitCode([&] { rt::send(s, "New", {refused.port, "127.0.0.1"}); }), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Stop");
    // The box text carries the port and then "\r\n Direccion: " followed by the host.
    EXPECT_EQ(boxes[0].second, "La conexión a internet está inestable...\nNo hay conexion con el puerto:" +
                                   std::to_string(refused.port) + "\r\n Direccion: 127.0.0.1");
    // The nError slot holds -1, while errorNo reports 2 with the text "Connection failed".
    EXPECT_EQ(s->slot(net::SS_NERROR).num(), -1);
    EXPECT_EQ(net::errorNo(s), 2);
    EXPECT_EQ(net::errorText(s), "Connection failed");
}

TEST_F(LinkTest, PortOutsideTheTcpRangeIsAFailedConnect) {
    // 45000 + 65536 would wrap to 45000 if the port were cut to 16 bits.
    for (int port : {0, 65536 + 45000, -1}) {
        boxes.clear();
        rt::ObjectRef s = net::newSocket();
        EXPECT_EQ(quitCode([&] { rt::send(s, "New", {port, "127.0.0.1"}); }), 0) << port;
        EXPECT_EQ(boxes.size(), 1u) << port;
        EXPECT_EQ(s->slot(net::SS_NERROR).num(), -1) << port;
        EXPECT_EQ(net::errorNo(s), 2) << port;
    }
}

TEST_F(LinkTest, PortIsCheckedBeforeAnyNarrowing) {
    // 2^32 + P, and 2^16 + P, must not reach the listening port P.
    test::FakeServer server;
    for (double port : {4294967296.0 + server.port(), 65536.0 + server.port()}) {
        boxes.clear();
        rt::ObjectRef s = net::newSocket();
        EXPECT_EQ(quitCode([&] { rt::send(s, "New", {port, "127.0.0.1"}); }), 0) << port;
        // nPort keeps the value exactly as given, and the box shows it whole as an integer. For
        // example, 65536 + P appears in full rather than as P.
        EXPECT_EQ(s->slot(net::SS_NPORT).num(), port);
        ASSERT_EQ(boxes.size(), 1u) << port;
        EXPECT_NE(boxes[0].second.find("puerto:" + std::to_string(static_cast<long long>(port)) + "\r\n"),
                  std::string::npos)
            << boxes[0].second;
    }
}

TEST_F(LinkTest, NewWithoutArgumentsUsesLocalhostAnd12528) {
    // The defaults only show in the failure message; with a server on that port there is
    // nothing to see.
    {
        net::Connection probe;
        // If anything accepts on 12528 the defaults would connect, so the test is skipped.
        if (probe.connect("127.0.0.1", 12528, 1000))
            GTEST_SKIP() << "something listens on port 12528 here";
    }
    rt::ObjectRef s = net::newSocket();
    EXPECT_EQ(quitCode([&] { rt::send(s, "New"); }), 0);
    ASSERT_EQ(boxes.size(), 1u);
    // The defaults show only in the failure box: host "localhost" and port 12528, also stored in
    // cHost and nPort.
    EXPECT_NE(boxes[0].second.find("puerto:12528\r\n Direccion: localhost"), std::string::npos);
    EXPECT_EQ(s->slot(net::SS_CHOST).text(), "localhost");
    EXPECT_EQ(s->slot(net::SS_NPORT).num(), 12528);
}

}  // namespace
