// TIPCLIENTHTTP against a loopback HTTP server that the test starts: status, headers and body,
// GET and POST with headers, the time-outs, the body's bound, the GUI's events while a request
// waits, and TLS certificates checked by default.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "rt/json.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/loopback_servers.h"
#include "support/own_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

rt::Value client(const std::string& url) {
    return rt::send(rt::call("TIPCLIENTHTTP"), "New", {rt::Value(url)});
}

rt::Value member(const rt::Value& obj, const char* name) { return rt::send(obj, name); }

rt::Value decodeBody(const rt::Value& http) {
    bool ok = false;
    rt::Value v = rt::jsonDecode(rt::send(http, "ReadAll").text(), &ok);
    EXPECT_TRUE(ok);
    return v;
}

// A port on which nothing listens.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        rt::registerSurface();
        ASSERT_TRUE(server_.ready()) << "the HTTP server did not start";
        base_ = server_.base();
    }

    test::HttpEcho server_;
    std::string base_;
};

TEST_F(Http, GetGivesStatusHeadersAndBody) {
    rt::Value http = client(base_ + "/hello");
    ASSERT_TRUE(rt::send(http, "Open").logical()) << rt::send(http, "LastErrorMessage").text();
    ASSERT_TRUE(rt::send(http, "Get").logical());
    EXPECT_EQ(member(http, "nReplyCode").num(), 200);
    EXPECT_EQ(member(http, "cReplyDescr").text(), "OK");
    EXPECT_EQ(member(http, "cReply").text(), "HTTP/1.1 200 OK");
    const rt::Value headers = member(http, "hHeaders");
    ASSERT_TRUE(headers.isHash());
    EXPECT_EQ(headers.hash()->at("X-Test").text(), "yes");
    EXPECT_EQ(headers.hash()->at("Content-Length").text(), "23");
    EXPECT_EQ(rt::send(http, "ReadAll").text(), "hello from the loopback");
    EXPECT_TRUE(rt::send(http, "Close").logical());
}

TEST_F(Http, ReadAllAfterOpenFetchesAndOtherStatusesAreReplies) {
    rt::Value http = client(base_ + "/hello");
    ASSERT_TRUE(rt::send(http, "Open").logical());
    EXPECT_EQ(rt::send(http, "ReadAll").text(), "hello from the loopback");

    rt::Value missing = client(base_ + "/nowhere");
    EXPECT_TRUE(rt::send(missing, "Get").logical());  // a reply came: the status tells the rest
    EXPECT_EQ(member(missing, "nReplyCode").num(), 404);
    EXPECT_EQ(rt::send(missing, "ReadAll").text(), "not here");
}

TEST_F(Http, GetWithATargetAndRequestHeaders) {
    rt::Value http = client(base_ + "/ignored?a=1");
    member(http, "hFields").hash()->set("X-Station", "001");
    rt::send(http, "_cUserAgent", {rt::Value("station/1.0")});
    ASSERT_TRUE(rt::send(http, "Get", {rt::Value("/echo/list?from=2024-01-01&n=5")}).logical());
    rt::Value echo = decodeBody(http);
    EXPECT_EQ(echo.hash()->at("method").text(), "GET");
    EXPECT_EQ(echo.hash()->at("path").text(), "/echo/list?from=2024-01-01&n=5");
    EXPECT_EQ(echo.hash()->at("headers").hash()->at("X-Station").text(), "001");
    EXPECT_EQ(echo.hash()->at("headers").hash()->at("User-Agent").text(), "station/1.0");

    // A target without a path replaces the query only.
    rt::Value q = client(base_ + "/echo?old=1");
    ASSERT_TRUE(rt::send(q, "Get", {rt::Value("new=2")}).logical());
    EXPECT_EQ(decodeBody(q).hash()->at("path").text(), "/echo?new=2");
}

