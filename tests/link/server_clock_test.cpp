// The server clock derived from the local clock: when it asks the server again, what it shows
// across midnight, and the window titles around a new reading.
#include "link/link_fixture.h"
#include "link/server_clock.h"
#include "link/server_time.h"
#include "results/clock.h"
#include "rt/date.h"
#include "support/recording_errors.h"

namespace {

// Fixture that drives the server clock from the `local` field. SetUp points results::Clock at it,
// connects oSocket to the fake server so a resync has somewhere to send its request, and gives
// OWIN a cTitle member so the title swap around a request can be seen.
class ServerClockTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The lambda captures `this`, so every later assignment to `local` is what the clock
        // reads. TearDown resets the clock before the fixture goes away.
        results::Clock::set([this] { return local; });
        rt::setDateFormat("dd/mm/yyyy");
        net::resetServerClock();
        sock = connectTo(server);
        rt::declarePublic("oSocket", sock);
        auto cls = std::make_shared<rt::Class>("GWINDOW");
        cls->addMember("cTitle", "Ventas");
        owin = cls->instantiate();
        rt::declarePublic("OWIN", owin);
    }
    void TearDown() override {
        results::Clock::reset();
        // Both the clock source and the server clock are reset before the base fixture tears down,
        // so no reading outlives this test.
        net::resetServerClock();
        LinkTest::TearDown();
    }
    // The handshake's reading: server time and date at the local second `at`.
    void synchronise(const char* time, int d, int m, int y, double at) {
        local = at;
        net::setServerClock(rt::makeDate(y, m, d), time, at);
    }
    size_t asked() { return server.requestCount(); }

    test::FakeServer server;
    rt::ObjectRef sock;
    rt::ObjectRef owin;
    double local = 0;
};

TEST_F(ServerClockTest, AsksTheServerOnlyWhenReadingsAreMoreThanTenSecondsApart) {
    struct Case {
        double gap;
        // The boundary is exclusive: a gap of exactly 10 keeps the old reading, and 10.001 already
        // asks.
        bool resync;
    } cases[] = {{0, false}, {9.999, false}, {10, false}, {10.001, true}, {10.5, true}, {3600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        // Each case starts from its own reading at local second 1000, so a resync in one case
        // cannot move the base of the next.
        net::resetServerClock();
        synchronise("10:00:00", 5, 3, 2024, 1000);
        size_t before = asked();
        // The reply packs the time and the date with no separator: "11:30:00" then "06/03/2024".
        if (c.resync) server.push(test::Action::framed("11:30:0006/03/2024"));
        local = 1000 + c.gap;
        double s = net::svrSeconds();
        EXPECT_EQ(asked() - before, c.resync ? 1u : 0u);
        if (c.resync) {
            // After a resync the elapsed count restarts at 0, because the new reading is taken at
            // the current local second.
            EXPECT_DOUBLE_EQ(s, 0);
            EXPECT_EQ(net::serverClock().syncTime, "11:30:00");
            EXPECT_EQ(net::serverClock().syncDate, rt::makeDate(2024, 3, 6));
            EXPECT_EQ(server.texts().back(), "GST");
        } else {
            EXPECT_NEAR(s, c.gap, 1e-9);
        }
    }
}

TEST_F(ServerClockTest, ReadingsEverySecondNeverAskAndTheServerTimeCrossesMidnight) {
    // The window check compares each reading with the one before it, not with the sync. At 5010
    // the shown time wraps to 00:00:00 rather than reaching 24:00:00.
    synchronise("23:59:50", 31, 12, 2024, 5000);
    std::vector<std::string> shown;
    for (int i = 8; i <= 12; ++i) {
        local = 5000 + i;
        shown.push_back(net::svrTime());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"23:59:58", "23:59:59", "00:00:00", "00:00:01",
                                               "00:00:02"}));
    // Twenty seconds in all, each reading one second after the last: still no request.
    for (int i = 13; i <= 30; ++i) {
        local = 5000 + i;
        net::svrSeconds();
    }
    EXPECT_EQ(asked(), 0u);
    // svrSeconds still counts from the sync at 5000: 5030 - 5000 = 30.
    EXPECT_DOUBLE_EQ(net::svrSeconds(), 30);
}

