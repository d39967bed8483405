// The fake server that later tests build on: script then handler, several connections, a
// second server on its own port.
#include "link/link_fixture.h"

namespace {

TEST_F(LinkTest, FakeServerScriptsConnectionsAndHandler) {
    test::FakeServer first;
    test::FakeServer second;
    EXPECT_NE(first.port(), second.port());
    // The two scripted actions answer the first two requests in turn; once they are used up, the
    // handler answers "three", even on a new connection.
    first.push({test::Action::framed("A"), test::Action::hangUp()});
    first.setHandler([](const test::Request& r) {
        return test::Action::framed("echo " + r.text.value_or("?") + " on " + std::to_string(r.connection));
    });
    second.push(test::Action::plain("FAIL"));

    rt::ObjectRef a = connectTo(first);
    net::send(a, "one");
    EXPECT_EQ(net::receive(a), "A");
    net::send(a, "two");
    // hangUp sends no reply, so receive gives no value, yet request "two" is still recorded below.
    EXPECT_EQ(net::receive(a), std::nullopt);  // hung up

    rt::ObjectRef b = connectTo(first);
    net::send(b, "three");
    // Connections are numbered from 1 per server, so the second link to `first` reports 2.
    EXPECT_EQ(net::receive(b), "echo three on 2");

    rt::ObjectRef c = connectTo(second);
    net::send(c, "four");
    EXPECT_EQ(net::receive(c), "FAIL");

    auto reqs = first.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(first.texts(), (std::vector<std::string>{"one", "two", "three"}));
    // reqs[0] and reqs[1] came over connection 1.
    EXPECT_EQ(reqs[1].connection, 1);
    EXPECT_EQ(reqs[2].connection, 2);
    EXPECT_EQ(first.connections(), 2);
    EXPECT_EQ(second.texts(), (std::vector<std::string>{"four"}));
}

}  // namespace
