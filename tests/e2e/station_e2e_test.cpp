// The whole program: `tarvelino --config=...` against the reference server, from the splash to
// the main module's window, under the display the tests run on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "commands.h"
#include "listener.h"
#include "rt/crypt.h"
#include "store.h"
#include "support/in_process_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A module key other than the default, handed to the station through its setting.
constexpr const char* kKey = "qwertyuiopasdfg";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

// True when a window titled "Tarvelino" belonging to the process is on the display (other
// tests on the same display may show windows of that title too).
bool mainWindowOf(pid_t pid) {
    std::string tree = commandOutput("xwininfo -root -tree 2>/dev/null");
    const std::string title = "\"Tarvelino\": (";
    for (size_t at = tree.find(title); at != std::string::npos; at = tree.find(title, at + 1)) {
        size_t lineStart = tree.rfind('\n', at);
        std::string id = tree.substr(lineStart == std::string::npos ? 0 : lineStart + 1, at);
        id = id.substr(id.find_first_not_of(' '));
        id = id.substr(0, id.find(' '));
        std::string prop = commandOutput("xprop -id " + id + " _NET_WM_PID 2>/dev/null");
        if (prop.find("= " + std::to_string(pid) + "\n") != std::string::npos) return true;
    }
    return false;
}

class StationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("TARVELINO_BIN");
        ASSERT_TRUE(bin && *bin) << "TARVELINO_BIN names the station executable";
        ASSERT_TRUE(std::getenv("DISPLAY")) << "the station needs a display (run under Xvfb)";
        binary_ = bin;
        demoData_ = fs::path(binary_).parent_path() / "server-data";
        ASSERT_TRUE(fs::exists(demoData_ / "modules" / "maintarv.hrb")) << demoData_;

        root_ = fs::temp_directory_path() / ("tarvelino-e2e-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "station");
        fs::copy(demoData_, root_ / "data", fs::copy_options::recursive);
        server_ = std::make_unique<support::InProcessServer>((root_ / "data").string());

        std::ofstream(root_ / "station" / "parley.ini")
            << "ip=127.0.0.1\nport=" << server_->port() << "\ndev=DEMO-0001\nidRSA=AG0001-001\n";
    }

    void TearDown() override {
        stopStation();
        server_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void startStation() {
        std::string config = "--config=" + (root_ / "station" / "parley.ini").string();
        std::string dir = (root_ / "station").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);  // its own group, so that nothing it starts outlives the test
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            ::setenv("TARVELINO_MODULE_KEY", kKey, 1);
            ::execl(binary_.c_str(), binary_.c_str(), config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid_, 0);
        ::setpgid(pid_, pid_);
        group_ = pid_;
    }

    // True while the station runs; collects its status once it has ended.
    bool stationRunning() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            pid_ = -1;
            return false;
        }
        return true;
    }

    // True while any process of the station's group is left.
    bool groupAlive() const { return group_ > 0 && (::kill(-group_, 0) == 0 || errno != ESRCH); }

    void stopStation() {
        if (group_ <= 0) return;
        if (pid_ > 0) ::kill(-group_, SIGTERM);
        for (int i = 0; i < 100 && stationRunning(); ++i) std::this_thread::sleep_for(50ms);
        if (groupAlive()) ::kill(-group_, SIGKILL);
        if (pid_ > 0) {
            ::waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
    }

    std::string binary_;
    fs::path demoData_, root_;
    std::unique_ptr<support::InProcessServer> server_;
    pid_t pid_ = -1;
    pid_t group_ = -1;
    int status_ = 0;
};