TEST_F(ServerClockTest, TheFirstReadingAfterLocalMidnightAsksAgain) {
    // Synced 5 seconds before the local day's end at 86400.
    synchronise("08:00:00", 1, 2, 2024, 86395);
    local = 86399.5;
    // 86399.5 - 86395 = 4.5 seconds; the fraction is dropped, so it shows 08:00:04.
    EXPECT_EQ(net::svrTime(), "08:00:04");
    server.push(test::Action::framed("08:00:0602/02/2024"));
    local = 0.5;  // the local clock restarted at 0
    // The local second went backwards, which counts as a new reading and asks. The shown time is
    // the reply's, and sDate takes the reply's date.
    EXPECT_EQ(net::svrTime(), "08:00:06");
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(net::sDate(), rt::makeDate(2024, 2, 2));
    local = 3.5;
    // 3.5 - 0.5 = 3 seconds after the new reading, so 08:00:06 + 3 shows 08:00:09 with no further
    // request.
    EXPECT_EQ(net::svrTime(), "08:00:09");
    EXPECT_EQ(asked(), 1u);
}

TEST_F(ServerClockTest, ANewReadingLeavesTheMainTitleWhateverItWas) {
    synchronise("12:00:00", 1, 2, 2024, 100);
    owin->set("cTitle", "Jugadas del dia");
    std::string titleDuringRequest;
    // The handler runs while the station waits for the reply, so it sees the title as it is during
    // the request.
    server.setHandler([this, &titleDuringRequest](const test::Request&) {
        titleDuringRequest = owin->get("cTitle").text();  // the station waits for the reply
        return test::Action::framed("12:05:0001/02/2024");
    });
    local = 200;
    EXPECT_EQ(net::svrTime(), "12:05:00");
    EXPECT_EQ(titleDuringRequest, net::kClockDriftTitle);
    // The title after the reply is this fixed text, not the "Jugadas del dia" set before.
    EXPECT_EQ(owin->get("cTitle").text(), "Tarvelino");
}

TEST_F(ServerClockTest, AnEmptyReplyShowsMidnightPlusTheElapsedTime) {
    synchronise("12:00:00", 1, 2, 2024, 100);
    server.push(test::Action::plain(""));
    local = 120;
    // An empty reply leaves midnight as the reading and clears the date. Later readings add the
    // elapsed local time: 125 - 120 = 5 seconds gives 00:00:05.
    EXPECT_EQ(net::svrTime(), "00:00:00");
    EXPECT_TRUE(net::serverClock().syncDate.empty());
    local = 125;
    EXPECT_EQ(net::svrTime(), "00:00:05");
}

TEST_F(ServerClockTest, AMissingReplyIsARunTimeError) {
    testsupport::RecordingErrors errors;
    synchronise("12:00:00", 1, 2, 2024, 100);
    // The server closes without a reply; exactly one runtime error with general code EG_ARG is
    // recorded.
    server.push(test::Action::hangUp());
    local = 120;
    net::setTiming({200, 1, 500});
    net::svrSeconds();
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_ARG);
}

TEST_F(ServerClockTest, SdateAsksOnlyWhileNoDateIsKnownAndTouchesNothingElse) {
    synchronise("12:00:00", 1, 2, 2024, 100);
    EXPECT_EQ(net::sDate(), rt::makeDate(2024, 2, 1));
    EXPECT_EQ(asked(), 0u);

    // Clears only the date and keeps the time and the local second, so the next sDate has to ask.
    net::setServerClock({}, "12:00:00", 100);
    server.push(test::Action::framed("13:00:0003/02/2024"));
    local = 105;
    EXPECT_EQ(net::sDate(), rt::makeDate(2024, 2, 3));
    EXPECT_EQ(asked(), 1u);
    // sDate takes the reply's date only: the stored time, second and date format stay as they
    // were.
    EXPECT_EQ(net::serverClock().syncTime, "12:00:00");
    EXPECT_DOUBLE_EQ(net::serverClock().syncSeconds, 100);
    EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");
}

TEST_F(ServerClockTest, SvrdateKeepsTheHandshakeDateAcrossNewReadings) {
    // The handshake date as text, in the dd/mm/yyyy format set in SetUp.
    sock->slot(net::SS_CNEWDATE) = "31/12/2024";
    synchronise("23:59:55", 31, 12, 2024, 86390);
    server.push(test::Action::framed("00:00:0501/01/2025"));
    local = 1;
    net::svrSeconds();
    EXPECT_EQ(net::sDate(), rt::makeDate(2025, 1, 1));
    // A resync moves sDate to the reply's date, while svrDate still answers with the date kept in
    // SS_CNEWDATE.
    EXPECT_EQ(net::svrDate(), rt::makeDate(2024, 12, 31));
    EXPECT_TRUE(rt::call("PING").isNil());
    // PING answers nil and sends nothing: the count is still the single resync.
    EXPECT_EQ(asked(), 1u);
}

}  // namespace
