// Handlers that destroy their own widget: while a kit method is still working on it (the method
// holds the widget until it returns and does not go on using it once it is destroyed), and
// from "unrealize", while the widget is being destroyed already (it is destroyed once). Each
// case runs in a program of its own, so that one that would crash fails alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "kit/obj.h"
#include "kit/surface_names.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"
#include "support/own_run.h"

namespace {

using rt::Value;
using support::make;
using support::placed;
using KitSelfDestroy = support::KitByNameTest;

// A block that destroys the widget the signal came from.
Value destroyingHandler() {
    return rt::newBlock([](rt::Args& a) -> Value {
        rt::send(a.at(0), "Destroy");
        return Value();
    });
}

struct Case {
    const char* name;
    const char* signal;
    // Builds the widget in `win` (shown) and gives it; `call` then runs the method.
    std::function<Value(const Value& win)> build;
    std::function<void(const Value& widget)> call;
};

const Case kCases[] = {
    {"notebook SetPage", "switch-page",
     [](const Value& win) {
         Value nb = make("GNOTEBOOK", placed(1, {}, {win}));
         make("GLABEL", placed(2, {"one"}, {nb}));
         make("GLABEL", placed(2, {"two"}, {nb}));
         return nb;
     },
     [](const Value& nb) { rt::send(nb, "SetPage", {1}); }},
    {"spin button SetValue", "output",
     [](const Value& win) { return make("GSPINBUTTON", placed(7, {0, 0, 100, 1}, {win})); },
     [](const Value& spin) { rt::send(spin, "SetValue", {5}); }},
    {"scale SetValue", "format-value",
     [](const Value& win) { return make("GSCALEVH", placed(8, {false, 0, 0, 100, 1}, {win})); },
     [](const Value& scale) { rt::send(scale, "SetValue", {50}); }},
    {"tree view ExpandAll", "test-expand-row",
     [](const Value& win) {
         Value store = make("GTREESTORE", {rt::newArray({"C"})});
         Value top = rt::send(store, "Append", {rt::newArray({"top"})});
         rt::send(store, "Append", {rt::newArray({"child"}), top});
         return make("GTREEVIEW", placed(2, {store}, {win}));
     },
     [](const Value& view) { rt::send(view, "ExpandAll"); }},
};

const char* const kMenuSignals[] = {"show", "map", "size-allocate", "realize"};

void settle() {
    for (int i = 0; i < 20 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

void runCase(const Case& c) {
    Value win = make("GWINDOW", {"win", 400, 200});
    Value w = c.build(win);
    rt::send(win, "ShowAll");
    settle();
    rt::send(w, "Connect", {c.signal, destroyingHandler()});
    c.call(w);
    settle();
    EXPECT_TRUE(rt::send(w, "pWidget").isNil()) << "the handler destroyed the widget";
    rt::send(win, "Destroy");
}

void runMenuCase(const char* signal) {
    Value menu = make("GMENU");
    make("GMENUITEM", placed(3, {"item"}, {menu}));
    rt::send(menu, "Connect", {signal, destroyingHandler()});
    rt::send(menu, "Popup");
    settle();
    EXPECT_TRUE(rt::send(menu, "pWidget").isNil()) << "the handler destroyed the menu";
}

TEST_F(KitSelfDestroy, MethodWhoseHandlerDestroysTheWidgetEndsNormally) {
    const std::string alone = support::caseToRun();
    for (const Case& c : kCases) {
        std::string name = std::string(c.name) + " / " + c.signal;
        if (alone.empty()) EXPECT_EQ(support::runCaseAlone(name), "exit 0") << name;
        else if (alone == name) runCase(c);
    }
    for (const char* signal : kMenuSignals) {
        std::string name = std::string("menu Popup / ") + signal;
        if (alone.empty()) EXPECT_EQ(support::runCaseAlone(name), "exit 0") << name;
        else if (alone == name) runMenuCase(signal);
    }
}

bool isWidgetClass(std::string_view name) {
    for (rt::ClassRef c = rt::findClass(name); c; c = c->parent())
        if (c->name() == "GWIDGET") return true;
    return false;
}

bool isTopLevel(std::string_view name) { return name == "GWINDOW" || name == "GDIALOG"; }

GtkWidget* gtkOf(const Value& o) { return static_cast<GtkWidget*>(rt::send(o, "pWidget").pointer()); }

// The ways a widget goes: its own Destroy, its window's End, the window's title-bar button.
const char* const kWays[] = {"Destroy", "window End", "window closed"};

// A widget of class `cls` in a shown window (the window itself for a top-level class), whose
// "unrealize" handler destroys it, goes the way `way`.
void runUnrealizeCase(std::string_view cls, std::string_view way) {
    Value win, w;
    if (isTopLevel(cls)) {
        win = w = make(std::string(cls).c_str(), {"win", 400, 200});
    } else {
        win = make("GWINDOW", {"win", 400, 200});
        Value box = make("GBOXVH", placed(3, {}, {win}));
        Value parent = box;
        if (cls.rfind("GMENUITEM", 0) == 0 || cls == "GMENUSEPARATOR" || cls == "GMENUTEAROFF")
            parent = make("GMENUBAR", placed(0, {}, {box}));
        else if (cls.rfind("GTOOL", 0) == 0 && cls != "GTOOLBAR" && cls != "GTOOLTIP")
            parent = make("GTOOLBAR", placed(1, {}, {box}));
        w = rt::newWithTail(cls, {}, {parent});
    }
    ASSERT_TRUE(w.isObject());
    rt::send(win, "ShowAll");
    ASSERT_TRUE(support::pumpUntil([&] { return gtk_widget_get_realized(gtkOf(w)); }));
    rt::send(w, "Connect", {"unrealize", destroyingHandler()});
    int destroyed = 0;
    g_signal_connect(gtkOf(w), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }),
                     &destroyed);
    if (way == "Destroy") {
        rt::send(w, "Destroy");
    } else if (way == "window End") {
        rt::send(win, "End");
    } else {
        GdkEvent* ev = gdk_event_new(GDK_DELETE);
        ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtkOf(win))));
        ev->any.send_event = TRUE;
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    settle();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(rt::send(w, "pWidget").isNil());
    if (way == std::string_view("Destroy") && !isTopLevel(cls)) rt::send(win, "Destroy");
    else EXPECT_TRUE(rt::send(win, "pWidget").isNil());
    settle();
}