TEST_F(Http, PostTextAndForms) {
    rt::Value http = client(base_ + "/tickets");
    member(http, "hFields").hash()->set("Content-Type", "application/json");
    std::string json = "{\"ticket\":\"0001\",\"bytes\":\"\xe1\xff\"}";
    ASSERT_TRUE(rt::send(http, "Post", {rt::Value(json)}).logical());
    EXPECT_EQ(member(http, "nReplyCode").num(), 201);
    rt::Value echo = decodeBody(http);
    EXPECT_EQ(echo.hash()->at("method").text(), "POST");
    EXPECT_EQ(echo.hash()->at("path").text(), "/tickets");
    // The server reads the body as Latin-1; its JSON gives the two high bytes back as UTF-8.
    EXPECT_EQ(echo.hash()->at("body").text(), "{\"ticket\":\"0001\",\"bytes\":\"\xc3\xa1\xc3\xbf\"}");
    EXPECT_EQ(echo.hash()->at("headers").hash()->at("Content-Type").text(), "application/json");

    auto form = rt::newHash();
    form->set("name", "a b&c=d");
    form->set("n", 1);
    rt::Value poster = client(base_ + "/form");
    ASSERT_TRUE(rt::send(poster, "Post", {rt::Value(form)}).logical());
    echo = decodeBody(poster);
    EXPECT_EQ(echo.hash()->at("body").text(), "n=1&name=a%20b%26c%3Dd");
    EXPECT_EQ(echo.hash()->at("headers").hash()->at("Content-Type").text(),
              "application/x-www-form-urlencoded");

    // The empty body is a POST too.
    ASSERT_TRUE(rt::send(poster, "Post", {rt::Value("")}).logical());
    EXPECT_EQ(decodeBody(poster).hash()->at("body").text(), "");
}

TEST_F(Http, ASilentServerTimesOut) {
    rt::Value http = client(base_ + "/slow");
    rt::send(http, "_nConnTimeout", {rt::Value(500)});
    auto start = Clock::now();
    EXPECT_FALSE(rt::send(http, "Get").logical());
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took.count(), 3500);  // the server would answer after 5 s
    EXPECT_EQ(member(http, "nReplyCode").num(), 0);
    EXPECT_FALSE(rt::send(http, "LastErrorMessage").text().empty());
    EXPECT_TRUE(rt::send(http, "ReadAll").isNil());  // its own GET times out as well
}

// A server that sends one byte every 50 ms is never silent for the silence bound, but the
// whole request is bounded too.
TEST_F(Http, ATricklingServerIsCutOffAtTheWholeRequestBound) {
    rt::Value http = client(base_ + "/trickle?n=300&ms=50");  // 15 s of trickle
    rt::send(http, "_nConnTimeout", {rt::Value(1000)});
    rt::send(http, "_nRequestTimeout", {rt::Value(1000)});
    auto start = Clock::now();
    EXPECT_FALSE(rt::send(http, "Get").logical());
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took.count(), 8000);
    EXPECT_EQ(member(http, "nReplyCode").num(), 0);
    EXPECT_NE(rt::send(http, "LastErrorMessage").text().find("timed out"), std::string::npos)
        << rt::send(http, "LastErrorMessage").text();
}

// A body larger than nMaxBodySize fails the request, whether its length is announced or it
// runs to the connection's end; one of exactly that size is taken. The default bound holds too.
TEST_F(Http, ABodyPastItsBoundFailsTheRequest) {
    const struct {
        const char* path;
        rt::Value bound;  // no value: the default
        bool taken;
    } cases[] = {
        {"/big?n=5000", 1000, false},
        {"/big?n=5000&length=0", 1000, false},
        {"/big?n=1000", 1000, true},
        {"/big?n=1000&length=0", 1000, true},
        {"/big?n=17000000&length=0", {}, false},
    };
    for (const auto& c : cases) {
        rt::Value http = client(base_ + c.path);
        if (!c.bound.isNil()) rt::send(http, "_nMaxBodySize", {c.bound});
        EXPECT_EQ(rt::send(http, "Get").logical(), c.taken) << c.path;
        if (c.taken) {
            EXPECT_EQ(rt::send(http, "ReadAll").text(), std::string(1000, 'x')) << c.path;
        } else {
            EXPECT_NE(rt::send(http, "LastErrorMessage").text().find("larger than"), std::string::npos)
                << c.path << ": " << rt::send(http, "LastErrorMessage").text();
            EXPECT_EQ(member(http, "nReplyCode").num(), 0) << c.path;
        }
    }
}

