// X's limits: a size X cannot hold (GDK makes no native window above 32767 pixels) is the
// argument error where a module sets it, and no X error a module's widgets cause ends the
// program (a label or button wider than X can draw, in a shown window). Each case runs as a
// program of its own, where GDK's fatal X error handler would end it.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "kit/fn_fixture.h"
#include "kit/obj.h"
#include "support/kit_objects.h"
#include "support/own_run.h"

namespace {

using rt::Value;
using support::make;
using support::placed;


using KitXLimits = kitfn::KitFunctions;

TEST_F(KitXLimits, DISABLED_SizesAboveXsAreRefused) {
    Value win = make("GWINDOW", {"Tamanos"});
    Value box = make("GBOXVH", placed(3, {true}, {win}));
    Value label = make("GLABEL", placed(2, {"x"}, {box}));
    Value p = send(label, "pWidget");
    GtkWidget* w = static_cast<GtkWidget*>(p.pointer());
    call("GTK_WIDGET_SET_SIZE_REQUEST", {p, 32767, 10});
    send(label, "SetSize", {32767, 10});
    EXPECT_EQ(argErrors(), 0u);
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case refused[] = {
        {"GTK_WIDGET_SET_SIZE_REQUEST 65536", [&] { call("GTK_WIDGET_SET_SIZE_REQUEST", {p, 65536, 10}); }},
        {"GTK_WIDGET_SET_SIZE_REQUEST 32768 high", [&] { call("GTK_WIDGET_SET_SIZE_REQUEST", {p, 10, 32768}); }},
        {"SetSize 65536", [&] { send(label, "SetSize", {65536, 10}); }},
        {"SetSize 1e308", [&] { send(label, "SetSize", {10, 1e308}); }},
        {"Resize 65536", [&] { send(win, "Resize", {65536, 10}); }},
        {"New with nWidth 65536", [&] {
             rt::Args args = placed(5, {"b"}, {box});
             args.resize(5 + kit::obj::kPlacementArgs);
             args.push_back(65536);
             args.push_back(10);
             make("GBUTTON", args);
         }},
    };
    for (const Case& c : refused) {
        size_t before = argErrors();
        c.set();
        EXPECT_EQ(argErrors(), before + 1) << c.what;
        gint width = 0, height = 0;
        gtk_widget_get_size_request(w, &width, &height);
        EXPECT_EQ(width, 32767) << c.what << ": the request is left as it was";
        EXPECT_EQ(height, 10) << c.what;
    }
    send(win, "ShowAll");
    support::pumpUntil([] { return false; }, 300);
    send(win, "End");
}

TEST_F(KitXLimits, DISABLED_WidgetsWiderThanXCanDraw) {
    Value win = make("GWINDOW", {"Anchos"});
    Value box = make("GBOXVH", placed(3, {true}, {win}));
    std::string text(5000, 'W');
    make("GLABEL", placed(2, {Value(text)}, {box}));
    make("GBUTTON", placed(5, {Value(text)}, {box}));
    send(win, "ShowAll");
    support::pumpUntil([] { return false; }, 1000);
    // The X error such a size gives (a width of 65536 reaches X as 0: BadValue) is no end.
    GdkWindow* gw = gtk_widget_get_window(static_cast<GtkWidget*>(send(win, "pWidget").pointer()));
    ASSERT_NE(gw, nullptr);
    XResizeWindow(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), 65536, 10);
    XSync(GDK_WINDOW_XDISPLAY(gw), False);
    support::pumpUntil([] { return false; }, 200);
    send(win, "End");
    support::pumpUntil([] { return false; }, 100);
}

TEST(KitXLimitsRun, NoSizeEndsTheProgram) {
    for (const char* name : {"SizesAboveXsAreRefused", "WidgetsWiderThanXCanDraw"}) {
        std::string output;
        EXPECT_EQ(test::runOwnTest(std::string("KitXLimits.DISABLED_") + name, {}, &output, 60), "exit 0")
            << name << "\n" << output;
    }
}

}  // namespace
