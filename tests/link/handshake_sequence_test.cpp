// The connection sequence against the fake server: the requests in order, what a complete run
// leaves behind, the port negotiation's reply forms and the agency reply's fixed positions.
#include "link/station_script.h"
#include "results/utilities.h"
#include "rt/json.h"
#include "rt/text.h"

namespace {

using stationtest::Script;

// Drives one complete sequence. The station row's user has leading blanks and a trailing TAB, and
// its password holds a quote and a backslash. The test then checks every request in order and each
// value the run leaves in the connection, the clock and the settings.
TEST_F(HandshakeTest, CompleteRunSendsTheRequestsInOrderAndFillsTheConnection) {
    test::FakeServer server;
    Script script;
    stationtest::StationRow row;
    row.user = "  cajero \t";
    row.password = "pa\"ss\\1";
    script.replies["S2D"] = test::Action::framed(stationtest::stationBlock({row}));
    script.attach(server);
    pointAt(server);

    net::inetConnection(rt::Value("step"), rt::Value("port"));

    // The operating-system line goes out before each VER request; it is built from
    // results::osName, which must name Linux on this host.
    const std::string os = "/OS" + results::osName();
    EXPECT_NE(os.find("Linux"), std::string::npos);
    // The login request is USR followed by JSON: the user loses its leading blanks but keeps the
    // trailing TAB, and the password's quote and backslash are escaped.
    const std::vector<std::string> want = {
        "GPA", os, "VER", os, "VER", "IDV7.00.00", "GST", "GIPDEV-0007",
        "S2D" + net::stationQuery("AG0001"), "002AG0001001",
        R"(USR{"password":"pa\"ss\\1","username":"cajero \t"})"};
    EXPECT_EQ(server.texts(), want);
    EXPECT_EQ(server.connections(), 1);  // "STAY" keeps the first connection
    EXPECT_TRUE(boxes.empty());

    rt::ObjectRef s = socket();
    ASSERT_TRUE(s);
    // The version is stored in the dotted two-digit form that versionText gives, while the version
    // sent with IDV is kept in its own undotted form.
    EXPECT_EQ(s->slot(net::SS_CVERSION).text(), "07.00.00");
    EXPECT_EQ(s->slot(net::SS_CLIENTVERSION).text(), "7.00.00");
    EXPECT_TRUE(s->slot(net::SS_LCONNET2SERVER).logical());
    EXPECT_EQ(s->slot(net::SS_CID).text(), "001");
    EXPECT_EQ(s->slot(net::SS_CNEWDATE).text(), "15/03/2024");
    EXPECT_EQ(s->slot(net::SS_DNEWDATE).date(), rt::makeDate(2024, 3, 15));
    EXPECT_EQ(s->slot(net::SS_OLBL).text(), "step");
    EXPECT_EQ(s->slot(net::SS_OLBL1).text(), "port");
    EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");

    const net::ServerClock& clock = net::serverClock();
    EXPECT_EQ(clock.syncDate, rt::makeDate(2024, 3, 15));
    EXPECT_EQ(clock.syncTime, "12:30:15");
    // The sync moment also counts as the clock's last use, so both fields hold the same positive
    // second count.
    EXPECT_EQ(clock.syncSeconds, clock.lastUseSeconds);
    EXPECT_GT(clock.syncSeconds, 0);

    // The agency reply is cut at fixed positions: the name is the 40 characters from offset 4, and
    // everything from offset 170 on is the SID.
    const std::string a = stationtest::agencyReply();
    EXPECT_EQ(s->slot(net::SS_CNOMBRE).text(), a.substr(4, 40));
    EXPECT_EQ(s->slot(net::SS_CADUCAN).text(), "030");
    EXPECT_EQ(s->slot(net::SS_CSID).text(), a.substr(170));
    // The internal name fills its 40 columns: 14 characters plus 26 blanks.
    EXPECT_EQ(s->slot(net::SS_CNOMBRE_INTERNO).text(), "Centro Interno" + std::string(26, ' '));

    EXPECT_EQ(settings->at("lbl").text(), "step");
    EXPECT_EQ(settings->at("lbl1").text(), "port");
    EXPECT_EQ(settings->at("usr").text(), "cajero \t");  // trailing TAB is not trimmed
    rt::Value info = settings->at("datainfo");
    ASSERT_TRUE(info.isHash());
    EXPECT_EQ(info.hash()->at("modelSport").text(), "A");
    EXPECT_TRUE(info.hash()->at("printlogo").logical());
}

