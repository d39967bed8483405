// Top-level windows: the modal loop, the end check, and the registered-window list.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "kit/kit.h"
#include "kit/widgets.h"
#include "kit/window.h"
#include "rt/error.h"
#include "support/gui_fixture.h"

namespace {

using KitWindow = support::GuiTest;
using support::later;

// Sends the window what its title-bar close button sends.
void pressCloseButton(kit::Window& w) {
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w.gtk())));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

bool alive(GtkWidget* w) {
    GList* all = gtk_window_list_toplevels();
    bool found = g_list_find(all, w) != nullptr;
    g_list_free(all);
    return found;
}

TEST_F(KitWindow, ModalLoopEndsWhenTheWindowIsDestroyed) {
    kit::Window w("modal");
    w.setModal(true);
    w.centre();
    int level = 0;
    bool shown = false;
    later(10, [&] {
        level = kit::loopLevel();
        shown = w.visible();
        w.destroy();
    });
    support::Deadline deadline(3000);
    w.runModal();
    EXPECT_EQ(level, 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(kit::loopLevel(), 0);
}

// The first window is destroyed while the second one's loop runs: the second stays until it is
// destroyed itself, then both loops end.
TEST_F(KitWindow, OuterModalEndsAfterTheInnerOne) {
    kit::Window first("first"), second("second");
    bool secondReturned = false;
    GtkWidget* secondWidget = second.gtk();
    later(10, [&] {
        later(10, [&] { first.destroy(); });
        later(60, [&] { EXPECT_TRUE(alive(secondWidget)); second.destroy(); });
        second.runModal();
        secondReturned = true;
    });
    support::Deadline deadline(3000);
    first.runModal();
    EXPECT_TRUE(secondReturned);
    EXPECT_FALSE(alive(secondWidget));
}

TEST_F(KitWindow, EndCheckMayRefuseClosingUntilCleared) {
    kit::Window w("checked");
    w.show();
    int asked = 0;
    w.setEndCheck([&] { ++asked; return false; });
    EXPECT_FALSE(w.close());
    pressCloseButton(w);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(alive(w.gtk()));

    w.setEndCheck([&] { ++asked; return true; });
    GtkWidget* raw = w.gtk();
    pressCloseButton(w);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(alive(raw));

    kit::Window cleared("cleared");
    cleared.setEndCheck([] { return false; });
    cleared.clearEndCheck();
    GtkWidget* rawCleared = cleared.gtk();
    EXPECT_TRUE(cleared.close());
    EXPECT_FALSE(alive(rawCleared));
}

TEST_F(KitWindow, RegisteredWindowsInOrderAndLeaveWhenDestroyed) {
    kit::Window a("a"), b("b"), c("c"), unregistered("u");
    a.registerWindow();
    b.registerWindow();
    c.registerWindow();
    a.registerWindow();  // once only
    EXPECT_EQ(kit::Window::registered(), (std::vector<kit::Window>{a, b, c}));
    EXPECT_FALSE(unregistered.isRegistered());

    b.destroy();
    EXPECT_EQ(kit::Window::registered(), (std::vector<kit::Window>{a, c}));

    // The error window's quit walk: every registered window but the newest, newest first,
    // closed with its end check cleared.
    a.setEndCheck([] { return false; });
    auto list = kit::Window::registered();
    std::vector<std::string> closed;
    for (size_t i = list.size() - 1; i-- > 0;) {
        closed.push_back(list[i].title());
        list[i].clearEndCheck();
        EXPECT_TRUE(list[i].close());
    }
    EXPECT_EQ(closed, std::vector<std::string>{"a"});
    EXPECT_EQ(kit::Window::registered(), (std::vector<kit::Window>{c}));
    c.destroy();
    unregistered.destroy();
    EXPECT_TRUE(kit::Window::registered().empty());
}

// A callback that destroys its own window from a button, with the widgets' callbacks freed as
// the widgets go.
TEST_F(KitWindow, ButtonClosesItsWindow) {
    kit::Window w("buttons");
    kit::VBox box(false, 2);
    kit::Button ok("_OK");
    int clicks = 0;
    auto token = std::make_shared<int>(0);
    ok.onClicked([&, token] { ++clicks; w.destroy(); });
    box.pack(ok, false, false);
    w.add(box);
    w.showAll();
    std::weak_ptr<int> watch = token;
    token.reset();
    later(10, [&] { ok.click(); });
    support::Deadline deadline(3000);
    w.runModal();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(watch.expired());  // the callback went with the button
}

}  // namespace