TEST_F(StationEndToEnd, StartsSynchronisesAndShowsTheMainModulesWindow) {
    startStation();
    bool shown = false;
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!shown && stationRunning() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(250ms);
        shown = mainWindowOf(pid_);
    }
    ASSERT_TRUE(shown) << (pid_ > 0 ? "the main window did not appear in time"
                                    : "the station ended with status " + std::to_string(status_));
    // The screenshot stays beside the tests as an artifact.
    std::string shot = (fs::current_path() / "station_e2e.png").string();
    EXPECT_EQ(std::system(("import -window root '" + shot + "' 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(fs::exists(shot)) << shot;

    const fs::path station = root_ / "station";
    // Modules enciphered at rest under the installation's key; images as served.
    std::string served = slurp(demoData_ / "modules" / "maintarv.hrb");
    std::string kept = slurp(station / "modulos" / "maintarv.hrb");
    EXPECT_EQ(kept.size(), served.size());
    EXPECT_TRUE(rt::hbDecrypt(kept, kKey) == served);
    for (const char* image : {"logotarvelino.png", "task-attention.png"})
        EXPECT_TRUE(slurp(station / "icons" / image) == slurp(demoData_ / "images" / image)) << image;
    std::string modules = slurp(station / "modulos" / "X1.2.2.MD5");
    std::string images = slurp(station / "icons" / "MD5");
    EXPECT_NE(modules.find("maintarv.hrb "), std::string::npos) << modules;
    EXPECT_EQ(modules.back(), '\x1A');
    EXPECT_NE(images.find("logotarvelino.png "), std::string::npos) << images;
    EXPECT_EQ(images.back(), '\x1A');
    // The betting limits went through the local table.
    EXPECT_TRUE(fs::exists(station / "temp" / "params.dbf"));

    ASSERT_TRUE(stationRunning());
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && stationRunning(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stationRunning()) << "the station did not end on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status_) && WTERMSIG(status_) == SIGTERM) << status_;
    // Nothing it started is left either.
    for (int i = 0; i < 40 && groupAlive(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(groupAlive());
}

}  // namespace

namespace {

// With no main module to hand over to, the station ends right after the start-up: no window,
// no message, exit code 0.
TEST_F(StationEndToEnd, WithoutAMainModuleEndsSilentlyWithCodeZero) {
    fs::remove(root_ / "data" / "modules" / "maintarv.hrb");
    startStation();
    auto until = std::chrono::steady_clock::now() + 60s;
    while (stationRunning() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(stationRunning()) << "the station did not end";
    ASSERT_TRUE(WIFEXITED(status_)) << status_;
    EXPECT_EQ(WEXITSTATUS(status_), 0);
    const fs::path station = root_ / "station";
    EXPECT_FALSE(fs::exists(station / "modulos" / "maintarv.hrb"));
    EXPECT_FALSE(fs::exists(station / "error.log"));
}

}  // namespace

namespace {

// The server offers a new version: the running station downloads it in chunks, writes the
// marker, and hands over to a copy started with "rename" and the size, then ends with code 0.
// The "executable" offered is a small script that only notes its arguments, so no restart mode
// runs here (that step is tested on its own).
TEST_F(StationEndToEnd, DownloadsTheOfferedExecutableAndHandsOverToIt) {
    const fs::path update = root_ / "data" / "update";
    fs::create_directories(update);
    std::ofstream(update / "version") << "9.9\n";
    // Larger than two chunks of the server's, so the download runs over several replies.
    std::string script = "#!/bin/sh\necho \"$@\" > handed-over.txt\nexit 0\n#";
    script += std::string(2 * 1024 * 1024 + 777, 'x') + "\n";
    std::ofstream(update / "tarvelino", std::ios::binary) << script;

    startStation();
    auto until = std::chrono::steady_clock::now() + 60s;
    while (stationRunning() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(stationRunning()) << "the station did not end after the download";
    ASSERT_TRUE(WIFEXITED(status_)) << status_;
    EXPECT_EQ(WEXITSTATUS(status_), 0);

    const fs::path station = root_ / "station";
    EXPECT_TRUE(slurp(station / "tarvelino.9.9") == script);
    EXPECT_EQ(slurp(station / "finish.9.9"), "Listo el pollo\x1A");
    EXPECT_FALSE(fs::exists(station / "resumen.9.9"));
    // The copy that was started: a fresh 8-character name beside the download, the same bytes.
    int copies = 0;
    for (const auto& e : fs::directory_iterator(station)) {
        std::string name = e.path().filename().string();
        if (name.size() == 8 && e.is_regular_file() && slurp(e.path()) == script) ++copies;
    }
    EXPECT_EQ(copies, 1);
    std::string args;
    for (int i = 0; i < 100 && (args = slurp(station / "handed-over.txt")).empty(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(args, "rename " + std::to_string(script.size()) + "\n");
}

}  // namespace
