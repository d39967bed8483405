// A running station whose server is stopped and started again between two of its requests:
// the link the server closed is noticed before the next request is written, the connection
// sequence opens a new one, and the request is answered there and its write is in the store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "link/handshake.h"
#include "link/ssocket.h"
#include "link/status_label.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/in_process_server.h"

namespace {

namespace fs = std::filesystem;

class ServerRestart : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();  // runs once per process
        net::defineInetConnection();
        net::resetHandshakeCounters();
        net::setTiming({});
        kit::setMessageHook([this](const std::string&, const std::string& text) { boxes.push_back(text); });
        dir = fs::temp_directory_path() / ("tarvelino-restart-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        server = std::make_unique<support::InProcessServer>(dir.string());
    }
    void TearDown() override {
        server.reset();
        kit::setMessageHook(nullptr);
        rt::declarePublic("oSocket", false);
        rt::setDateFormat("yyyy-mm-dd");
        fs::remove_all(dir);
        support::GuiTest::TearDown();
    }

    // The printer margins of station 001 as the store holds them.
    std::vector<std::string> margins() {
        auto r = server->store().query(
            "SELECT prn_sup, prn_inf FROM taquilla WHERE agencia = 'AG0001' AND idtaquilla = 1");
        return r.ok && r.rows.size() == 1 ? r.rows[0] : std::vector<std::string>{};
    }

    // One write of the margins as the printer dialog sends it, on the object a host caller
    // holds, and its reply.
    std::optional<std::string> saveMargins(const rt::ObjectRef& sock, int top, int bottom) {
        const std::string where = " WHERE agencia = 'AG0001' AND idtaquilla = 1";
        net::send(sock, "SQLUPDATE taquilla SET prn_sup = " + std::to_string(top) + where +
                            "|\\UPDATE taquilla SET prn_inf = " + std::to_string(bottom) + where);
        return net::receive(sock);
    }

    fs::path dir;
    std::unique_ptr<support::InProcessServer> server;
    std::vector<std::string> boxes;
};

TEST_F(ServerRestart, TheRequestAfterTheRestartIsAnsweredAndItsWriteIsInTheStore) {
    rt::HashRef settings = rt::newHash();
    settings->set("ip", "127.0.0.1");
    settings->set("port", std::to_string(server->port()));
    settings->set("dev", "DEMO-0001");
    settings->set("idRSA", "RSA-DEMO");
    rt::declarePublic("oMain", settings);
    rt::declarePublic("oSocket", false);
    kit::Label lower(""), upper("");
    rt::call("INETCONNECTION", {net::labelValue(lower), net::labelValue(upper)});
    ASSERT_TRUE(boxes.empty()) << boxes.back();
    const rt::ObjectRef first = rt::readPublic("oSocket").object();

    EXPECT_EQ(saveMargins(first, 3, 4), "OK");
    EXPECT_EQ(margins(), (std::vector<std::string>{"3", "4"}));

    // Stopped (its connections closed) and started again on the same port over the same store.
    const int port = server->port();
    server.reset();
    server = std::make_unique<support::InProcessServer>(dir.string(), port);

    EXPECT_EQ(saveMargins(first, 5, 6), "OK");
    EXPECT_EQ(margins(), (std::vector<std::string>{"5", "6"}));
    EXPECT_NE(rt::readPublic("oSocket").object(), first);  // a new link, by the connection sequence
    EXPECT_TRUE(boxes.empty());

    // The exchange after it goes on the new link, whichever object the caller holds.
    EXPECT_EQ(saveMargins(first, 7, 8), "OK");
    EXPECT_EQ(saveMargins(rt::readPublic("oSocket").object(), 9, 10), "OK");
    EXPECT_EQ(margins(), (std::vector<std::string>{"9", "10"}));
}

}  // namespace
