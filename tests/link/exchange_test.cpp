// Send and Receive over a real loopback connection against the fake server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "link/connection.h"
#include "link/frame.h"
#include "link/link_fixture.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

TEST_F(LinkTest, SendWritesTheWorkedExamplesToTheByte) {
    test::FakeServer server;
    rt::ObjectRef s = connectTo(server);

    EXPECT_EQ(rt::send(s, "Send", {"VER"}).num(), 26);
    const std::string ver = std::string("      30") + bytes({0x78, 0x9C, 0x0B, 0x73}) + "chr(13)" +
                            bytes({0x02, 0x00, 0x01, 0xE1, 0x00, 0xEE, 0x0D, 0x0A});
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.received(1), ver);
    EXPECT_EQ(s->slot(net::SS_COUTBUFFER).text(), ver.substr(0, 25));
    EXPECT_EQ(s->slot(net::SS_CSEND).text(), "VER");

    EXPECT_EQ(net::send(s, ""), 17);
    const std::string empty = std::string("      12") +
                              bytes({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0D, 0x0A});
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.received(1), ver + empty);
    EXPECT_EQ(server.texts(), (std::vector<std::string>{"VER", ""}));
}

// Large requests in a row, each shorter or longer than the one before, with replies between:
// the members and the wire hold each request's own bytes, whatever memory they reuse.
TEST_F(LinkTest, LargeRequestsInARowKeepTheirOwnBytes) {
    test::FakeServer server;
    server.setHandler([](const test::Request&) { return test::Action::framed("ok"); });
    rt::ObjectRef s = connectTo(server);
    std::vector<std::string> texts;
    for (size_t size : {size_t(3) << 20, size_t(2) << 20, size_t(5) << 19, size_t(100) << 10, size_t(4) << 20}) {
        std::string t;
        t.reserve(size);
        for (size_t i = 0; t.size() < size; ++i) t += std::to_string(i * 7919 % 100003) + (i % 5 ? "|" : "\r\n");
        t.resize(size);
        texts.push_back(t);
        SCOPED_TRACE(size);
        net::send(s, t);
        EXPECT_EQ(s->slot(net::SS_CSEND).text(), t);
        EXPECT_EQ(s->slot(net::SS_COUTBUFFER).text(), net::requestFrame(t));
        EXPECT_EQ(net::receive(s), std::optional<std::string>("ok"));
        EXPECT_EQ(s->slot(net::SS_COUTBUFFER).text(), "");
    }
    ASSERT_TRUE(server.waitForRequests(texts.size()));
    EXPECT_EQ(server.texts(), texts);
}

TEST_F(LinkTest, SendWithoutATextWritesNothing) {
    test::FakeServer server;
    rt::ObjectRef s = connectTo(server);
    net::send(s, "first");
    EXPECT_EQ(rt::send(s, "Send").num(), -1);
    EXPECT_TRUE(s->slot(net::SS_CSEND).isNil());
    net::send(s, "second");
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.texts(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(LinkTest, SendOverTheLargestTextWritesNothingAndSaysWhy) {
    test::FakeServer server;
    rt::ObjectRef s = connectTo(server);
    EXPECT_EQ(net::send(s, std::string(net::kMaxPlainText + 1, 'x')), -1);
    EXPECT_EQ(net::errorNo(s), EMSGSIZE);
    EXPECT_FALSE(net::errorText(s).empty());
    net::send(s, "after");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.texts(), (std::vector<std::string>{"after"}));  // the link is intact
}

TEST_F(LinkTest, ReceiveReplyKinds) {
    std::string tooSmall = net::escapeCR(std::string("0       5") + net::replyFrame("070000").substr(9));
    struct Case {
        const char* what;
        test::Action reply;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"framed 070000 of the worked example",
         test::Action::raw(std::string("0      33") +
                           bytes({0x78, 0x9C, 0x33, 0x30, 0x37, 0x00, 0x02, 0x00, 0x04, 0x19, 0x01, 0x28}) +
                           "\r\n"),
         "070000"},
        {"plain FAIL", test::Action::plain("FAIL"), "FAIL"},
        {"CR LF alone", test::Action::raw("\r\n"), ""},
        {"chr(13) inside a plain reply", test::Action::plain("ERRORchr(13)x"), "ERROR\rx"},
        {"size 5 for six bytes", test::Action::plain(tooSmall), std::nullopt},
        {"clock sent plain", test::Action::plain("12:30:1515/03/2024"), std::nullopt},
        {"framed text with CR and LF inside", test::Action::framed("a\r\nb\nc\r"), "a\r\nb\nc\r"},
        {"any lead character", test::Action::framed("x", '7'), "x"},
    };
    test::FakeServer server;
    for (const auto& c : cases) server.push(c.reply);
    rt::ObjectRef s = connectTo(server);
    for (const auto& c : cases) {
        net::send(s, "Q");
        rt::Value got = rt::send(s, "Receive", {"ignored"});
        if (c.want) {
            EXPECT_TRUE(got.isText()) << c.what;
            EXPECT_EQ(got.text(), *c.want) << c.what;
        } else {
            EXPECT_TRUE(got.isNil()) << c.what;
        }
        EXPECT_EQ(s->slot(net::SS_CINBUFFER).text(), "") << c.what;
        EXPECT_EQ(s->slot(net::SS_COUTBUFFER).text(), "") << c.what;
    }
}

