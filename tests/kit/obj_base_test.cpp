// The kit's base classes by name, as run-time modules use them: objects made through their
// class functions and driven by messages, signals connected to blocks and methods, child
// placement by the parent's kind, windows with their end check, Escape and nested loop, the
// release of an object's references when its widget is destroyed, and interface files.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "kit/kit.h"
#include "kit/obj.h"
#include "kit/pointers.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"

namespace {

using support::later;

using KitByName = support::KitByNameTest;

// An object made by its class function and constructed: what a module writes as
// GButton():New(...).
using support::make;
using support::placed;

// Turns a kit object back into its GTK widget through the pointer it answers to pWidget.
GtkWidget* widget(const rt::Value& o) { return static_cast<GtkWidget*>(rt::send(o, "pWidget").pointer()); }

TEST_F(KitByName, ButtonsRunTheirActionAndSignalsReachBlocksAndMethods) {
    // make sends New with these arguments to a fresh instance of the named class function.
    rt::Value win = make("GWINDOW", {"Prueba", 300, 200});
    // As used here, placed takes the number of the constructor's own arguments, those arguments,
    // then the placement list whose first entry is the parent.
    rt::Value box = make("GBOXVH", placed(3, {true, false, 4}, {win}));
    EXPECT_EQ(gtk_widget_get_parent(widget(box)), widget(win));
    int clicks = 0;
    rt::Value seen;
    rt::Value action = rt::newBlock([&](rt::Args& a) -> rt::Value {
        ++clicks;
        // The action block gets the button object as its argument, so seen is compared by identity
        // below.
        seen = a.empty() ? rt::Value() : a[0];
        return {};
    });
    rt::Value button = make("GBUTTON", placed(5, {"Aceptar", action}, {box, true, true}));
    rt::Value label = make("GLABEL", placed(2, {"<b>Hola</b>", true}, {box}));
    // With the second own argument true, the text is read as markup, so the visible text loses the
    // bold tags.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget(label))), "Hola");
    rt::send(label, "SetText", {"Adios"});
    EXPECT_EQ(rt::send(label, "GetText").text(), "Adios");

    gtk_button_clicked(GTK_BUTTON(widget(button)));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(seen.same(button));

    // A block connected by name receives the object; a method by name too.
    int blockRuns = 0;
    // A block connected by name is called with the object first.
    rt::send(button, "Connect", {"clicked", rt::newBlock([&](rt::Args& a) -> rt::Value {
                                     EXPECT_TRUE(a.at(0).same(button));
                                     ++blockRuns;
                                     return {};
                                 })});
    // A subclass of GBUTTON whose OnClicked method answers the "clicked" signal when Connect is
    // given only the signal name.
    auto cls = std::make_shared<rt::Class>("MYBUTTON", rt::findClass("GBUTTON"));
    int methodRuns = 0;
    cls->addMethod("OnClicked", [&](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        EXPECT_TRUE(a.at(0).same(rt::Value(self)));
        ++methodRuns;
        return {};
    });
    rt::Value mine = rt::send(rt::Value(cls->instantiate()), "New", placed(5, {"Mio"}, {box}));
    rt::send(mine, "Connect", {"clicked"});
    // This second click runs both the action and the connected block.
    gtk_button_clicked(GTK_BUTTON(widget(button)));
    // Clicking the subclass button runs only its method, since it was made without an action.
    gtk_button_clicked(GTK_BUTTON(widget(mine)));
    EXPECT_EQ(blockRuns, 1);
    EXPECT_EQ(methodRuns, 1);
    // The first click and this one make two runs of the action: 2.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(rt::send(mine, "GetText").text(), "Mio");

    // Show, hide, sensitivity, size request, font and colours.
    rt::send(button, "Hide");
    EXPECT_FALSE(gtk_widget_get_visible(widget(button)));
    rt::send(button, "Show");
    rt::send(button, "Disable");
    EXPECT_FALSE(gtk_widget_get_sensitive(widget(button)));
    rt::send(button, "Enable");
    EXPECT_TRUE(rt::send(button, "IsEnabled").logical());
    rt::send(button, "SetSize", {120, 40});
    int w = 0, h = 0;
    gtk_widget_get_size_request(widget(button), &w, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 40);
    rt::Value font = make("GFONT", {"Sans bold 18"});
    // SetFont keeps the font object as oFont and applies it to the caption child, so the size
    // reads 18 times PANGO_SCALE.
    rt::send(button, "SetFont", {font});
    EXPECT_TRUE(rt::send(button, "oFont").same(font));
    GtkWidget* caption = gtk_bin_get_child(GTK_BIN(widget(button)));
    EXPECT_EQ(pango_font_description_get_size(gtk_widget_get_modifier_style(caption)->font_desc), 18 * PANGO_SCALE);
    // With state 2 the colour is checked on GTK_STATE_PRELIGHT. A known colour name returns true
    // and an unknown one false.
    EXPECT_TRUE(rt::send(button, "SetBgColor", {"red", 2}).logical());
    EXPECT_EQ(gtk_widget_get_modifier_style(widget(button))->bg[GTK_STATE_PRELIGHT].red, 0xFFFF);
    EXPECT_FALSE(rt::send(button, "SetFgColor", {"no such colour"}).logical());
    // End destroys the window and every widget in it.
    rt::send(win, "End");
}

TEST_F(KitByName, HandlersAnswerGtkWithTheirLogicalResult) {
    rt::Value win = make("GWINDOW", {"Cierre"});
    bool allow = false;
    // The handler's logical result goes back to GTK: true means the delete is handled and the
    // window stays.
    rt::send(win, "Connect", {"delete-event", rt::newBlock([&](rt::Args&) -> rt::Value { return !allow; })});
    GtkWidget* w = widget(win);
    gtk_widget_show(w);
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    // The event needs a window to reach the widget; gdk_event_free drops the extra reference taken
    // here.
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    bool gone = false;
    g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { *static_cast<bool*>(p) = true; }), &gone);
    gtk_main_do_event(ev);
    EXPECT_FALSE(gone) << "a true answer is 'handled': the window stays";
    allow = true;
    gtk_main_do_event(ev);
    EXPECT_TRUE(gone);
    gdk_event_free(ev);
    // Once the widget is destroyed, the object's pWidget is nil.
    EXPECT_TRUE(rt::send(win, "pWidget").isNil());
}

