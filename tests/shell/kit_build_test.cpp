// Kit widgets made by class name with a short list of own arguments: the placement still lands
// in the parent for every class the host's windows build, and a list longer than the class
// takes is refused instead of shifting the placement.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/placed.h"
#include "kit/pointers.h"
#include "rt/registry.h"
#include "shell/kit_build.h"
#include "support/child_process.h"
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

namespace {

// The main window of a module may be an object of the module's own class that holds its window
// in pWidget: only a GTK window given by the kit is taken as one, anything else is no window
// (nothing reads through it). Each case runs in a forked copy, where a wrong read would crash.
TEST_F(KitBuildTest, AModuleWindowObjectIsAWindowOnlyWhenItHoldsOne) {
    auto cls = std::make_shared<rt::Class>("MODULE_MAIN_WINDOW");
    cls->addMember("pWidget");
    int outside = 7;
    GtkWidget* label = gtk_label_new("x");
    g_object_ref_sink(label);
    GtkWidget* top = kit::obj::widgetOf(rt::Value(window));
    struct Case {
        const char* what;
        rt::Value held;
        bool isWindow;
    } cases[] = {
        {"a pointer from elsewhere", rt::Value(static_cast<void*>(&outside)), false},
        {"a path", rt::Value(static_cast<void*>(&outside), kit::kPathPointer), false},
        {"a label", kit::objectPointer(label), false},
        {"a window", kit::objectPointer(top), true},
    };
    for (const Case& c : cases) {
        rt::ObjectRef holder = cls->instantiate();
        holder->set("pWidget", c.held);
        std::string ended = test::runForked(
            [&] { return shell::windowWidgetOf(rt::Value(holder)) == (c.isWindow ? top : nullptr) ? 0 : 1; });
        EXPECT_EQ(ended, "exit 0") << c.what;
    }
    g_object_unref(label);
}

}  // namespace
