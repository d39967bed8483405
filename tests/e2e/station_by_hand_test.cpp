// A station run by hand as docs/modules.md ("Running a station by hand") tells a module writer:
// the reference server on a data folder of one's own holding one's main module, print-sink
// behind a queue of a private scheduler, the settings file, and the station started in its
// working folder with --config. Its window comes up against that server on a display of the
// test's own, and its sample ticket, pressed with the pointer, reaches print-sink's folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "demo_window.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The port a program names on its line "listening on 127.0.0.1:PORT" in its log; empty until then.
std::string listeningPort(const fs::path& log) {
    std::smatch m;
    const std::string text = slurp(log);
    static const std::regex line("listening on 127\\.0\\.0\\.1:([0-9]+)\n");
    return std::regex_search(text, m, line) ? m[1].str() : std::string();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class StationByHand : public ::testing::Test {
protected:
    void SetUp() override {
        // Under /tmp: the scheduler's helpers, run as lp when the tests run as root, reach it.
        char name[] = "/tmp/tarvelino-by-hand.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override {
        if (!cups_.empty()) runTool(std::string(TARVELINO_SOURCE_DIR) + "/scripts/cups-private stop " + quoted(cups_));
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path root_, cups_;
};

TEST_F(StationByHand, TheDocumentedStepsBringUpTheStationAndItsPrinter) {
    const fs::path build = fs::path(std::getenv("TARVELINO_BIN")).parent_path();
    const fs::path server = root_ / "server", station = root_ / "station";
    fs::create_directories(station / "printed");

    // 1. The server on a data folder of one's own, one's module as its main module.
    fs::copy(build / "server-data", server, fs::copy_options::recursive);
    fs::copy_file(TARVELINO_MAINTARV_HRB, server / "modules" / "maintarv.hrb",
                  fs::copy_options::overwrite_existing);
    Spawned serverRun({TARVELINO_SERVER_BIN, "--address", "127.0.0.1", "--port", "0", "--data", server.string()},
                      (root_ / "server.log").string());
    std::string port;
    ASSERT_TRUE(waitUntil([&] { return !(port = listeningPort(root_ / "server.log")).empty(); }, 20))
        << slurp(root_ / "server.log");

    // 2. print-sink behind the default queue of a private scheduler.
    Spawned sink({TARVELINO_PRINT_SINK_BIN, (station / "printed").string()}, (root_ / "sink.log").string());
    std::string sinkPort;
    ASSERT_TRUE(waitUntil([&] { return !(sinkPort = listeningPort(root_ / "sink.log")).empty(); }, 20))
        << slurp(root_ / "sink.log");
    cups_ = root_ / "cups";
    ToolRun started = runTool(std::string(TARVELINO_SOURCE_DIR) + "/scripts/cups-private start " + quoted(cups_));
    ASSERT_EQ(started.code, 0) << started.output;
    const std::string cupsServer = started.output.substr(0, started.output.find('\n'));
    const std::string lp = "CUPS_SERVER='" + cupsServer + "' ";
    ToolRun queue = runTool(lp + "lpadmin -p Ticket -E -v 'socket://127.0.0.1:" + sinkPort +
                            "/?snmp=false' 2>&1 && " + lp + "lpadmin -d Ticket 2>&1");
    ASSERT_EQ(queue.code, 0) << queue.output;

    // 3. The settings file in the station's working folder.
    std::ofstream(station / "parley.ini") << "ip=127.0.0.1\nport=" << port
                                          << "\ndev=DEMO-0001\nidRSA=AG0001-001\n";

    // 4. The station in its working folder, on a display of the test's own.
    PrivateDisplay own;
    ASSERT_FALSE(own.name.empty());
    const fs::path log = root_ / "station.log";
    Spawned stationRun({"env", "-C", station.string(), "-u", "TARVELINO_MODULE_KEY", "DISPLAY=" + own.name,
                        "GDK_NATIVE_WINDOWS=1", "CUPS_SERVER=" + cupsServer, std::getenv("TARVELINO_BIN"),
                        "--config=parley.ini"},
                       log.string());
    ASSERT_TRUE(stationRun.running());

    Display* d = XOpenDisplay(own.name.c_str());
    ASSERT_NE(d, nullptr);
    Box main;
    const std::vector<Box> services = settledServiceButtons(d, main, 90);
    if (!services.empty()) click(d, services[0]);  // "Ticket": the sample ticket, raw
    XCloseDisplay(d);
    ASSERT_FALSE(services.empty()) << "no main window; station: " << slurp(log)
                                   << "\nserver: " << slurp(root_ / "server.log");
    // It fetched the module from this server.
    EXPECT_TRUE(fs::exists(station / "modulos" / "maintarv.hrb"));

    std::string job;
    EXPECT_TRUE(waitUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(station / "printed", ec))
                if (e.path().extension() == ".prn") job = slurp(e.path());
            return job.find("Total: 50,00") != std::string::npos;
        },
        60))
        << job << "\nsink: " << slurp(root_ / "sink.log");
    EXPECT_NE(job.find("TARVELINO\r\nTicket de prueba 0001\r\n"), std::string::npos) << job;
    EXPECT_TRUE(stationRun.alive()) << slurp(log);
}

}  // namespace
