// "_QUIT" and the runtime's end of the program: the registered windows it closes, the nested
// loops it leaves and the exit procedures that still run.
#include <gtest/gtest.h>

#include <algorithm>

#include "error_window_driver.h"
#include "kit/window.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/errorsys.h"
#include "support/gui_fixture.h"

namespace {

using errtest::OnErrorWindow;

// The error block is saved before each test and put back after it, so whatever a test's program
// installs does not reach later tests.
struct ErrorQuitTest : support::GuiTest {
    rt::Value savedBlock;
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        savedBlock = rt::errorBlock();
    }
    void TearDown() override {
        rt::setErrorBlock(savedBlock);
        support::GuiTest::TearDown();
    }
};

// Both retry and default are allowed here; the unrecoverable test turns both off.
rt::ErrorSpec failure() {
    rt::ErrorSpec s;
    s.genCode = rt::EG_NOFUNC;
    s.subCode = 1001;
    s.description = "Undefined function";
    s.operation = "VENDER";
    s.canRetry = true;
    s.canDefault = true;
    return s;
}

// A module's main loop with a timer whose action fails, as a running program would.
int runFailingProgram(std::vector<std::string>& events, bool& returned) {
    // The exit procedure records "exit" so its place among the closings can be checked. ERRORSYS
    // is called before the timer. The timer fires inside `kit::runLoop` and raises the error
    // within `kit::guard`. Both writes of `true` to `returned` run only if `raise` or the loop
    // return normally, and returning FALSE removes the timer after one firing.
    return rt::runProgram([&] {
        rt::addExitProcedure([&] { events.push_back("exit"); });
        rt::call("ERRORSYS");
        g_timeout_add(1, +[](gpointer p) -> gboolean {
            kit::guard([&] {
                rt::raise(failure());
                *static_cast<bool*>(p) = true;
            });
            return FALSE;
        }, &returned);
        kit::runLoop();
        returned = true;
    });
}

TEST_F(ErrorQuitTest, QuitClosesRegisteredWindowsButTheNewestAndEndsTheProgram) {
    struct Case {
        int registered;
        std::vector<std::string> closed;  // in closing order, the error window last
        std::vector<std::string> left;
    };
    // All registered windows but the newest close, newest first, and then the error window and the
    // exit procedure follow. With three windows w2 and w1 close and w3 stays; with one window it
    // stays, although its end check would refuse an ordinary close.
    const Case cases[] = {
        {3, {"w2", "w1", "error", "exit"}, {"w3"}},
        {1, {"error", "exit"}, {"w1"}},
        {0, {"error", "exit"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> events;
        std::vector<kit::Window> windows;
        for (int i = 1; i <= c.registered; ++i) {
            kit::Window w("w" + std::to_string(i));
            std::string name = "w" + std::to_string(i);
            w.onDestroy([&events, name] { events.push_back(name); });
            w.setEndCheck([] { return false; });  // would refuse any ordinary close
            w.registerWindow();
            w.showAll();
            windows.push_back(w);
        }
        // The destroy handler adds "error" to the events, which fixes the error window's place in
        // the closing order.
        OnErrorWindow drive([&](GtkWidget* w) {
            g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                static_cast<std::vector<std::string>*>(p)->push_back("error");
            }), &events);
            errtest::click(w, "_QUIT");
        });
        bool returned = false;
        int code = runFailingProgram(events, returned);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(returned) << "the failed operation went on after _QUIT";
        EXPECT_EQ(events, c.closed) << c.registered << " registered";
        std::vector<std::string> left;
        for (auto& w : kit::Window::registered()) left.push_back(w.title());
        EXPECT_EQ(left, c.left);
        // Zero means every nested loop, the error window's included, was left.
        EXPECT_EQ(kit::loopLevel(), 0);
        // Clearing the end check lets `destroy` close the remaining window, so the next case
        // starts with none registered.
        for (auto& w : kit::Window::registered()) {
            w.clearEndCheck();
            w.destroy();
        }
    }
}

TEST_F(ErrorQuitTest, AnAnswerTheErrorCannotTakeIsTheRuntimesUnrecoverableReport) {
    rt::ErrorSpec s = failure();
    // With neither retry nor default allowed, closing by the title bar is an answer the error
    // cannot take. The program ends with code 1 and the runtime's report on stderr.
    s.canRetry = s.canDefault = false;
    OnErrorWindow drive(errtest::closeByTitleBar);
    testing::internal::CaptureStderr();
    int code = rt::runProgram([&] {
        rt::call("ERRORSYS");
        rt::raise(s);
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(drive.ran());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.rfind("Unrecoverable error: ", 0), 0u) << err;
    EXPECT_NE(err.find("Error BASE/1001  Undefined function: VENDER"), std::string::npos) << err;
}

}  // namespace
