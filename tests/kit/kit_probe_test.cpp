// A run-time module that imports every kit name loads, and builds and drives a working window
// by name: labels, buttons clicked through GTK, an entry bound to a variable, a combo box, a
// check button, a notebook with a tree view over a list store and a text view, a spin button, a
// progress bar, a block connected to a signal, a timer on the GUI loop, and an interface file
// whose widget is found by name. A screenshot of the window is kept as kit_probe.png in the
// test's working directory.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "kit/surface_names.h"
#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"

namespace {

class KitProbe : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        rt::declarePublic("kitProbe", rt::newHash());
        saved = rt::setErrorBlock(support::failingErrorBlock());
    }
    void TearDown() override {
        rt::setErrorBlock(saved);
        support::GuiTest::TearDown();
    }
    rt::Value result(const char* key) {
        rt::Value all = rt::readPublic("kitProbe");
        const rt::HashRef& h = all.hash();
        return h->has(key) ? h->at(key) : rt::Value();
    }
    rt::Value saved;
};

// Takes the window's picture as the module hands it over.
bool screenshot(GtkWidget* win, const std::string& file) {
    for (int i = 0; i < 50 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    gdk_window_process_all_updates();
    GdkWindow* gw = gtk_widget_get_window(win);
    if (!gw) return false;
    int w = 0, h = 0;
    gdk_drawable_get_size(gw, &w, &h);
    GdkPixbuf* pix = gdk_pixbuf_get_from_drawable(nullptr, gw, nullptr, 0, 0, 0, 0, w, h);
    if (!pix) return false;
    bool ok = gdk_pixbuf_save(pix, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(pix);
    return ok;
}

TEST_F(KitProbe, LoadsWithEveryKitNameAndBuildsAWorkingWindow) {
    std::string glade = testing::TempDir() + "kit_probe.glade";
    std::ofstream(glade) << R"(<?xml version="1.0"?>
<glade-interface>
  <widget class="GtkWindow" id="ventana">
    <child><widget class="GtkButton" id="boton"><property name="label">Pulse</property></widget></child>
  </widget>
</glade-interface>
)";
    std::string shot = "kit_probe.png";
    std::remove(shot.c_str());
    bool shotTaken = false;
    rt::defineFunction("KITPROBE_SHOT", [&](rt::Args& a) -> rt::Value {
        auto* w = static_cast<GtkWidget*>(rt::send(a.at(0), "pWidget").pointer());
        shotTaken = w && screenshot(w, shot);
        return {};
    });

    rt::Value h = rt::hrbLoad(rt::Value(std::string(TARVELINO_KITPROBE_HRB)));
    ASSERT_TRUE(h.isPointer()) << "the probe imports every kit name";
    support::Deadline deadline(10000);
    rt::Args args{rt::Value(rt::newArray({rt::Value(glade)}))};
    EXPECT_EQ(rt::hrbDo(h, args).num(), double(std::size(kit::names::kClasses)));

    EXPECT_TRUE(result("ended").logical());
    EXPECT_EQ(result("classes").num(), double(std::size(kit::names::kClasses)));
    EXPECT_GE(result("ticks").num(), 3) << "the timer ran in the GUI loop";
    EXPECT_EQ(result("clicks").num(), 2);
    EXPECT_EQ(result("blockRuns").num(), 1);
    EXPECT_EQ(result("entry").text(), "Juan");
    EXPECT_EQ(result("comboText").text(), "Tres");
    EXPECT_EQ(result("comboActive").num(), 2);
    EXPECT_EQ(result("comboChanges").num(), 1) << "the first position is set before the handler";
    EXPECT_EQ(result("comboCount").num(), 3);
    EXPECT_TRUE(result("check").logical());
    EXPECT_EQ(result("page").num(), 1);
    EXPECT_EQ(result("pages").num(), 2);
    EXPECT_EQ(result("treeSelected").num(), 1);
    EXPECT_EQ(result("treeValue").text(), "Luis");
    EXPECT_EQ(result("storeValue").num(), 1);
    EXPECT_EQ(result("text").text(), "Hola\nmundo");
    EXPECT_EQ(result("spin").num(), 7);
    EXPECT_DOUBLE_EQ(result("bar").num(), 0.75);
    EXPECT_TRUE(result("gladeButton").isPointer());
    EXPECT_TRUE(shotTaken);
    std::ifstream png(shot, std::ios::binary);
    EXPECT_TRUE(png.good()) << "the screenshot is kept in the build folder";
    std::remove(glade.c_str());
}

}  // namespace
