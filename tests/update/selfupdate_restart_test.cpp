// The restart mode: other station programs ended, modules deleted, the executable replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "rt/registry.h"
#include "rt/text.h"
#include "update/restart_mode.h"

// Passed to posix_spawn so the spawned program runs with this test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh folder named after the process id and the test, holding a modulos
// folder, the new executable Fnew0001 and an old tarvelino; the plan points at them by absolute
// path.
class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir = fs::current_path();
        dir = fs::temp_directory_path() / ("restart-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "modulos");
        fs::current_path(dir);
        rt::writeFile("Fnew0001", newBytes);
        rt::writeFile("tarvelino", "old executable");
        plan.source = (dir / "Fnew0001").string();
        plan.destination = (dir / "tarvelino").string();
        plan.modulesDir = (dir / "modulos").string();
        plan.processName = "tvl" + std::to_string(::getpid());  // matches no real program
        // The pause hook only counts calls, so retries cost no time and the tests can check how
        // many pauses came between attempts.
        plan.pause = [this] { ++pauses; };
    }
    void TearDown() override {
        fs::current_path(oldDir);
        fs::remove_all(dir);
    }

    // CR, LF and a 0x1A byte in the middle make the byte-for-byte comparisons catch a copy that
    // alters any of them.
    const std::string newBytes = std::string(5000, 'N') + "\r\n\x1A end";
    fs::path dir, oldDir;
    update::RestartPlan plan;
    int pauses = 0;
};

TEST_F(RestartTest, EndsTheOtherStationProgramDeletesModulesAndReplacesTheExecutable) {
    // A stand-in for the old station program: a copy of sleep under the station's name.
    const fs::path fake = dir / plan.processName;
    // A copy of sleep under plan.processName is what runRestart finds by name; asked to sleep 60
    // seconds, it is still running when runRestart ends it.
    fs::copy_file("/bin/sleep", fake);
    char* argv[] = {const_cast<char*>(fake.c_str()), const_cast<char*>("60"), nullptr};
    pid_t other = 0;
    ASSERT_EQ(posix_spawn(&other, fake.c_str(), nullptr, nullptr, argv, environ), 0);

    // Names ending in .hrb in either case are expected to go; notes.txt and the file named just
    // hrb must stay.
    for (const char* m : {"maintarv.hrb", "sport.HRB", "notes.txt", "hrb"}) rt::writeFile("modulos/" + std::string(m), "x");
    // A fixed old modification time and mode 0755 on the source let the checks below see that both
    // reach the destination.
    timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, plan.source.c_str(), old, 0);
    ::chmod(plan.source.c_str(), 0755);
    plan.expectedSize = static_cast<long long>(newBytes.size());

    EXPECT_TRUE(update::runRestart(plan));

    int status = 0;
    // Reaping the child shows how it ended: it must have been killed by SIGKILL.
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "modulos")) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"hrb", "notes.txt"}));
    EXPECT_EQ(rt::readFile(plan.destination), newBytes);
    struct stat st{};
    ASSERT_EQ(::stat(plan.destination.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(pauses, 0);
    // The four entries are modulos, Fnew0001, tarvelino and the spawned copy of sleep, so no
    // temporary copy may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);  // no copy left over
}

// A link planted beside the executable, under the name a copy once went through, points out of
// the folder: its target keeps its bytes and mode, and the executable becomes a file of its own.
TEST_F(RestartTest, TheCopyNeverWritesThroughALinkPlantedBesideTheExecutable) {
    // The target sits outside the test folder, where TearDown would not remove it, so it is
    // removed at the end of the test.
    const fs::path outside = fs::temp_directory_path() / ("restart-outside-" + std::to_string(::getpid()));
    rt::writeFile(outside.string(), "not ours");
    ::chmod(outside.c_str(), 0600);
    fs::create_symlink(outside, plan.destination + ".new");
    ::chmod(plan.source.c_str(), 0755);

    // copyExecutable returns the count of bytes it copied.
    EXPECT_EQ(update::copyExecutable(plan.source, plan.destination), static_cast<long long>(newBytes.size()));

    EXPECT_EQ(rt::readFile(outside.string()), "not ours");
    struct stat st{};
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::is_symlink(plan.destination));
    EXPECT_EQ(rt::readFile(plan.destination), newBytes);
    // The planted link is left in place; only the executable's own name becomes a regular file.
    EXPECT_TRUE(fs::is_symlink(plan.destination + ".new"));
    fs::remove(outside);
}

TEST_F(RestartTest, TheCopyIsRepeatedUntilItsSizeMatchesAndGivesUpAfterTheBound) {
    struct Case {
        std::optional<long long> expected;
        bool sourceThere;
        bool done;
        int pauses;
        std::string destination;
    } cases[] = {
        {999, true, false, 3, newBytes},             // never the expected size
        {std::nullopt, false, false, 3, "old executable"},  // nothing to copy
        {std::nullopt, true, true, 0, newBytes},     // no size given: more than 1 byte will do
    };
    // With 4 attempts, each failing case pauses between attempts, 3 times, and reports failure; a
    // copy that succeeds at once pauses 0 times.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pauses);
        // The destination is reset for each case, and the source is put back after the case that
        // removed it.
        rt::writeFile("tarvelino", "old executable");
        if (!c.sourceThere) fs::remove(plan.source);
        plan.expectedSize = c.expected;
        plan.attempts = 4;
        pauses = 0;
        EXPECT_EQ(update::runRestart(plan), c.done);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(rt::readFile(plan.destination), c.destination);
        if (!c.sourceThere) rt::writeFile("Fnew0001", newBytes);
    }
}

TEST_F(RestartTest, ThePlanComesFromTheWorkingDirectoryAndTheArguments) {
    // The size comes from the value given; the paths come from the working directory, the source
    // from /proc/self/exe, and with no value there is no expected size.
    update::RestartPlan p = update::restartPlan(rt::Value("123456"), "/");
    EXPECT_EQ(p.expectedSize, 123456);
    EXPECT_EQ(p.destination, (dir / "tarvelino").string());
    EXPECT_EQ(p.modulesDir, (dir / "modulos").string());
    EXPECT_EQ(p.source, fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(p.processName, "tarvelino");
    EXPECT_EQ(p.attempts, 30);
    EXPECT_FALSE(update::restartPlan(rt::Value(), "/").expectedSize);
}

}  // namespace
