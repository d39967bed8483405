// scripts/demo without a display: it leaves no working folder behind, and saves a screenshot
// both when the main window is up and when it gives up waiting for it. On a display of its
// own, the front screen's "Reporte" pressed with the pointer prints the sample report that the
// demo's printer saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_window.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

// The working folder a run names ("Working directory: <folder>/station").
std::string folderOf(const std::string& output) {
    const std::string key = "Working directory: ";
    size_t at = output.find(key);
    if (at == std::string::npos) return {};
    std::string station = output.substr(at + key.size(), output.find('\n', at) - at - key.size());
    return fs::path(station).parent_path().string();
}

// The source folder of a build, as its cache names it.
std::string sourceOf(const fs::path& build) {
    std::ifstream in(build / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

// Runs the demo headless on the build the tests belong to.
e2e::ToolRun demo(const std::string& env) {
    const char* bin = std::getenv("TARVELINO_BIN");
    EXPECT_TRUE(bin && *bin) << "TARVELINO_BIN names the station executable";
    const fs::path build = fs::path(bin ? bin : "").parent_path();
    const std::string source = sourceOf(build);
    EXPECT_FALSE(source.empty());
    const std::string command = "env -u DISPLAY BUILD_DIR='" + build.string() + "' " + env + " '" +
                                source + "/scripts/demo' 2>&1";
    return e2e::runTool(command);
}

class DemoScript : public ::testing::Test {
protected:
    fs::path build = fs::path(std::getenv("TARVELINO_BIN") ? std::getenv("TARVELINO_BIN") : "").parent_path();
};

TEST_F(DemoScript, GivingUpSavesTheScreenAndRemovesItsFolder) {
    fs::remove(build / "demo-failed.png");
    e2e::ToolRun r = demo("DEMO_WAIT=0");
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
    e2e::ToolRun r = demo("");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::exists(build / "demo-screenshot.png")) << r.output;
    const std::string folder = folderOf(r.output);
    ASSERT_FALSE(folder.empty()) << r.output;
    EXPECT_EQ(folder.rfind("/tmp/tarvelino-demo.", 0), 0u) << folder;
    EXPECT_FALSE(fs::exists(folder)) << folder << " was left behind";
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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
    PrivateDisplay own;
    ASSERT_FALSE(own.name.empty());
    const std::string display = own.name, number = own.number;

    const std::string source = sourceOf(build);
    const fs::path log = build / ("demo-report-" + number + ".log");
    Spawned demo({"env", "DISPLAY=" + display, "GDK_NATIVE_WINDOWS=1", "BUILD_DIR=" + build.string(),
                  source + "/scripts/demo"},
                 log.string());
    ASSERT_TRUE(demo.running());

    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    Box main;
    const std::vector<Box> services = settledServiceButtons(d, main, 120);
    EXPECT_FALSE(services.empty()) << slurp(log);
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
    own.xvfb.stop();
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
