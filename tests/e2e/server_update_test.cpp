// The reference server's update commands, and a download of its update by the station's
// chunk loop over a real connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>

#include "commands.h"
#include "link/ssocket.h"
#include "listener.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "store.h"
#include "update/self_update.h"
#include "update_files.h"

namespace {

namespace fs = std::filesystem;

class ServerUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        rt::registerSurface();  // runs once per process
        rt::declarePublic("oMain", rt::newHash());
        // The folder name joins the process id and the test's name; data/update holds the server's
        // update files and station is the working folder for the download.
        dir = fs::temp_directory_path() / ("server-update-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data/update");
        fs::create_directories(dir / "station");
        data = (dir / "data").string();
        std::mt19937 gen(3);
        // Two full chunks plus 12345 bytes make the last chunk a partial one; seed 3 keeps the
        // bytes the same on every run.
        bytes.resize(2 * server::kUpdateChunk + 12345);
        for (char& c : bytes) c = static_cast<char>(gen());
        rt::writeFile(data + "/update/tarvelino", bytes);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string data;
    std::string bytes;
};

TEST_F(ServerUpdate, AnswersTheVersionTheSizeAndTheChunksFromItsFixedFiles) {
    auto ask = [this](const std::string& r) { return server::updateAnswer(data, r).value_or("<none>"); };
    EXPECT_EQ(ask("GVT"), "");  // no version file: no update offered
    // The CRLF after the version is not part of the answer.
    rt::writeFile(data + "/update/version", "7.00.02\r\n");
    EXPECT_EQ(ask("GVT"), "7.00.02");

    EXPECT_EQ(ask("{|| FileSize( 'update/tarvelino' )}"), std::to_string(bytes.size()));
    EXPECT_EQ(ask("{|| FileSize( 'update/tarvelino.exe' )}"), "-1");
    const size_t chunk = server::kUpdateChunk;
    // A chunk reply is the byte count right-aligned in eight characters followed by the bytes; the
    // number after '#' is a byte offset, so at 2 * chunk the last 12345 bytes come back as "
    // 12345" and then those bytes.
    EXPECT_EQ(ask("005update/tarvelino#0"), rt::padL(std::to_string(chunk), 8) + bytes.substr(0, chunk));
    EXPECT_EQ(ask("005update/tarvelino#" + std::to_string(2 * chunk)), "   12345" + bytes.substr(2 * chunk));
    // An offset equal to the file's size gets a zero count and no bytes.
    EXPECT_EQ(ask("005update/tarvelino#" + std::to_string(bytes.size())), "       0");  // the end
    struct Case {
        const char* request;
        const char* reply;
    } cases[] = {
        {"005update/tarvelino#-5", "       0"},
        {"005update/tarvelino#../../etc/passwd", "       0"},
        {"005update/tarvelino.exe#0", "       0"},     // no such file
        {"005update/../update/tarvelino#0", "<none>"},  // not a request of this kind
        {"{|| FileSize( '/etc/passwd' )}", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ask(c.request), c.reply) << c.request;
}

TEST_F(ServerUpdate, TheStationDownloadsTheUpdateWhole) {
    server::Store store(data + "/central.db");
    server::Options options;
    options.dataDir = data;
    server::Commands commands(store, options);
    // Port 0 lets the listener pick a free port; run() serves on its own thread until stop() is
    // called, and join() waits for it.
    server::Listener listener(commands, "127.0.0.1", 0);
    std::thread serving([&] { listener.run(); });
    fs::path before = fs::current_path();
    // The download writes into the current directory, so the station folder is made current for it
    // and the previous directory is restored before the listener stops.
    fs::current_path(dir / "station");

    rt::ObjectRef sock = net::newSocket();
    net::connect(sock, listener.port(), "127.0.0.1");
    // The total is the server's size answer converted to a number.
    const long long total = static_cast<long long>(rt::val(update::askServer(sock, update::sizeQuery(), 1098, "VAL")));
    std::vector<double> fractions;
    long long d = update::download(sock, "7.00.02", total,
                                   [&](const update::Progress& p) { fractions.push_back(p.fraction); });
    net::destroy(sock);
    fs::current_path(before);
    listener.stop();
    serving.join();

    EXPECT_EQ(d, static_cast<long long>(bytes.size()));
    // One progress report per chunk: two full chunks and the 12345-byte remainder.
    EXPECT_EQ(fractions.size(), 3u);
    // The downloaded file is named with the version string that was passed to download.
    EXPECT_EQ(rt::readFile((dir / "station/tarvelino.7.00.02").string()), bytes);
}

}  // namespace