TEST_F(KitByName, WindowRunsItsOwnLoopUntilEndAndHonoursItsEndCheck) {
    rt::Value win = make("GWINDOW", {"Modal", 200, 100});
    rt::send(win, "SetModal", {true});
    rt::send(win, "Center");
    rt::send(win, "SetDecorated", {false});
    rt::send(win, "KeepAbove", {true});
    rt::send(win, "SkipTaskbar", {true});
    EXPECT_TRUE(rt::send(win, "IsModal").logical());
    rt::send(win, "_cTitle", {"Titulo"});
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(widget(win))), "Titulo");
    EXPECT_EQ(rt::send(win, "cTitle").text(), "Titulo");

    int asked = 0;
    // The end check is called with the window, and End goes ahead only when it answers true. Here
    // it refuses the first time and agrees the second (asked 1, then 2).
    rt::send(win, "_bEnd", {rt::newBlock([&](rt::Args& a) -> rt::Value {
                 EXPECT_TRUE(a.at(0).same(win));
                 return ++asked > 1;
             })});
    rt::Value first, second;
    // This first End, at 50, is refused by the end check, so Run keeps waiting.
    later(50, [&] { first = rt::send(win, "End"); });
    later(100, [&] {
        // Escape closes only when asked to.
        GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
        ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget(win))));
        ev->key.keyval = GDK_Escape;
        gtk_main_do_event(ev);
        // Without SetEscape the key press does not reach the end check, so it was still asked only
        // once.
        EXPECT_EQ(asked, 1) << "Escape without SetEscape does nothing";
        rt::send(win, "SetEscape", {true});
        // With Escape enabled, the same key press asks the end check again; it agrees, and Run
        // returns.
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    });
    support::Deadline deadline(3000);
    int level = kit::loopLevel();
    // Run runs a nested loop until the window ends, then leaves the loop level as it was.
    rt::send(win, "Run");
    EXPECT_EQ(kit::loopLevel(), level);
    EXPECT_FALSE(first.logical()) << "the end check refused the first End";
    EXPECT_EQ(asked, 2);
}

