// A run-time error in a handler that the operator's own action runs (a real pointer press on a
// mapped button, through the X server) is shown by the error window at once, while the
// handler waits; the handler goes on with the window's answer and the program's loop keeps
// running its timers and buttons. The pointer is the display's own: these tests run alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "error_window_driver.h"
#include "kit/kit.h"
#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"

// Xlib's macros come last: they clash with GoogleTest's names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

using support::make;
using support::placed;

// Moves the pointer to the middle of a mapped widget and presses and releases button 1 there.
void pressWithPointer(GtkWidget* w) {
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    if (!gtk_widget_get_has_window(w)) {
        x += a.x;
        y += a.y;
    }
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeMotionEvent(d, -1, x + a.width / 2, y + a.height / 2, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, 20);
    XTestFakeButtonEvent(d, 1, False, 20);
    XFlush(d);
}

struct OperatorErrorTest : support::GuiTest {
    rt::Value savedBlock;
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        savedBlock = rt::errorBlock();
        rt::call("ERRORSYS");
    }
    void TearDown() override {
        rt::setErrorBlock(savedBlock);
        kit::obj::releasePending();
        support::GuiTest::TearDown();
    }
};

TEST_F(OperatorErrorTest, ErrorInAPressedButtonsActionShowsTheErrorWindowAtOnce) {
    int XTestEvents = 0, XTestErrors = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), &XTestEvents,
                                    &XTestErrors, &major, &minor));
    rt::Value win = make("GWINDOW", {"Operador", 300, 200});
    rt::Value box = make("GBOXVH", placed(3, {true}, {win}));
    int started = 0, finished = 0;
    rt::Value answer;
    rt::Value failing = make("GBUTTON", placed(5, {"Falla", rt::newBlock([&](rt::Args&) -> rt::Value {
                                                       ++started;
                                                       // An argument error: the error window's answer
                                                       // becomes the call's value.
                                                       answer = rt::call("GTK_WIDGET_GET_STATE", {rt::Value("x")});
                                                       ++finished;
                                                       return {};
                                                   })},
                                            {box, true, true}));
    int plainClicks = 0;
    rt::Value plain = make("GBUTTON", placed(5, {"Bien", rt::newBlock([&](rt::Args&) -> rt::Value {
                                                    ++plainClicks;
                                                    return {};
                                                })},
                                         {box, true, true}));
    auto widget = [](const rt::Value& o) { return static_cast<GtkWidget*>(rt::send(o, "pWidget").pointer()); };

    bool shownWhileHandlerWaited = false;
    errtest::OnErrorWindow onError([&](GtkWidget* errorWindow) {
        shownWhileHandlerWaited = started == 1 && finished == 0;
        errtest::closeByTitleBar(errorWindow);
    });
    support::later(100, [&] {
        ASSERT_TRUE(support::pumpUntil([&] { return gtk_widget_get_mapped(widget(failing)); }));
        pressWithPointer(widget(failing));
        // Once the error is answered, the program's loop goes on: another button, then the end.
        ASSERT_TRUE(support::pumpUntil([&] { return finished == 1; }));
        pressWithPointer(widget(plain));
        ASSERT_TRUE(support::pumpUntil([&] { return plainClicks == 1; }));
        rt::send(win, "End");
    });
    support::Deadline deadline(15000);
    EXPECT_NO_THROW(rt::send(win, "Run"));
    EXPECT_TRUE(onError.ran());
    EXPECT_TRUE(shownWhileHandlerWaited);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(answer.isLogical() && !answer.logical()) << "closing the window answers false";
    EXPECT_EQ(plainClicks, 1);
}

// The operator's press runs a handler that clicks another button through the kit, whose action
// fails: the error window shows at once, and when the operator quits there, the program ends
// from inside Click: the pressed button's handler does not go on as if the click had worked.
TEST_F(OperatorErrorTest, QuitInTheErrorWindowEndsTheHandlerThatClickedTheFailingButton) {
    rt::Value win = make("GWINDOW", {"Operador", 300, 200});
    rt::Value box = make("GBOXVH", placed(3, {true}, {win}));
    rt::Value failing = make("GBUTTON", placed(5, {"Falla", rt::newBlock([](rt::Args&) -> rt::Value {
                                                       return rt::call("GTK_WIDGET_GET_STATE", {rt::Value("x")});
                                                   })},
                                            {box}));
    int pressed = 0, wentOn = 0;
    rt::Value pressedButton = make("GBUTTON", placed(5, {"Pulse", rt::newBlock([&](rt::Args&) -> rt::Value {
                                                             ++pressed;
                                                             rt::send(failing, "Click");
                                                             ++wentOn;
                                                             return {};
                                                         })},
                                                  {box, true, true}));
    auto widget = [](const rt::Value& o) { return static_cast<GtkWidget*>(rt::send(o, "pWidget").pointer()); };
    errtest::OnErrorWindow onError([](GtkWidget* errorWindow) { errtest::click(errorWindow, "_QUIT"); });
    support::later(100, [&] {
        ASSERT_TRUE(support::pumpUntil([&] { return gtk_widget_get_mapped(widget(pressedButton)); }));
        pressWithPointer(widget(pressedButton));
    });
    support::Deadline deadline(15000);
    bool quit = false;
    try {
        rt::send(win, "Run");
    } catch (const rt::Quit& q) {
        quit = q.code == 0;
    }
    EXPECT_TRUE(onError.ran());
    EXPECT_TRUE(quit) << "the program's quit comes out of the module's Run";
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(wentOn, 0) << "the handler went on after the failed Click";
    if (GtkWidget* w = widget(win)) gtk_widget_destroy(w);
}

}  // namespace
