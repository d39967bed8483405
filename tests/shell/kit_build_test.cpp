// Kit widgets made by class name with a short list of own arguments: the placement still lands
// in the parent for every class the host's windows build, and a list longer than the class
// takes is refused instead of shifting the placement.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/placed.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/recording_errors.h"

namespace {

struct KitBuildTest : support::GuiTest {
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        window = kit::obj::newPlaced("GWINDOW", {rt::Value("kit")});
        box = kit::obj::newPlaced("GBOXVH", {rt::Value(true)}, {rt::Value(window)});
    }
    void TearDown() override {
        if (GtkWidget* w = kit::obj::widgetOf(rt::Value(window))) gtk_widget_destroy(w);
        kit::obj::releasePending();
        support::GuiTest::TearDown();
    }
    rt::ObjectRef window, box;
};

TEST_F(KitBuildTest, AShortListOfOwnArgumentsStillPlacesTheWidgetInItsParent) {
    const rt::Value action = rt::newBlock([](rt::Args&) { return rt::Value(); });
    struct Case {
        const char* cls;
        rt::Args own;
    } cases[] = {
        {"GBUTTON", {rt::Value("Guardar"), action}},  // five own arguments, two given
        {"GBUTTON", {}},
        {"GCHECKBOX", {}},
        {"GLABEL", {rt::Value("texto")}},
        {"GBOXVH", {rt::Value(false)}},
        {"GCOMBOBOX", {}},
        {"GFRAME", {rt::Value("Marco")}},
        {"GCALENDAR", {}},
        {"GARROW", {}},
        {"GEVENTBOX", {}},
        {"GFIXED", {}},
    };
    for (const Case& c : cases) {
        rt::ObjectRef made = kit::obj::newPlaced(c.cls, c.own, {rt::Value(box), false, false, 30, 20});
        GtkWidget* w = kit::obj::widgetOf(rt::Value(made));
        ASSERT_NE(w, nullptr) << c.cls;
        EXPECT_EQ(gtk_widget_get_parent(w), kit::obj::widgetOf(rt::Value(box))) << c.cls;
        int width = 0, height = 0;
        gtk_widget_get_size_request(w, &width, &height);
        EXPECT_EQ(width, 30) << c.cls;
        EXPECT_EQ(height, 20) << c.cls;
    }
}

TEST_F(KitBuildTest, MoreOwnArgumentsThanTheClassTakesAreRefused) {
    testsupport::RecordingErrors errors;
    rt::Args six(6);
    six[0] = rt::Value("Guardar");
    EXPECT_EQ(kit::obj::newPlaced("GBUTTON", six, {rt::Value(box)}), nullptr);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].subCode, 3012);
    EXPECT_EQ(gtk_container_get_children(GTK_CONTAINER(kit::obj::widgetOf(rt::Value(box)))), nullptr);
}

}  // namespace