TEST_F(LinkTest, ReceiveConsumesNothingAfterTheLineEnd) {
    test::FakeServer server;
    server.push(test::Action::raw(net::replyFrame("one") + "\r\n" + "NEXT\r\n"));
    rt::ObjectRef s = connectTo(server);
    net::send(s, "Q");
    EXPECT_EQ(net::receive(s), "one");
    char peek[16] = {};
    ssize_t n = ::recv(net::socketFd(s), peek, sizeof peek, MSG_PEEK);
    EXPECT_EQ(std::string(peek, n > 0 ? static_cast<size_t>(n) : 0), "NEXT\r\n");
    EXPECT_EQ(net::receive(s), "NEXT");
}

TEST_F(LinkTest, LoneLineFeedsStayInTheLine) {
    // A plain reply with LF bytes inside, followed at once by further bytes.
    test::FakeServer server;
    server.push(test::Action::raw("FAIL a\nb\n\nc\r\nNEXT\r\n"));
    rt::ObjectRef s = connectTo(server);
    net::send(s, "Q");
    EXPECT_EQ(net::receive(s), "FAIL a\nb\n\nc");
    EXPECT_EQ(net::receive(s), "NEXT");
}

TEST_F(LinkTest, LargeBinaryTextsRoundTrip) {
    // Several megabytes of bytes with many CRs: the reply line spans many reads.
    std::mt19937 rng(11);
    std::string text(3 * 1024 * 1024, '\0');
    for (char& c : text) c = static_cast<char>(rng() & 0xFF);
    test::FakeServer server;
    server.setHandler([](const test::Request& r) { return test::Action::framed(r.text.value_or("?")); });
    rt::ObjectRef s = connectTo(server);
    EXPECT_GT(net::send(s, text), 0);
    auto back = net::receive(s);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == text);
}

TEST_F(LinkTest, ServerClosingWithinALineGivesNoValueAtOnce) {
    test::FakeServer server;
    server.push(test::Action::raw("0      33xx").thenClose());
    rt::ObjectRef s = connectTo(server);
    net::send(s, "Q");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net::receive(s), std::nullopt);
    // Not after T (50 s) or a 120-second slice: the close ends the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(net::errorNo(s), -2);
    EXPECT_EQ(net::errorText(s), "Connection closed");
}

TEST_F(LinkTest, SilenceWithinALineIsATimeout) {
    net::setTiming({.sliceMs = 120000, .slices = 5, .timeoutOverrideMs = 100});
    test::FakeServer server;
    server.push(test::Action::raw("0      33xx"));
    rt::ObjectRef s = connectTo(server);
    net::send(s, "Q");
    EXPECT_EQ(net::receive(s), std::nullopt);
    EXPECT_EQ(net::errorNo(s), -1);
    EXPECT_EQ(net::errorText(s), "Timeout");
}

TEST_F(LinkTest, GivingUpOnASilentServerShutsTheLink) {
    // Shortened slices: the wait for the first byte ends after the last slice, and a reply
    // that would come later can no longer be read as the answer to the next request.
    net::setTiming({.sliceMs = 20, .slices = 3, .timeoutOverrideMs = 0});
    test::FakeServer server;
    server.push(test::Action::silent());
    rt::ObjectRef s = connectTo(server);
    net::send(s, "Q");
    EXPECT_EQ(net::receive(s), std::nullopt);
    EXPECT_EQ(net::errorNo(s), -1);
    EXPECT_TRUE(server.waitForClosed(1));
    EXPECT_EQ(quitCode([&] { net::send(s, "next"); }), 0);  // no labels stored yet
}

