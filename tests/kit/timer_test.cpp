// The timer over a GLib timeout source: never re-entered, disabled skips, ended never fires.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "kit/kit.h"
#include "kit/timer.h"
#include "support/gui_fixture.h"

namespace {

using KitTimer = support::GuiTest;
using support::later;

// Runs the GUI loop for about `ms` milliseconds.
void runFor(unsigned ms) {
    later(ms, [] { kit::quitLoop(); });
    kit::runLoop();
}

// Keeps the GUI busy for about `ms` milliseconds, by a nested loop or by repeated dispatches.
void busyNested(unsigned ms) { runFor(ms); }
void busyRefresh(unsigned ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        kit::sysRefresh();
        g_usleep(1000);
    }
}

// The action keeps the GUI busy far longer than the interval; the timer is due again many times
// meanwhile, yet the action never runs inside itself.
TEST_F(KitTimer, TimerIsNotReenteredWhileItsActionRuns) {
    for (auto busy : {busyNested, busyRefresh}) {
        int calls = 0, depth = 0, maxDepth = 0;
        bool runningInside = false;
        std::unique_ptr<kit::Timer> timer;
        timer = std::make_unique<kit::Timer>(5, [&] {
            ++calls;
            maxDepth = std::max(maxDepth, ++depth);
            runningInside = timer->running();
            if (calls < 3) busy(60);
            else timer->end();
            --depth;
        });
        runFor(400);
        EXPECT_EQ(maxDepth, 1);
        EXPECT_EQ(calls, 3);
        EXPECT_TRUE(runningInside);
        EXPECT_FALSE(timer->running());
    }
}

TEST_F(KitTimer, DisabledTimerSkipsItsActionUntilEnabled) {
    int calls = 0;
    kit::Timer timer(5, [&] { ++calls; });
    timer.disable();
    EXPECT_FALSE(timer.enabled());
    runFor(60);
    EXPECT_EQ(calls, 0);
    timer.enable();
    runFor(60);
    EXPECT_GT(calls, 0);
}

TEST_F(KitTimer, EndedTimerNeverFires) {
    int calls = 0;
    kit::Timer timer(5, [&] { ++calls; });
    timer.end();
    EXPECT_TRUE(timer.ended());
    timer.enable();
    runFor(60);
    EXPECT_EQ(calls, 0);
    timer.end();  // twice is harmless
}

// An action may end or delete its own timer: it then runs exactly once.
TEST_F(KitTimer, ActionEndsOrDeletesItsOwnTimer) {
    int ended = 0, deleted = 0;
    kit::Timer* self = nullptr;
    kit::Timer selfEnding(5, [&] {
        ++ended;
        self->end();
    });
    self = &selfEnding;
    std::unique_ptr<kit::Timer> owned;
    owned = std::make_unique<kit::Timer>(5, [&] {
        ++deleted;
        owned.reset();
    });
    runFor(80);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(owned, nullptr);
}

}  // namespace
