// Exclusive and shared opens: a table that another work area or another process holds
// exclusively cannot be opened; the error handler's quiet answer sets the network-error flag.
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "support/recording_errors.h"
#include "table_fixture.h"

namespace {

using testsupport::RecordingErrors;

// Each test starts from a fresh table "shared" with one character field, created in the per-test
// folder.
class TableLocks : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // dbCreate and dbUseArea take the base name, while the child process opens "shared.dbf"
        // directly, so the file on disk carries that extension.
        ASSERT_TRUE(rt::dbCreate(path("shared"), {{"X", 'C', 1, 0}}));
    }
};

// Holds the table in a child process until the returned pipe is closed.
struct Holder {
    // A pid of -1 means no child holds the file: holdInChild returns this default whenever a pipe
    // fails or the child could not take its lock.
    pid_t pid = -1;
    int release = -1;
};

// The child opens the file, tries the lock without waiting, and sends 'y' or 'n' on the ready
// pipe. It then blocks until the parent closes the release pipe. The parent returns only after the
// answer arrives, so on success the lock is already held.
Holder holdInChild(const std::string& file, int how) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // The child must close its copy of the release write end, or its own read would never see
        // end of file when the parent lets go.
        close(release[1]);
        int fd = open(file.c_str(), O_RDWR);
        // With LOCK_NB a lock already held elsewhere fails at once and is reported as 'n', instead
        // of hanging the test.
        char ok = (fd >= 0 && flock(fd, how | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        // _exit skips the exit handlers and stream flushing that the forked copy shares with the
        // test process.
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char ok = 'n';
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
    if (ok != 'y') return {};
    return {pid, release[1]};
}

// Closing the release end wakes the child with end of file. waitpid then reaps it, and the child's
// lock ends with its process.
void stop(Holder& h) {
    close(h.release);
    waitpid(h.pid, nullptr, 0);
}

TEST_F(TableLocks, ExclusiveHolderMakesTheOpenFailWithTheNetworkErrorFlag) {
    struct Case {
        const char* holder;
        bool otherProcess;
        bool holderShared;
        bool openShared;
    };
    // Shared holder with shared open is left out, because two shared opens succeed (see the next
    // test).
    const std::vector<Case> cases = {
        {"another work area, exclusive", false, false, false},
        {"another work area, exclusive; shared open", false, false, true},
        {"another work area, shared; exclusive open", false, true, false},
        {"another process, exclusive", true, false, false},
        {"another process, shared; exclusive open", true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.holder);
        Holder child;
        if (k.otherProcess) {
            child = holdInChild(path("shared.dbf"), k.holderShared ? LOCK_SH : LOCK_EX);
            ASSERT_GT(child.pid, 0);
        } else {
            // In-process holder: an open in its own work area, HOLDER, shared or exclusive per
            // case.
            ASSERT_TRUE(rt::dbUseArea(true, path("shared"), "HOLDER", k.holderShared, false));
        }
        RecordingErrors errors;
        EXPECT_FALSE(rt::dbUseArea(true, path("shared"), "SECOND", k.openShared, false));
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_EQ(errors.errors[0].genCode, rt::EG_OPEN);
        EXPECT_EQ(errors.errors[0].osCode, 32);
        EXPECT_TRUE(errors.errors[0].canDefault);
        EXPECT_TRUE(rt::netErr());
        // NETERR called by name reports the same flag as rt::netErr().
        EXPECT_TRUE(rt::call("NETERR").logical());
        // A failed open leaves no area named SECOND, and the current area stays unused.
        EXPECT_EQ(rt::areaOf("SECOND"), 0);
        EXPECT_FALSE(rt::areaUsed());

        if (k.otherProcess) stop(child);
        // dbCloseAll releases the in-process HOLDER; for the other-process cases, stop has already
        // released the child's lock.
        rt::dbCloseAll();
        // Once the holder lets go, the open succeeds and clears the flag.
        EXPECT_TRUE(rt::dbUseArea(true, path("shared"), "SECOND", false, false));
        EXPECT_FALSE(rt::netErr());
        rt::dbCloseAll();
    }
}

// The append runs in TWO, the last area opened, and fails because ONE still shares the file. After
// TWO is closed, ONE holds the file alone and its append succeeds.
TEST_F(TableLocks, SharedOpensLiveTogetherButAppendNeedsTheFileAlone) {
    ASSERT_TRUE(rt::dbUseArea(true, path("shared"), "ONE", true, false));
    ASSERT_TRUE(rt::dbUseArea(true, path("shared"), "TWO", true, false));
    RecordingErrors errors;
    EXPECT_FALSE(rt::dbAppend());
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_APPENDLOCK);
    EXPECT_TRUE(rt::netErr());
    rt::dbCloseArea();
    ASSERT_TRUE(rt::dbSelectArea(std::string_view("ONE")));
    EXPECT_TRUE(rt::dbAppend());
    EXPECT_FALSE(rt::netErr());
    // Only the successful append added a record; the refused one left the count unchanged.
    EXPECT_EQ(rt::dbRecCount(), 1);
}

TEST_F(TableLocks, AnOpenTableIsNotReplacedByCreate) {
    ASSERT_TRUE(rt::dbUseArea(true, path("shared"), "", false, false));
    // The record added here lets the count afterwards show that the file was not replaced.
    rt::dbAppend();
    RecordingErrors errors;
    EXPECT_FALSE(rt::dbCreate(path("shared"), {{"Y", 'N', 2, 0}}));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_CREATE);
    EXPECT_EQ(errors.errors[0].osCode, 32);
    EXPECT_EQ(rt::dbRecCount(), 1);
    // Field X is still first, so the new definition with Y was never written.
    EXPECT_EQ(rt::fieldPos("X"), 1);
}

}  // namespace