TEST_F(KitByName, AddChildPlacesByTheParentsKind) {
    rt::Value win = make("GWINDOW", {"Hijos"});
    rt::Value box = make("GBOXVH", placed(3, {true}, {win}));
    // Box: pack at the start or the end with expand, fill and padding.
    rt::Value a = make("GLABEL", placed(2, {"a"}, {box, true, false, 7}));
    rt::Value b = make("GLABEL", placed(2, {"b"}, {box, false, true, 0, false, {}, {}, {}, true}));
    gboolean expand, fill;
    guint padding;
    GtkPackType pack;
    gtk_box_query_child_packing(GTK_BOX(widget(box)), widget(a), &expand, &fill, &padding, &pack);
    EXPECT_TRUE(expand);
    EXPECT_FALSE(fill);
    EXPECT_EQ(padding, 7u);
    EXPECT_EQ(pack, GTK_PACK_START);
    gtk_box_query_child_packing(GTK_BOX(widget(box)), widget(b), &expand, &fill, &padding, &pack);
    EXPECT_EQ(pack, GTK_PACK_END);
    EXPECT_TRUE(fill);

    // Fixed: at x, y.
    rt::Value fixed = make("GFIXED", placed(0, {}, {box}));
    // For a fixed parent, placement entries 5 and 6 are x and y: 30 and 40 here.
    rt::Value f = make("GARROW", placed(2, {1, 2}, {fixed, {}, {}, {}, {}, 30, 40}));
    GValue x = G_VALUE_INIT;
    g_value_init(&x, G_TYPE_INT);
    gtk_container_child_get_property(GTK_CONTAINER(widget(fixed)), widget(f), "x", &x);
    EXPECT_EQ(g_value_get_int(&x), 30);
    // Move places the child again; the same GValue is reused to read y.
    rt::send(fixed, "Move", {f, 5, 6});
    gtk_container_child_get_property(GTK_CONTAINER(widget(fixed)), widget(f), "y", &x);
    EXPECT_EQ(g_value_get_int(&x), 6);
    g_value_unset(&x);
    // The child keeps its parent object as oParent.
    EXPECT_TRUE(rt::send(f, "oParent").same(fixed));

    // Paned, second pane; table with and without options; notebook with its tab text; a
    // plain container add into an event box.
    GtkWidget* paned = gtk_hpaned_new();
    gtk_box_pack_start(GTK_BOX(widget(box)), paned, TRUE, TRUE, 0);
    // objectPointer lets a raw GTK widget serve as the parent. With the last three placement
    // entries set, the label goes into the second pane.
    rt::Value p2 = make("GLABEL", placed(2, {"p2"}, {kit::objectPointer(paned), {}, {}, {}, {}, {}, {}, {}, {}, true, true, false}));
    EXPECT_EQ(gtk_paned_get_child2(GTK_PANED(paned)), widget(p2));
    GtkWidget* table = gtk_table_new(2, 2, FALSE);
    gtk_box_pack_start(GTK_BOX(widget(box)), table, TRUE, TRUE, 0);
    rt::Value tv = kit::objectPointer(table);
    // Placement entries 12 to 15 are the left, right, top and bottom attachments. Without options,
    // x-options become EXPAND|FILL; t2's two trailing zeros set both options to 0.
    rt::Value t1 = make("GLABEL", placed(2, {"t1"}, {tv, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 1, 2, 0, 1}));
    rt::Value t2 = make("GLABEL", placed(2, {"t2"}, {tv, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0, 1, 1, 2, 0, 0}));
    guint left = 9, top = 9, xopt = 9;
    gtk_container_child_get(GTK_CONTAINER(table), widget(t1), "left-attach", &left, "x-options", &xopt, nullptr);
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(xopt, guint(GTK_EXPAND | GTK_FILL));
    gtk_container_child_get(GTK_CONTAINER(table), widget(t2), "top-attach", &top, "x-options", &xopt, nullptr);
    EXPECT_EQ(top, 1u);
    EXPECT_EQ(xopt, 0u);
    GtkWidget* book = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(widget(box)), book, TRUE, TRUE, 0);
    // For a notebook parent, placement entry 7 is the tab text.
    rt::Value page = make("GLABEL", placed(2, {"contenido"}, {kit::objectPointer(book), {}, {}, {}, {}, {}, {}, "Pestana"}));
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(book), widget(page)), "Pestana");
    rt::Value events = make("GEVENTBOX", placed(1, {}, {box}));
    // A parent that is neither box, fixed, paned, table nor notebook gets a plain container add.
    rt::Value inner = make("GLABEL", placed(2, {"dentro"}, {events}));
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(widget(events))), widget(inner));
    rt::send(win, "End");
}

