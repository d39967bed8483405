// A window whose end check (bEnd) closes the window itself: the window is held while the check
// runs, the inner End closes it without asking the check again, and it is destroyed once,
// whichever way the closing began.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "kit/kit.h"
#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "support/glib_log.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"

namespace {

using WindowEndCheck = support::KitByNameTest;

GtkWidget* widget(const rt::Value& o) { return static_cast<GtkWidget*>(rt::send(o, "pWidget").pointer()); }

void sendEvent(GtkWidget* w, GdkEventType type, guint keyval = 0) {
    GdkEvent* ev = gdk_event_new(type);
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    ev->any.send_event = TRUE;
    if (type == GDK_KEY_PRESS) ev->key.keyval = keyval;
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

TEST_F(WindowEndCheck, EndCheckThatEndsItsWindowDestroysItOnce) {
    struct Way {
        const char* name;
        std::function<rt::Value(const rt::Value& win)> close;
    };
    const Way ways[] = {
        {"End", [](const rt::Value& win) { return rt::send(win, "End"); }},
        {"title bar", [](const rt::Value& win) {
             sendEvent(widget(win), GDK_DELETE);
             return rt::Value();
         }},
        {"Escape", [](const rt::Value& win) {
             rt::send(win, "SetEscape", {true});
             sendEvent(widget(win), GDK_KEY_PRESS, GDK_Escape);
             return rt::Value();
         }},
    };
    for (const Way& way : ways) {
        for (bool answer : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (answer ? ", check answers .T." : ", check answers .F."));
            rt::Value win = support::make("GWINDOW", {"Fin", 200, 100});
            rt::send(win, "Show");
            ASSERT_TRUE(support::pumpUntil([&] { return gtk_widget_get_mapped(widget(win)); }));
            int destroyed = 0;
            g_signal_connect(widget(win), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }),
                             &destroyed);
            // The end check closes the window itself the first time it is asked.
            int asked = 0;
            rt::Value inner;
            rt::send(win, "_bEnd", {rt::newBlock([&](rt::Args& a) -> rt::Value {
                         if (asked++ == 0) inner = rt::send(a.at(0), "End");
                         return answer;
                     })});
            support::LoggedProblems logged;
            rt::Value outer = way.close(win);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(destroyed, 1);
            EXPECT_TRUE(inner.logical());
            if (outer.isLogical()) {
                EXPECT_TRUE(outer.logical()) << "the window was closed";
            }
            EXPECT_TRUE(rt::send(win, "pWidget").isNil());
            EXPECT_TRUE(logged.messages.empty()) << logged.messages.front();
        }
    }
}

// An end check that waits for a question while a timer ends the same window: only an End made
// by the check itself skips the check; the timer's End is refused, and the check's answer
// decides whether the window closes (once).
TEST_F(WindowEndCheck, EndFromATimerWhileTheCheckWaitsDoesNotSkipTheCheck) {
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "the question answers yes" : "the question answers no");
        rt::Value win = support::make("GWINDOW", {"Fin", 200, 100});
        rt::send(win, "Show");
        int destroyed = 0;
        g_signal_connect(widget(win), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }),
                         &destroyed);
        rt::Value timerEnd;
        rt::send(win, "_bEnd", {rt::newBlock([&](rt::Args&) -> rt::Value {
                     rt::Value question = support::make("GDIALOG", {"Salir?"});
                     support::later(30, [&, question] {
                         timerEnd = rt::send(win, "End");
                         rt::send(question, "Response", {answer ? GTK_RESPONSE_YES : GTK_RESPONSE_NO});
                     });
                     rt::Value r = rt::send(question, "Run");
                     rt::send(question, "Destroy");
                     return static_cast<int>(r.num()) == GTK_RESPONSE_YES;
                 })});
        support::Deadline deadline(5000);
        rt::Value closed = rt::send(win, "End");
        ASSERT_TRUE(timerEnd.isLogical()) << "the timer ran while the check waited";
        EXPECT_FALSE(timerEnd.logical());
        EXPECT_EQ(closed.logical(), answer);
        EXPECT_EQ(destroyed, answer ? 1 : 0);
        EXPECT_EQ(rt::send(win, "pWidget").isNil(), answer);
        if (!answer) {
            rt::send(win, "_bEnd", {rt::Value()});
            rt::send(win, "Destroy");
        }
    }
}

}  // namespace
