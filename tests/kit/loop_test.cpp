// Nested loops, the exception boundary of callbacks, and the pending-event dispatch.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "kit/kit.h"
#include "kit/timer.h"
#include "kit/widgets.h"
#include "kit/window.h"
#include "rt/error.h"
#include "support/gui_fixture.h"

namespace {

using KitLoop = support::GuiTest;
using support::later;

template <class E>
bool holds(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

// An exception thrown from a callback two loops deep comes out of the outer runLoop, whatever
// its type; the code after the inner loop never runs, and the loops are all left.
TEST_F(KitLoop, ExceptionFromCallbackLeavesEveryNestedLoop) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::function<bool(std::exception_ptr)> matches;
    };
    std::vector<Case> cases = {
        {"quit", [] { rt::quit(3); },
         [](std::exception_ptr e) {
             try { std::rethrow_exception(e); } catch (const rt::Quit& q) { return q.code == 3; } catch (...) {}
             return false;
         }},
        {"break", [] { rt::doBreak(rt::Value("x")); }, holds<rt::Break>},
        {"std", [] { throw std::runtime_error("boom"); }, holds<std::runtime_error>},
        {"other", [] { throw 42; }, holds<int>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int innerLevel = 0;
        bool afterInner = false;
        later(5, [&] {
            later(5, [&] {
                innerLevel = kit::loopLevel();
                c.thrower();
            });
            kit::runLoop();
            afterInner = true;
        });
        std::exception_ptr caught;
        try {
            kit::runLoop();
        } catch (...) {
            caught = std::current_exception();
        }
        ASSERT_TRUE(caught);
        EXPECT_TRUE(c.matches(caught));
        EXPECT_EQ(innerLevel, 2);
        EXPECT_FALSE(afterInner);
        EXPECT_EQ(kit::loopLevel(), 0);
        EXPECT_EQ(gtk_main_level(), 0u);
    }
    // The kit is usable afterwards: a plain loop runs and ends.
    later(5, [] { kit::quitLoop(); });
    EXPECT_NO_THROW(kit::runLoop());
}

// An exception thrown during a dispatch and caught by the code that called sysRefresh does not
// end the loop that code runs in.
TEST_F(KitLoop, ExceptionCaughtAroundRefreshLeavesTheLoopRunning) {
    bool caught = false;
    bool laterRan = false;
    later(5, [&] {
        later(0, [] { rt::doBreak(); });
        g_usleep(2000);
        try {
            kit::sysRefresh();
        } catch (const rt::Break&) {
            caught = true;
        }
        later(20, [&] {
            laterRan = true;
            kit::quitLoop();
        });
    });
    support::Deadline deadline(2000);
    EXPECT_NO_THROW(kit::runLoop());
    EXPECT_TRUE(caught);
    EXPECT_TRUE(laterRan);
}

// A loop asked to end while a loop above it runs ends as soon as that one returns.
TEST_F(KitLoop, LowerLoopEndsAfterTheNestedOneReturns) {
    bool innerReturned = false;
    later(5, [&] {
        later(5, [&] { kit::quitLoop(1); });
        later(40, [] { kit::quitLoop(); });
        kit::runLoop();
        innerReturned = true;
    });
    support::Deadline deadline(3000);
    kit::runLoop();
    EXPECT_TRUE(innerReturned);
}

TEST_F(KitLoop, RefreshDispatchesReadyEventsWithoutWaiting) {
    // Ready: an idle runs once per dispatch.
    int idles = 0;
    g_idle_add([](gpointer p) -> gboolean { ++*static_cast<int*>(p); return G_SOURCE_REMOVE; }, &idles);
    kit::sysRefresh();
    EXPECT_EQ(idles, 1);

    // Not ready: a timer due later is not waited for.
    bool fired = false;
    kit::Timer timer(3000, [&] { fired = true; });
    auto start = std::chrono::steady_clock::now();
    kit::sysRefresh();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(fired);

    // Always ready: a source that keeps itself cannot hold the dispatch forever.
    int spins = 0;
    guint spinner = g_idle_add([](gpointer p) -> gboolean { ++*static_cast<int*>(p); return G_SOURCE_CONTINUE; }, &spins);
    kit::sysRefresh();
    g_source_remove(spinner);
    EXPECT_GT(spins, 0);
}

TEST_F(KitLoop, RefreshRethrowsWhatACallbackThrew) {
    later(0, [] { rt::quit(7); });
    g_usleep(2000);
    try {
        kit::sysRefresh();
        FAIL() << "no exception";
    } catch (const rt::Quit& q) {
        EXPECT_EQ(q.code, 7);
    }
    EXPECT_NO_THROW(kit::sysRefresh());
}

// While an exception is on its way out, handlers are skipped, but the host's own note that a
// widget was destroyed still runs, so that the widget is never taken as alive later.
TEST_F(KitLoop, HostsDestroyNotesRunWhileAnExceptionIsHeld) {
    kit::Window win("notes");
    kit::Label label("x");
    kit::Button button("b");
    kit::VBox box;
    box.add(label);
    box.add(button);
    win.add(box);
    bool labelAlive = true, windowOpen = true;
    label.onDestroy([&] { labelAlive = false; });
    win.onDestroy([&] {
        windowOpen = false;
        throw std::logic_error("a second exception");  // the first one counts
    });
    button.onClicked([] { throw std::runtime_error("from a handler"); });
    g_signal_connect(button.gtk(), "clicked", G_CALLBACK(+[](GtkButton*, gpointer) {
        kit::guard([] { FAIL() << "a handler ran while the exception was held"; });
    }), nullptr);
    try {
        kit::carrying([&] {
            gtk_button_clicked(GTK_BUTTON(button.gtk()));
            win.destroy();  // still inside the call: the exception is held
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "from a handler");
    }
    EXPECT_FALSE(labelAlive);
    EXPECT_FALSE(windowOpen);
    EXPECT_NO_THROW(kit::sysRefresh());
}

}  // namespace