TEST_F(LinkTest, FailedWriteRunsTheConnectionSequenceAgain) {
    std::vector<rt::Args> calls;
    rt::defineFunction("INETCONNECTION", [&](rt::Args& a) {
        calls.push_back(a);
        return rt::Value();
    });
    settings->set("lbl", "lower label");
    settings->set("lbl1", "upper label");
    test::FakeServer server;
    rt::ObjectRef s = connectTo(server);
    ::shutdown(net::socketFd(s), SHUT_WR);
    EXPECT_EQ(net::send(s, "GST"), -2);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u);
    EXPECT_EQ(calls[0][0].text(), "lower label");
    EXPECT_EQ(calls[0][1].text(), "upper label");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LinkTest, FailedWriteBeforeAnySequenceEndsTheProgramSilently) {
    bool called = false;
    rt::defineFunction("INETCONNECTION", [&](rt::Args&) {
        called = true;
        return rt::Value();
    });
    for (rt::Value lbl : {rt::Value(), rt::Value("")}) {
        if (lbl.isNil())
            settings->items.erase("lbl");
        else
            settings->set("lbl", lbl);
        test::FakeServer server;
        rt::ObjectRef s = connectTo(server);
        ::shutdown(net::socketFd(s), SHUT_WR);
        EXPECT_EQ(quitCode([&] { net::send(s, "GST"); }), 0);
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LinkTest, DestroyedObjectGivesNoReplyAndCannotWrite) {
    test::FakeServer server;
    rt::ObjectRef s = connectTo(server);
    net::destroy(s);
    EXPECT_EQ(net::receive(s), std::nullopt);  // at once, no slices
    EXPECT_EQ(quitCode([&] { net::send(s, "Q"); }), 0);
}

// The server closed the link after its last reply: the next request is not written into it.
// The connection sequence runs first and the request goes out on its new link, where the
// caller's Receive takes the reply, on the object it holds as on the new one.
TEST_F(LinkTest, ARequestOnALinkThePeerClosedGoesOutOnTheNewLink) {
    test::FakeServer before, after;
    before.push(test::Action::framed("first").thenClose());
    after.setHandler([](const test::Request& r) { return test::Action::framed("re:" + r.text.value_or("?")); });
    int sequences = 0;
    rt::defineFunction("INETCONNECTION", [&](rt::Args&) {
        ++sequences;
        rt::declarePublic("oSocket", connectTo(after));
        return rt::Value();
    });
    settings->set("lbl", "lower label");
    settings->set("lbl1", "upper label");
    rt::ObjectRef s = connectTo(before);
    rt::declarePublic("oSocket", s);
    net::send(s, "one");
    EXPECT_EQ(net::receive(s), "first");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its close reaches the station

    EXPECT_GT(net::send(s, "two"), 0);
    EXPECT_EQ(net::receive(s), "re:two");
    EXPECT_EQ(sequences, 1);
    EXPECT_EQ(before.texts(), std::vector<std::string>{"one"});
    EXPECT_EQ(after.texts(), std::vector<std::string>{"two"});
    rt::ObjectRef now = rt::readPublic("oSocket").object();
    EXPECT_NE(now, s);
    net::send(now, "three");
    EXPECT_EQ(net::receive(s), "re:three");
    EXPECT_EQ(sequences, 1);
    rt::declarePublic("oSocket", false);
}

// A reply line that never ends: it is given up once past the longest frame the size field
// allows (escapes included), as a failed receive, and the link is shut, so the station takes no
// more of it and no later reply is read from its rest.
TEST_F(LinkTest, AReplyLinePastTheLongestFrameIsAFailedReceive) {
    net::setTiming({.sliceMs = 120000, .slices = 5, .timeoutOverrideMs = 3000});
    int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(lfd, 1), 0);
    ASSERT_EQ(::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // Bytes without a line end, well past the longest line; then it waits for the station.
    const size_t offered = net::kLongestReplyLine + (64u << 20);
    std::atomic<size_t> sent{0};
    std::thread peer([&] {
        int c = ::accept(lfd, nullptr, nullptr);
        const std::string block(1u << 20, 'x');
        while (sent < offered) {
            ssize_t n = ::send(c, block.data(), block.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        char b;
        while (::recv(c, &b, 1, 0) > 0) {
        }
        ::close(c);
    });
    rt::ObjectRef s = net::newSocket();
    net::connect(s, ntohs(addr.sin_port), "127.0.0.1");
    net::send(s, "Q");
    EXPECT_EQ(net::receive(s), std::nullopt);
    EXPECT_EQ(net::errorNo(s), EMSGSIZE);
    net::destroy(s);
    peer.join();
    ::close(lfd);
    EXPECT_LT(sent.load(), offered);
}

}  // namespace
