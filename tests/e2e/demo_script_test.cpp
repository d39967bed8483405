// scripts/demo without a display: it leaves no working folder behind, and saves a screenshot
// both when the main window is up and when it gives up waiting for it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