// A login reply that is not JSON, or no reply at all, leaves datainfo present but nil in place of
// the stale text, and raises no message box.
TEST_F(HandshakeTest, LoginReplyThatIsNoJsonOrMissingLeavesNoDataInfo) {
    for (test::Action reply : {test::Action::plain("not json {"), test::Action::hangUp()}) {
        test::FakeServer server;
        Script script;
        script.replies["USR"] = reply;
        script.attach(server);
        pointAt(server);
        settings->set("datainfo", "stale");
        net::inetConnection({}, {});
        EXPECT_TRUE(settings->has("datainfo"));
        EXPECT_TRUE(settings->at("datainfo").isNil());
        EXPECT_TRUE(boxes.empty());
    }
}

// Each GPA reply form either keeps the first connection or moves to the second server. Moving
// closes the first connection and starts the new one at the OS line without a second GPA. It also
// stores the new port and keeps no label.
TEST_F(HandshakeTest, PortReplyForms) {
    struct Case {
        const char* what;
        std::string reply;  // "#" stands for the second server's port
        bool moves;
    };
    const Case cases[] = {
        {"stay word with more after it", "STAY here", false},
        {"host and port", "127.0.0.1;#", true},
        {"host with blanks and a third piece", " \t127.0.0.1  ;#;ignored", true},
        {"port alone, on the configured host", "#", true},
        {"port alone with leading blanks and a tail", "  #xyz", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net::resetHandshakeCounters();
        test::FakeServer first, second;
        Script one, two;
        std::string reply = c.reply;
        // Only the first '#' is replaced, and it becomes the second server's real port.
        if (size_t at = reply.find('#'); at != std::string::npos)
            reply.replace(at, 1, std::to_string(second.port()));
        one.replies["GPA"] = test::Action::framed(reply);
        one.attach(first);
        two.attach(second);
        pointAt(first);

        // The sequence returns normally for every form; none of them ends the program.
        EXPECT_EQ(quitCode([] { net::inetConnection({}, {}); }), std::nullopt);

        EXPECT_TRUE(boxes.empty()) << boxes.back().second;
        ASSERT_TRUE(first.waitForRequests(1));
        if (c.moves) {
            EXPECT_EQ(first.texts(), std::vector<std::string>{"GPA"});
            EXPECT_TRUE(first.waitForClosed(1));
            EXPECT_EQ(second.texts().at(0).substr(0, 3), "/OS");  // no second "GPA"
            EXPECT_EQ(second.texts().back().substr(0, 3), "USR");
            EXPECT_EQ(socket()->slot(net::SS_NPORT).num(), second.port());
            EXPECT_TRUE(socket()->slot(net::SS_OLBL).isNil());
        } else {
            EXPECT_EQ(second.requestCount(), 0u);
            EXPECT_EQ(first.texts().back().substr(0, 3), "USR");
        }
    }
}

// A 100-character agency reply is too short to reach offset 170, so the SID stays empty, and the
// internal name takes the 40 characters from 60 to the end. The characters count up from '!' and
// repeat only after 90, so each slice's offset shows in its text.
TEST_F(HandshakeTest, AgencyReplyOfOneHundredCharacters) {
    std::string a;
    for (int i = 0; i < 100; ++i) a.push_back(static_cast<char>('!' + i % 90));
    test::FakeServer server;
    Script script;
    script.replies["002"] = test::Action::framed(a);
    script.attach(server);
    pointAt(server);
    net::inetConnection({}, {});
    rt::ObjectRef s = socket();
    EXPECT_EQ(s->slot(net::SS_CSID).text(), "");
    EXPECT_EQ(s->slot(net::SS_CNOMBRE_INTERNO).text(), a.substr(60));
    EXPECT_EQ(s->slot(net::SS_CNOMBRE).text(), a.substr(4, 40));
    EXPECT_EQ(s->slot(net::SS_CADUCAN).text(), a.substr(84, 3));
}

// Worked readings: versionText drops the letters of "1a2b3c" to give "01.02.03". portNumber skips
// leading blanks and reads digits up to the first other character. It gives 0 for a sign or an
// empty text, and caps an overflowing number at 2147483647, the largest int.
TEST(HandshakeText, VersionAndPortReading) {
    EXPECT_EQ(net::versionText("070000"), "07.00.00");
    EXPECT_EQ(net::versionText("1a2b3c"), "01.02.03");
    EXPECT_EQ(net::versionText("7"), "07.00.07");
    EXPECT_EQ(net::portNumber("  45001;x"), 45001);
    EXPECT_EQ(net::portNumber("-45001"), 0);  // no sign in a port
    EXPECT_EQ(net::portNumber(""), 0);
    EXPECT_EQ(net::portNumber("99999999999999999999"), 2147483647);
}

}  // namespace
