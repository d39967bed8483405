// One whole connection sequence against the reference server on a loopback port: the station
// is identified, set up from the demo data and logged in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "commands.h"
#include "kit/kit.h"
#include "link/handshake.h"
#include "link/server_clock.h"
#include "link/ssocket.h"
#include "listener.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "store.h"

namespace {

TEST(HandshakeEndToEnd, DemoStationConnectsIdentifiesAndLogsIn) {
    rt::registerSurface();  // runs once per process
    net::defineInetConnection();
    net::resetHandshakeCounters();
    // A default-constructed Timing, so no timeout override set by an earlier test in this process
    // applies to the handshake.
    net::setTiming({});

    // The folder is named after the process id and emptied first, so files left by an earlier run
    // with the same id never reach the new store.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarvelino-handshake-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    server::Store store((dir / "central.db").string());
    server::Options options;
    options.dataDir = dir.string();
    server::Commands commands(store, options);
    // Port 0 lets the listener take any free loopback port; the one it got is read back with
    // listener.port() for the station's settings.
    server::Listener listener(commands, "127.0.0.1", 0);
    // run() serves until stop(), so it gets a thread of its own; stop() and join() below end it
    // before any assertion.
    std::thread serving([&] { listener.run(); });

    std::vector<std::string> boxes;
    // Every message box's text is collected instead of shown: a clean connection leaves none, and
    // the last one explains a failure at the first assertion.
    kit::setMessageHook([&](const std::string&, const std::string& text) { boxes.push_back(text); });
    rt::HashRef settings = rt::newHash();
    settings->set("ip", "127.0.0.1");
    settings->set("port", std::to_string(listener.port()));
    settings->set("dev", "DEMO-0001");
    settings->set("idRSA", "RSA-DEMO");
    rt::declarePublic("oMain", settings);
    // oSocket starts as false; a successful sequence must leave a socket object there.
    rt::declarePublic("oSocket", false);

    bool ended = false;
    try {
        // A Quit means the sequence ended the program; it is caught so the server is stopped and
        // the folder removed either way.
        rt::call("INETCONNECTION", {rt::Value(), rt::Value()});
    } catch (const rt::Quit&) {
        ended = true;
    }

    // Clean-up comes before the assertions because an ASSERT returns early, and a std::thread
    // destroyed while still joinable ends the process.
    kit::setMessageHook(nullptr);
    listener.stop();
    serving.join();
    std::filesystem::remove_all(dir);

    ASSERT_FALSE(ended) << (boxes.empty() ? "" : boxes.back());
    EXPECT_TRUE(boxes.empty());
    const rt::Value sock = rt::readPublic("oSocket");
    ASSERT_TRUE(sock.isObject());
    const rt::ObjectRef& s = sock.object();
    EXPECT_EQ(s->slot(net::SS_CID).text(), "001");
    EXPECT_EQ(s->slot(net::SS_CAGENCIA).text(), "AG0001");
    EXPECT_EQ(s->slot(net::SS_CVERSION).text(), "07.00.00");
    EXPECT_EQ(s->slot(net::SS_NPRINTER).num(), 18);
    EXPECT_EQ(s->slot(net::SS_CTICKET).text(),
              "AGENCIA DEMOSTRACION \nTaquilla 001\nGracias por su jugada");
    EXPECT_EQ(s->slot(net::SS_CNOMBRE).text().substr(0, 27), "Agencia Demostracion Centro");
    EXPECT_FALSE(s->slot(net::SS_DNEWDATE).date().empty());
    // The date the station received is also the one the server clock was synchronised to.
    EXPECT_EQ(net::serverClock().syncDate, s->slot(net::SS_DNEWDATE).date());
    EXPECT_EQ(settings->at("usr").text(), "taquilla1");
    EXPECT_EQ(settings->at("ceol").text(), "\n");
    EXPECT_EQ(settings->at("char_cut").text(), "\x1d" "V0");
    const rt::Value info = settings->at("datainfo");
    ASSERT_TRUE(info.isHash());
    EXPECT_TRUE(info.hash()->at("printlogo").logical());
    EXPECT_EQ(info.hash()->at("modelSport").text(), "1");

    // The date format is process-wide; it is set to yyyy-mm-dd for the tests that follow.
    rt::setDateFormat("yyyy-mm-dd");
}

}  // namespace
