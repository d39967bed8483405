// scripts/demo without a display: it leaves no working folder behind, and saves a screenshot
// both when the main window is up and when it gives up waiting for it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::set<std::string> demoFolders() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind("tarvelino-demo.", 0) == 0) out.insert(e.path().string());
    return out;
}

struct DemoRun {
    int code = -1;
    std::string output;
};

// Runs the demo headless on the build the tests belong to.
DemoRun demo(const std::string& env) {
    const char* bin = std::getenv("TARVELINO_BIN");
    const char* source = std::getenv("TARVELINO_SOURCE");
    EXPECT_TRUE(bin && source);
    const std::string build = fs::path(bin ? bin : "").parent_path().string();
    const std::string command = "env -u DISPLAY BUILD_DIR='" + build + "' " + env + " '" +
                                (source ? source : "") + "/scripts/demo' 2>&1";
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
    const std::set<std::string> before = demoFolders();
    DemoRun r = demo("DEMO_WAIT=0");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_TRUE(fs::exists(build / "demo-failed.png")) << r.output;
    EXPECT_NE(r.output.find("Screenshot: " + (build / "demo-failed.png").string()), std::string::npos)
        << r.output;
    for (const std::string& d : demoFolders()) EXPECT_TRUE(before.count(d)) << d << " was left behind";
}

TEST_F(DemoScript, TheMainWindowIsShotAndTheFolderRemoved) {
    fs::remove(build / "demo-screenshot.png");
    const std::set<std::string> before = demoFolders();
    DemoRun r = demo("");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::exists(build / "demo-screenshot.png")) << r.output;
    for (const std::string& d : demoFolders()) EXPECT_TRUE(before.count(d)) << d << " was left behind";
}

}  // namespace
