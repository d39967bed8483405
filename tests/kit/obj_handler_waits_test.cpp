// A handler may wait (an HTTP request runs the GUI's pending events between the slices of its
// wait) inside a signal GTK emits while it takes a widget out of the tree it is destroying:
// "parent-set", "hierarchy-changed", "notify". The program goes on. Each case runs in a
// program of its own, where an abort shows as a signal.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "kit/obj.h"
#include "rt/event_dispatch.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"

namespace {

using support::make;
using support::placed;

class HandlerWaits : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
    }
};

TEST_F(HandlerWaits, AWaitInsideADestroyedWidgetsTreeSignalsEndsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* signal : {"parent-set", "hierarchy-changed", "notify"}) {
        // Destroyed by its window's end, and by itself.
        for (const char* how : {"window", "widget"}) {
            SCOPED_TRACE(std::string(signal) + " " + how);
            EXPECT_EXIT(
                {
                    rt::Value win = make("GWINDOW", {"Espera"});
                    rt::Value box = make("GBOXVH", placed(3, {true}, {win}));
                    rt::Value labels[3];
                    for (auto& l : labels) l = make("GLABEL", placed(2, {"texto"}, {box}));
                    rt::send(win, "ShowAll");
                    support::pumpUntil([&] { return gtk_widget_get_mapped(kit::obj::widgetOf(labels[2])); });
                    // The handler waits as a request does: the pending events run meanwhile.
                    rt::send(labels[1], "Connect", {signal, rt::newBlock([&](rt::Args&) -> rt::Value {
                        gtk_widget_queue_resize(kit::obj::widgetOf(win));
                        gtk_widget_queue_draw(kit::obj::widgetOf(win));
                        for (int i = 0; i < 20; ++i) rt::dispatchEvents();
                        return {};
                    })});
                    if (std::string(how) == "window") rt::send(win, "Destroy");
                    else rt::send(labels[1], "Destroy");
                    support::pumpUntil([] { return false; }, 200);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }
}

}  // namespace