TEST_F(KitByName, DestroyedWidgetsLetGoOfTheirReferences) {
    std::weak_ptr<rt::Object> winRef, buttonRef;
    {
        rt::Value win = make("GWINDOW", {"Ciclo"});
        rt::Value box = make("GBOXVH", placed(3, {true}, {win}));
        // The window's end check holds the window; the button's action holds the window; the
        // button holds its parent.
        rt::send(win, "_bEnd", {rt::newBlock([win](rt::Args&) -> rt::Value { return win.isObject(); })});
        rt::Value button = make("GBUTTON", placed(5, {"x", rt::newBlock([win](rt::Args&) -> rt::Value {
                                                    rt::send(win, "End");
                                                    return {};
                                                })},
                                       {box}));
        rt::send(win, "_Cargo", {rt::newArray({win, button})});
        winRef = win.object();
        buttonRef = button.object();
        gtk_widget_show_all(widget(win));
        // The click runs End from the action, which lets the end check agree and destroys the
        // window.
        gtk_button_clicked(GTK_BUTTON(widget(button)));
        EXPECT_TRUE(rt::send(win, "pWidget").isNil());
    }
    // Both values are out of scope, yet only releasePending lets go of the destroyed widgets'
    // references; after it the weak references expire.
    kit::obj::releasePending();
    EXPECT_TRUE(winRef.expired());
    EXPECT_TRUE(buttonRef.expired());

    // A widget object the module does not keep lives as long as its widget.
    rt::Value win = make("GWINDOW", {"Vive"});
    std::weak_ptr<rt::Object> label;
    {
        // The label value goes out of scope, but its object stays alive while its widget lives.
        rt::Value l = make("GLABEL", placed(2, {"x"}, {win}));
        label = l.object();
    }
    kit::obj::releasePending();
    EXPECT_FALSE(label.expired());
    rt::send(win, "End");
    // Ending the window destroys the label's widget, and the next release frees the object.
    kit::obj::releasePending();
    EXPECT_TRUE(label.expired());
}

TEST_F(KitByName, CalendarAndArrow) {
    rt::Value win = make("GWINDOW", {"Cal"});
    rt::Value box = make("GBOXVH", placed(3, {true}, {win}));
    int picked = 0;
    // Made with an initial date and an action block; SetDate below runs the action, so picked
    // reaches at least 1.
    rt::Value cal = make("GCALENDAR", placed(2, {rt::Value(rt::makeDate(2024, 2, 29)),
                                              rt::newBlock([&](rt::Args&) -> rt::Value { ++picked; return {}; })},
                                          {box}));
    EXPECT_EQ(rt::send(cal, "GetDate").date(), rt::makeDate(2024, 2, 29));
    rt::send(cal, "SetDate", {rt::Value(rt::makeDate(2025, 12, 31))});
    EXPECT_EQ(rt::send(cal, "GetDate").date(), rt::makeDate(2025, 12, 31));
    EXPECT_GE(picked, 1);
    // Arrow type 1 gives GTK_ARROW_DOWN.
    rt::Value arrow = make("GARROW", placed(2, {1, 2}, {box}));
    GtkArrowType type;
    g_object_get(widget(arrow), "arrow-type", &type, nullptr);
    EXPECT_EQ(type, GTK_ARROW_DOWN);
    rt::send(win, "End");
}

