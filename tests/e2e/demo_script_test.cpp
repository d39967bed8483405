// scripts/demo without a display: it leaves no working folder behind, and saves a screenshot
// both when the main window is up and when it gives up waiting for it. On a display of its
// own, the front screen's "Reporte" pressed with the pointer prints the sample report that the
// demo's printer saves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros come last: they clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The working folder a run names ("Working directory: <folder>/station").
std::string folderOf(const std::string& output) {
    const std::string key = "Working directory: ";
    size_t at = output.find(key);
    if (at == std::string::npos) return {};
    std::string station = output.substr(at + key.size(), output.find('\n', at) - at - key.size());
    return fs::path(station).parent_path().string();
}

struct DemoRun {
    int code = -1;
    std::string output;
};

// The source folder of a build, as its cache names it.
std::string sourceOf(const fs::path& build) {
    std::ifstream in(build / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

// Runs the demo headless on the build the tests belong to.
DemoRun demo(const std::string& env) {
    const char* bin = std::getenv("TARVELINO_BIN");
    EXPECT_TRUE(bin && *bin) << "TARVELINO_BIN names the station executable";
    const fs::path build = fs::path(bin ? bin : "").parent_path();
    const std::string source = sourceOf(build);
    EXPECT_FALSE(source.empty());
    const std::string command = "env -u DISPLAY BUILD_DIR='" + build.string() + "' " + env + " '" +
                                source + "/scripts/demo' 2>&1";
    DemoRun r;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) r.output.append(buf, n);
        int status = ::pclose(f);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

class DemoScript : public ::testing::Test {
protected:
    fs::path build = fs::path(std::getenv("TARVELINO_BIN") ? std::getenv("TARVELINO_BIN") : "").parent_path();
};

TEST_F(DemoScript, GivingUpSavesTheScreenAndRemovesItsFolder) {
    fs::remove(build / "demo-failed.png");
    DemoRun r = demo("DEMO_WAIT=0");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_TRUE(fs::exists(build / "demo-failed.png")) << r.output;
    EXPECT_NE(r.output.find("Screenshot: " + (build / "demo-failed.png").string()), std::string::npos)
        << r.output;
    const std::string folder = folderOf(r.output);
    ASSERT_FALSE(folder.empty()) << r.output;
    EXPECT_EQ(folder.rfind("/tmp/tarvelino-demo.", 0), 0u) << folder;
    EXPECT_FALSE(fs::exists(folder)) << folder << " was left behind";
}

TEST_F(DemoScript, TheMainWindowIsShotAndTheFolderRemoved) {
    fs::remove(build / "demo-screenshot.png");
    DemoRun r = demo("");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::exists(build / "demo-screenshot.png")) << r.output;
    const std::string folder = folderOf(r.output);
    ASSERT_FALSE(folder.empty()) << r.output;
    EXPECT_EQ(folder.rfind("/tmp/tarvelino-demo.", 0), 0u) << folder;
    EXPECT_FALSE(fs::exists(folder)) << folder << " was left behind";
}

// A process of the test's own, ended (SIGTERM) and reaped when the object goes.
class Spawned {
public:
    // Runs argv; its standard output and error go to the file `out`. Descriptors that are not
    // close-on-exec are inherited.
    Spawned(const std::vector<std::string>& argv, const std::string& out) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Spawned() { stop(); }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    bool running() const { return pid_ > 0; }
    // Ends it; its exit status (-1 when it did not exit by itself after the signal).
    int stop() {
        if (pid_ <= 0) return code_;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return code_;
    }

private:
    pid_t pid_ = -1;
    int code_ = -1;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

template <class Done>
bool waitUntil(Done done, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

struct Box {
    Window window = 0;
    int x = 0, y = 0;  // on the root window
    unsigned width = 0, height = 0;
    bool viewable = false;
};

Box boxOf(Display* d, Window w) {
    Box b;
    b.window = w;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return b;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &b.x, &b.y, &child);
    b.width = unsigned(a.width);
    b.height = unsigned(a.height);
    b.viewable = a.map_state == IsViewable;
    return b;
}

std::vector<Window> childrenOf(Display* d, Window w) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

// The front screen's window, once it is viewable.
Box mainWindow(Display* d) {
    for (Window w : childrenOf(d, DefaultRootWindow(d))) {
        char* name = nullptr;
        bool ours = XFetchName(d, w, &name) && name && std::string(name) == "Tarvelino";
        if (name) XFree(name);
        Box b = boxOf(d, w);
        if (ours && b.viewable) return b;
    }
    return {};
}

// The row of the station's services (a sample ticket, a sample report, the printer dialog,
// the login, the information): with a native window per widget, five button windows of one
// size side by side, in that order from the left.
std::vector<Box> serviceButtons(Display* d, Window main) {
    std::vector<Box> kids;
    for (Window w : childrenOf(d, main)) kids.push_back(boxOf(d, w));
    for (const Box& k : kids) {
        std::vector<Box> row;
        for (const Box& o : kids)
            if (o.viewable && o.y == k.y && o.width == k.width && o.height == k.height) row.push_back(o);
        if (row.size() == 5) {
            std::sort(row.begin(), row.end(), [](const Box& a, const Box& b) { return a.x < b.x; });
            return row;
        }
    }
    return {};
}

void click(Display* d, const Box& b) {
    XTestFakeMotionEvent(d, DefaultScreen(d), b.x + int(b.width / 2), b.y + int(b.height / 2), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

// The non-empty lines of a text with their blanks removed.
std::vector<std::string> inkLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\f'; }),
                   line.end());
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

TEST_F(DemoScript, TheSampleReportPrintsLineByLine) {
    // A display of the test's own at the demo's design size: the pointer is not shared.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETFD, 0);  // the server writes its display number there
    Spawned xvfb({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                  "tcp", "-noreset"},
                 "/dev/null");
    ::close(fds[1]);
    std::string number;
    for (char c; ::read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    ::close(fds[0]);
    ASSERT_TRUE(xvfb.running() && !number.empty());
    const std::string display = ":" + number;

    const std::string source = sourceOf(build);
    const fs::path log = build / ("demo-report-" + number + ".log");
    Spawned demo({"env", "DISPLAY=" + display, "GDK_NATIVE_WINDOWS=1", "BUILD_DIR=" + build.string(),
                  source + "/scripts/demo"},
                 log.string());
    ASSERT_TRUE(demo.running());

    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    Box main;
    std::vector<Box> services;
    int lastX = -1, lastY = -1;
    // Found, and in the same place as at the look before: the window is laid out.
    EXPECT_TRUE(waitUntil(
        [&] {
            main = mainWindow(d);
            services = main.window ? serviceButtons(d, main.window) : std::vector<Box>{};
            if (services.empty()) return false;
            bool settled = services[1].x == lastX && services[1].y == lastY;
            lastX = services[1].x;
            lastY = services[1].y;
            return settled;
        },
        120))
        << slurp(log);
    std::string folder;
    if (!services.empty()) {
        // "Reporte", the second service, mapped and inside the window.
        const Box& report = services[1];
        EXPECT_TRUE(report.viewable);
        EXPECT_GE(report.x, main.x);
        EXPECT_LE(report.x + int(report.width), main.x + int(main.width));
        EXPECT_GE(report.y, main.y);
        EXPECT_LE(report.y + int(report.height), main.y + int(main.height));
        click(d, report);
        folder = folderOf(slurp(log));
    }
    XCloseDisplay(d);
    ASSERT_FALSE(folder.empty()) << slurp(log);

    // The demo's printer saves each job whole once it has ended.
    const fs::path printed = fs::path(folder) / "station" / "printed";
    fs::path pdf;
    EXPECT_TRUE(waitUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(printed, ec))
                if (e.path().extension() == ".pdf" && slurp(e.path()).find("%%EOF") != std::string::npos)
                    pdf = e.path();
            return !pdf.empty();
        },
        60));
    std::string text;
    if (!pdf.empty()) {
        if (FILE* f = ::popen(("pdftotext -layout '" + pdf.string() + "' - 2>&1").c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
            ::pclose(f);
        }
    }
    EXPECT_EQ(demo.stop(), 130);  // ended by the test's signal
    xvfb.stop();
    EXPECT_FALSE(fs::exists(folder)) << folder << " was left behind";

    // One report line a printed line, in order; the wide letters stand apart, so only the
    // letters are compared.
    const std::vector<std::string> expected = {"TARVELINO-Reportedeprueba", "Ventasdeldia150,00",
                                               "Premiospagados50,00", "Anulados0,00",
                                               std::string(32, '-'), "Saldo100,00"};
    EXPECT_EQ(inkLines(text), expected) << text;
    fs::remove(log);
}

}  // namespace
