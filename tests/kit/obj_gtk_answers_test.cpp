// What GTK refused or answered with nothing is never read as if it had answered: a list
// store's insert at no position appends (a negative one is the argument error), a combo's
// text after its entry was destroyed is empty, and a class takes an interface file's widget
// only of its own GTK type. Each case runs as a program of its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kit/fn_fixture.h"
#include "kit/obj.h"
#include "support/kit_objects.h"
#include "support/own_run.h"

namespace {

using rt::Value;
using support::make;
using support::placed;


using KitAnswers = kitfn::KitFunctions;

TEST_F(KitAnswers, DISABLED_ListStoreInsertAtNoPositionAppends) {
    Value store = make("GLISTSTORE", {rt::newArray({"C"})});
    send(store, "Append", {rt::newArray({"a"})});
    EXPECT_EQ(send(store, "Insert", {{}, rt::newArray({"b"})}).num(), 1);
    EXPECT_EQ(send(store, "Insert", {1e12, rt::newArray({"c"})}).num(), 2) << "past the end appends";
    EXPECT_EQ(send(store, "Insert", {0, rt::newArray({"z"})}).num(), 0);
    EXPECT_EQ(argErrors(), 0u);
    send(store, "Insert", {-1, rt::newArray({"x"})});
    EXPECT_EQ(argErrors(), 1u);
    EXPECT_EQ(send(store, "Count").num(), 4);
    EXPECT_EQ(send(store, "Get", {3, 0}).text(), "c");
}

TEST_F(KitAnswers, DISABLED_ComboTextAfterItsEntryIsDestroyed) {
    Value win = make("GWINDOW", {"Combo"});
    Value combo = make("GCOMBOBOXENTRY", placed(3, {rt::newArray({"uno"}), "hola"}, {win}));
    EXPECT_EQ(send(combo, "GetText").text(), "hola");
    send(send(combo, "oEntry"), "Destroy");
    EXPECT_EQ(send(combo, "GetText").text(), "");
    send(combo, "SetText", {"otra"});
    // Another child where the entry was.
    make("GLABEL", placed(2, {"etiqueta"}, {combo}));
    EXPECT_EQ(send(combo, "GetText").text(), "");
    send(combo, "SetText", {"otra"});
    EXPECT_EQ(argErrors(), 0u);
    send(win, "ShowAll");
    support::pumpUntil([] { return false; }, 200);
    send(win, "End");
}

// Every widget class over an interface-file widget of another type: the argument error, and a
// widget of the class's own is made instead; the window is then shown and drawn.
const char* const kClasses[] = {
    "GBOXVH", "GFIXED", "GBUTTON", "GXBUTTON", "GTOGGLEBUTTON", "GCHECKBOX", "GRADIOBUTTON",
    "GARROW", "GLABEL", "GCALENDAR", "GEVENTBOX", "GEXPANDER", "GTABLE", "GFRAME", "GNOTEBOOK",
    "GSCROLLEDWINDOW", "GPANED", "GALIGNMENT", "GSTATUSBAR", "GVIEWPORT", "GSEPARATOR",
    "GDBFGRID", "GIMAGE", "GDRAWINGAREA", "GICONVIEW", "GFILECHOOSERBUTTON", "GMENUBAR",
    "GMENUITEM", "GMENUITEMCHECK", "GMENUITEMIMAGE", "GMENUSEPARATOR", "GMENUTEAROFF",
    "GTEXTVIEW", "GGET", "GCOMBOBOX", "GCOMBOBOXENTRY", "GTOOLBAR", "GTOOLBUTTON",
    "GTOOLTOGGLE", "GTOOLRADIO", "GTOOLSEPARATOR", "GTOOLMENU", "GTREEVIEW", "GLIST",
    "GSPINBUTTON", "GSCALEVH", "GPROGRESSBAR", "GSPINNER", "GWINDOW", "GDIALOG"};

TEST_F(KitAnswers, DISABLED_ClassOverAnotherTypeOfInterfaceWidget) {
    std::string cls = std::getenv("KIT_CLASS");
    std::string path = testing::TempDir() + "answers_" + cls + ".glade";
    std::ofstream(path) << R"(<?xml version="1.0"?>
<glade-interface>
  <widget class="GtkWindow" id="ventana">
    <child>
      <widget class="GtkVBox" id="caja">
        <child><widget class="GtkEntry" id="entrada"></widget></child>
      </widget>
    </child>
  </widget>
</glade-interface>
)";
    Value glade = make("GGLADE", {path});
    std::remove(path.c_str());
    // A box for every class but the box's, which gets the entry.
    const char* id = cls == "GBOXVH" ? "entrada" : "caja";
    size_t own = size_t(rt::findClass(cls)->ownArgCount());
    rt::Args args;
    if (cls == "GWINDOW" || cls == "GDIALOG") {
        args = {"t", {}, {}, {}, id, glade};
    } else {
        args.resize(own + kit::obj::kPlacementArgs + 2);
        args.push_back(id);
        args.push_back(glade);
    }
    Value o = make(cls.c_str(), args);
    EXPECT_EQ(argErrors(), 1u);
    Value w = send(o, "pWidget");
    ASSERT_TRUE(w.isPointer());
    GtkWidget* made = static_cast<GtkWidget*>(w.pointer());
    EXPECT_EQ(GTK_IS_WINDOW(made), cls == "GWINDOW" || cls == "GDIALOG");
    send(o, "GetText");
    GtkWidget* top = static_cast<GtkWidget*>(send(glade, "GetWidget", {"ventana"}).pointer());
    gtk_widget_show_all(top);
    support::pumpUntil([] { return false; }, 200);
}

TEST(KitAnswersRun, RefusedAndEmptyAnswersLeaveTheProgramRunning) {
    for (const char* name : {"ListStoreInsertAtNoPositionAppends", "ComboTextAfterItsEntryIsDestroyed"}) {
        std::string output;
        EXPECT_EQ(test::runOwnTest(std::string("KitAnswers.DISABLED_") + name, {}, &output, 30), "exit 0")
            << name << "\n" << output;
    }
    for (const char* cls : kClasses) {
        std::string output;
        EXPECT_EQ(test::runOwnTest("KitAnswers.DISABLED_ClassOverAnotherTypeOfInterfaceWidget",
                                   {std::string("KIT_CLASS=") + cls}, &output, 30),
                  "exit 0")
            << cls << "\n" << output;
    }
}

}  // namespace
