// Drives GENTRY objects under a real X display: entries made by name in a kit window that holds
// the X focus, keys and clicks sent through the X server (GDK's test utilities), variables
// bound through get/set blocks. Buttons are pressed with the pointer through XTEST.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "kit/kit.h"
#include "kit/obj.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/operator_input.h"

namespace entrytest {

// A variable of the test, bound to an entry through its get/set block.
struct Var {
    std::shared_ptr<rt::Value> v = std::make_shared<rt::Value>();
    explicit Var(rt::Value init) { *v = std::move(init); }
    rt::Value block() const {
        auto p = v;
        return rt::newBlock([p](rt::Args& a) -> rt::Value {
            if (!a.empty()) *p = a[0];
            return *p;
        });
    }
    const rt::Value& operator*() const { return *v; }
};

// The constructor's 30 arguments, by their 1-based numbers.
struct EntryArgs {
    rt::Args a = rt::Args(30);
    EntryArgs& set(size_t n, rt::Value v) {
        a[n - 1] = std::move(v);
        return *this;
    }
};

inline rt::Value make(const char* cls, rt::Args args = {}) {
    return rt::send(rt::call(cls), "New", std::move(args));
}

inline GtkWidget* widget(const rt::Value& o) { return kit::obj::widgetOf(o); }

// Runs the GUI loop until what was sent through the X server has been handled.
inline void settle(int rounds = 5) {
    for (int r = 0; r < rounds; ++r) {
        gdk_flush();
        g_usleep(2000);
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
}

inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    return support::pumpUntil([&] {
        gdk_flush();
        return done();
    }, ms);
}

// A key pressed and released on the widget's toplevel (it reaches the focus widget).
// A key of the numeric keypad, sent through the X server as GDK's test utility does, but with
// NumLock (Mod2) on where the key needs it (GDK's utility would add Shift instead).
void keypadKey(GtkWidget* w, guint keyval);

inline void key(GtkWidget* w, guint keyval, GdkModifierType mods = GdkModifierType(0)) {
    if (keyval >= GDK_KP_Space && keyval <= GDK_KP_9 && mods == 0) keypadKey(w, keyval);
    else gtk_test_widget_send_key(w, keyval, mods);
    settle();
}

inline void typeText(GtkWidget* w, const std::string& s) {
    for (char c : s) gtk_test_widget_send_key(w, guint(static_cast<unsigned char>(c)), GdkModifierType(0));
    settle();
}

// A press of a button with the pointer, as the operator makes it (XTEST), in the middle of
// the button where its window shows it.
inline void clickButton(GtkWidget* b) {
    EXPECT_TRUE(support::pointerClick(b));
}

// Shows a top-level window and gives it the X focus.
inline bool focusWindow(GtkWidget* win) {
    gtk_widget_show_all(win);
    if (!waitFor([&] { return gtk_widget_get_mapped(win) && gdk_window_is_viewable(win->window); })) return false;
    gtk_window_present(GTK_WINDOW(win));
    return waitFor([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(win)) != FALSE; });
}

// Moves the focus to the widget inside its focused window and waits for it to arrive.
inline bool focusOn(GtkWidget* w) {
    gtk_widget_grab_focus(w);
    return waitFor([&] { return gtk_widget_has_focus(w) != FALSE; });
}

class EntryTest : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        saved = rt::setErrorBlock(support::failingErrorBlock());
        savedFormat = rt::dateFormat();
        rt::setDateFormat("yyyy-mm-dd");
        rt::setEpoch(2000);
        win = make("GWINDOW", {"Entradas", 500, 300});
        rt::Args fixedArgs(kit::obj::kPlacementArgs);
        fixedArgs[0] = win;
        fixed = make("GFIXED", fixedArgs);
    }
    void TearDown() override {
        if (GtkWidget* w = widget(win)) gtk_widget_destroy(w);
        settle();
        kit::obj::releasePending();
        rt::setErrorBlock(saved);
        rt::setDateFormat(savedFormat);
        support::GuiTest::TearDown();
    }
    // An entry in the window's fixed container at (x, y), bound to `var`.
    rt::Value entry(const Var& var, EntryArgs more = {}, int x = 10, int y = 10) {
        more.set(1, var.block()).set(6, fixed).set(11, x).set(12, y);
        if (more.a[15].isNil()) more.set(16, false);
        return make("GENTRY", more.a);
    }
    bool showWindow() { return focusWindow(widget(win)); }

    rt::Value saved, win, fixed;
    std::string savedFormat;
};

}  // namespace entrytest