TEST_F(KitSelfDestroy, UnrealizeHandlerThatDestroysItsWidgetDestroysItOnce) {
    const std::string alone = support::caseToRun();
    for (std::string_view cls : kit::names::kClasses) {
        // A menu is realized only when it pops up; a menu tool button is never realized in a
        // tool bar of this window (so its "unrealize" never runs).
        if (!isWidgetClass(cls) || cls == "GMENU" || cls == "GTOOLMENU") continue;
        for (const char* way : kWays) {
            std::string name = std::string(cls) + " / " + way;
            if (alone.empty()) EXPECT_EQ(support::runCaseAlone(name), "exit 0") << name;
            else if (alone == name) runUnrealizeCase(cls, way);
        }
    }
}

}  // namespace

// A "destroy" handler that runs its own window or dialog modally, or GTK_DIALOG_RUN on it:
// the destruction the wait would end on is already under way, so the wait ends at once
// instead of never.
TEST_F(KitSelfDestroy, ModalWaitOnAWindowBeingDestroyedEndsAtOnce) {
    const std::string alone = support::caseToRun();
    struct Wait {
        const char* cls;
        const char* name;
        std::function<void(const Value&)> run;
    };
    const Wait waits[] = {
        {"GWINDOW", "window Run", [](const Value& w) { rt::send(w, "Run"); }},
        {"GDIALOG", "dialog Run", [](const Value& w) { rt::send(w, "Run"); }},
        {"GDIALOG", "GTK_DIALOG_RUN", [](const Value& w) { rt::call("GTK_DIALOG_RUN", {rt::send(w, "pWidget")}); }},
    };
    for (const Wait& c : waits) {
        if (alone.empty()) {
            EXPECT_EQ(support::runCaseAlone(c.name, 20), "exit 0") << c.name;
            continue;
        }
        if (alone != c.name) continue;
        Value win = make(c.cls, {"Ventana"});
        auto run = c.run;
        rt::send(win, "Connect", {"destroy", rt::newBlock([run](rt::Args& a) -> Value {
                                      run(a.at(0));
                                      return Value();
                                  })});
        rt::send(win, "Show");
        rt::send(win, "Destroy");
    }
}