TEST_F(KitByName, InterfaceFilesGiveWidgetsByName) {
    std::string path = testing::TempDir() + "kit_test.glade";
    std::ofstream(path) << R"(<?xml version="1.0"?>
<glade-interface>
  <widget class="GtkWindow" id="ventana">
    <property name="title">Desde glade</property>
    <child>
      <widget class="GtkVBox" id="caja">
        <child><widget class="GtkLabel" id="etiqueta"><property name="label">uno</property></widget></child>
        <child><widget class="GtkButton" id="boton"><property name="label">Pulse</property></widget></child>
      </widget>
    </child>
  </widget>
</glade-interface>
)";
    // The interface loader's pWidget is its root widget, here "ventana".
    rt::Value glade = make("GGLADE", {path});
    ASSERT_TRUE(rt::send(glade, "pWidget").isPointer());
    EXPECT_TRUE(rt::send(glade, "GetWidget", {"etiqueta"}).isPointer());
    // An unknown widget name gives nil rather than an error.
    EXPECT_TRUE(rt::send(glade, "GetWidget", {"nada"}).isNil());
    // GWINDOW's fifth and sixth arguments name a widget and the loader. The window takes that
    // widget, with the title set in the file, instead of building one.
    rt::Args winArgs{{}, {}, {}, {}, "ventana", glade};
    rt::Value win = make("GWINDOW", winArgs);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(widget(win))), "Desde glade");
    rt::Args labelArgs = placed(2, {"dos"}, {});
    // Pads the own and placement arguments, plus two more, with nils, so the widget name and the
    // loader follow at the same positions as for GWINDOW.
    labelArgs.resize(2 + kit::obj::kPlacementArgs + 2);
    labelArgs.push_back("etiqueta");
    labelArgs.push_back(glade);
    rt::Value label = make("GLABEL", labelArgs);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget(label))), "dos");
    rt::send(win, "End");

    // A file that cannot be read, or that has no widget of the root's name, is an open error.
    int errors = 0;
    // The error block gets the error object and checks it is an open error; returning false lets
    // make go on.
    rt::Value prev = rt::setErrorBlock(rt::newBlock([&](rt::Args& a) -> rt::Value {
        ++errors;
        EXPECT_EQ(rt::send(a.at(0), "GenCode").num(), rt::EG_OPEN);
        return false;
    }));
    make("GGLADE", {"/nonexistent/file.glade"});
    // The second argument names the root widget, and no widget is called "nada".
    make("GGLADE", {path, "nada"});
    rt::setErrorBlock(prev);
    EXPECT_EQ(errors, 2);
    std::remove(path.c_str());
}

}  // namespace

namespace {

TEST_F(KitByName, DialogRunGivesTheResponseAndStaysOpen) {
    rt::Value dlg = make("GDIALOG", {"Pregunta", 200, 100});
    ASSERT_TRUE(rt::send(dlg, "oVBox").isObject());
    make("GLABEL", placed(2, {"Seguro?"}, {rt::send(dlg, "oVBox")}));
    // AddButton returns the button, which answers with response 1 when clicked.
    rt::Value yes = rt::send(dlg, "AddButton", {"Si", 1});
    rt::send(dlg, "AddButton", {"No", 2});
    later(50, [&] { gtk_button_clicked(GTK_BUTTON(yes.pointer())); });
    support::Deadline deadline(3000);
    EXPECT_EQ(rt::send(dlg, "Run").num(), 1);
    // Run gives the response without ending the dialog.
    EXPECT_TRUE(rt::send(dlg, "pWidget").isPointer()) << "the dialog stays until End";
    // Closed from outside while it waits: the answer is -4.
    later(50, [&] { rt::send(dlg, "End"); });
    // An End arriving while Run waits makes Run return -4, and the dialog is gone.
    EXPECT_EQ(rt::send(dlg, "Run").num(), -4);
    EXPECT_TRUE(rt::send(dlg, "pWidget").isNil());
}

// A dialog that a timer hides while Run waits can no longer be answered: Run ends with
// GTK_RESPONSE_NONE (-1), as gtk_dialog_run does, and the dialog stays.
TEST_F(KitByName, DialogRunEndsWhenTheDialogIsHidden) {
    rt::Value dlg = make("GDIALOG", {"Pregunta", 200, 100});
    rt::send(dlg, "AddButton", {"Si", 1});
    // Hiding the dialog from a timer ends Run with -1, while the dialog object keeps its widget.
    later(50, [&] { gtk_widget_hide(GTK_WIDGET(rt::send(dlg, "pWidget").pointer())); });
    support::Deadline deadline(3000);
    EXPECT_EQ(rt::send(dlg, "Run").num(), -1);
    EXPECT_TRUE(rt::send(dlg, "pWidget").isPointer());
    rt::send(dlg, "End");
}

}  // namespace