// While a request waits, the GUI loop's timers run (a GLib timer here). A request of the same
// object that a timer's action starts meanwhile fails at once; one of another object runs.
TEST_F(Http, GuiTimersRunWhileARequestWaits) {
    ASSERT_TRUE(support::startGui());
    struct Seen {
        rt::Value waiting;
        std::string base;
        int ticks = 0;
        bool sameObject = true;
        bool otherObject = false;
    } seen{client(base_ + "/slow"), base_};
    rt::send(seen.waiting, "_nConnTimeout", {rt::Value(1000)});
    guint timer = g_timeout_add(20, [](gpointer p) -> gboolean {
        auto* seen = static_cast<Seen*>(p);
        if (seen->ticks++ == 0) {
            seen->sameObject = rt::send(seen->waiting, "Get").logical();
            seen->otherObject = rt::send(client(seen->base + "/hello"), "Get").logical();
        }
        return G_SOURCE_CONTINUE;
    }, &seen);
    EXPECT_FALSE(rt::send(seen.waiting, "Get").logical());  // the server is silent past 1 s
    g_source_remove(timer);
    EXPECT_GE(seen.ticks, 5);
    EXPECT_FALSE(seen.sameObject);
    EXPECT_TRUE(seen.otherObject);
}

// While a request waits, a GUI timer lets go of the only reference to the object whose request
// it is: the request ends on a live object. In a program of its own, as a freed object crashes.
TEST_F(Http, ATimerThatLetsGoOfTheWaitingObjectDoesNotFreeItUnderTheRequest) {
    if (support::caseToRun().empty()) {
        EXPECT_EQ(support::runCaseAlone("let go"), "exit 0");
        return;
    }
    ASSERT_TRUE(support::startGui());
    static rt::Value waiting;
    waiting = client(base_ + "/slow");
    rt::send(waiting, "_nConnTimeout", {rt::Value(1000)});
    g_timeout_add(20, [](gpointer) -> gboolean {
        waiting = rt::Value();
        return G_SOURCE_REMOVE;
    }, nullptr);
    EXPECT_FALSE(rt::send(waiting, "Get").logical());  // the server is silent past 1 s
    EXPECT_TRUE(waiting.isNil());
}

TEST_F(Http, WhatCannotBeReachedOrSentIsFalse) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    const char* urls[] = {"ftp://127.0.0.1/file", "file:///etc/passwd", "not a url", ""};
    rt::Value down = client(closed);
    EXPECT_FALSE(rt::send(down, "Open").logical());
    EXPECT_FALSE(rt::send(down, "Get").logical());
    for (const char* url : urls) {
        rt::Value http = client(url);
        EXPECT_FALSE(rt::send(http, "Open").logical()) << url;
        EXPECT_FALSE(rt::send(http, "Get").logical()) << url;
    }
    // A header value with a line break would add headers of its own: refused.
    rt::Value http = client(base_ + "/echo");
    member(http, "hFields").hash()->set("X-Note", "a\r\nX-Injected: 1");
    EXPECT_FALSE(rt::send(http, "Get").logical());
}

TEST(HttpTls, ACertificateNoAuthorityVouchesForIsRefused) {
    rt::registerSurface();
    char tmpl[] = "/tmp/tarvelino-tls-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    ASSERT_TRUE(test::makeSelfSignedCertificate(dir));
    {
        test::HttpEcho server(dir + "/cert.pem", dir + "/key.pem");
        ASSERT_TRUE(server.ready());
        rt::Value http = client(server.base() + "/hello");
        EXPECT_FALSE(rt::send(http, "Open").logical());
        EXPECT_FALSE(rt::send(http, "Get").logical());
        EXPECT_NE(rt::send(http, "LastErrorMessage").text().find("certificate"), std::string::npos)
            << rt::send(http, "LastErrorMessage").text();
    }
    fs::remove_all(dir);
}

}  // namespace
