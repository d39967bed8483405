// Children GTK cannot take: a top-level window, an ancestor of the container, a widget that
// has a parent already, a menu item outside a menu, a menu under its own item. Each placement
// by name (AddChild, the constructor's placement, GFIXED:Put, the viewport function, a
// submenu, a tool button's menu) refuses them as the argument error and leaves everything as
// it was; the window is then shown and drawn. Each case runs as a program of its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/fn_fixture.h"
#include "support/kit_objects.h"
#include "support/own_run.h"

namespace {

using rt::Value;
using support::make;
using support::placed;

// Reads the GTK widget the object keeps under "pWidget", so each case can check what GTK itself
// reports about parents, children and attach widgets after a refusal.
GtkWidget* gtkOf(const Value& o) { return static_cast<GtkWidget*>(rt::send(o, "pWidget").pointer()); }

// The window every case works in, with a box in it.
struct Scene {
    // A top-level window that each case may place into, and that the child run shows, draws and
    // ends after the case.
    Value win = make("GWINDOW", {"Hijos"});
    // The box goes into the window through the constructor's placement, so every case starts with
    // a container that is already in the tree.
    Value box = make("GBOXVH", placed(3, {true}, {win}));
};

struct Case {
    const char* name;
    // The child run expects exactly one argument error, so a body that is refused twice, or not at
    // all, fails there.
    std::function<void(Scene&)> body;  // makes exactly one refused placement
};

// The position in this list is the number passed in KIT_CHILD_CASE, so the parent test and the
// child run must build the same list in the same order.
std::vector<Case> cases() {
    return {
        {"GFIXED:Put of a window", [](Scene& s) {
             Value fixed = make("GFIXED", placed(0, {}, {s.box}));
             Value other = make("GWINDOW", {"otra"});
             // A window is top-level, so Put must refuse it; afterwards it still has no GTK
             // parent.
             send(fixed, "Put", {other, 5, 5});
             EXPECT_EQ(gtk_widget_get_parent(gtkOf(other)), nullptr);
             // The other window was never placed in the scene, so ending the scene does not end
             // it; it is ended here.
             send(other, "End");
         }},
        {"GFIXED:Put of a dialog", [](Scene& s) {
             Value fixed = make("GFIXED", placed(0, {}, {s.box}));
             Value dialog = make("GDIALOG", {"dialogo"});
             send(fixed, "Put", {dialog, 5, 5});
             send(dialog, "End");
         }},
        {"a window into a scrolled window's viewport", [](Scene& s) {
             Value sw = make("GSCROLLEDWINDOW", placed(2, {}, {s.box, true, true}));
             Value other = make("GWINDOW", {"otra"});
             // The function is called by name with raw widget pointers, so the refusal comes from
             // the function itself; the scrolled window then still has no child, which means no
             // viewport was added either.
             rt::call("GTK_SCROLLED_WINDOW_ADD_WITH_VIEWPORT", {send(sw, "pWidget"), send(other, "pWidget")});
             EXPECT_EQ(gtk_bin_get_child(GTK_BIN(gtkOf(sw))), nullptr);
             send(other, "End");
         }},
        {"GWINDOW:AddChild into a box", [](Scene& s) {
             Value other = make("GWINDOW", {"otra"});
             // The receiver is the child and the argument is the parent, so this tries to put a
             // top-level window into the box.
             send(other, "AddChild", {s.box});
             EXPECT_EQ(gtk_widget_get_parent(gtkOf(other)), nullptr);
             send(other, "End");
         }},
        {"a box into its own child", [](Scene& s) {
             Value outer = make("GBOXVH", placed(3, {true}, {}));
             Value inner = make("GBOXVH", placed(3, {true}, {outer}));
             // inner already sits in outer, so placing outer in inner would make a cycle; outer
             // stays without a parent.
             send(outer, "AddChild", {inner});
             EXPECT_TRUE(send(outer, "oParent").isNil());
             // A later, valid placement must not add a second argument error, which shows the
             // refusal left outer usable.
             send(outer, "AddChild", {s.box});  // the box can still go where it may
         }},
        {"a menu as the submenu of its own item, then Popup", [](Scene& s) {
             Value bar = make("GMENUBAR", placed(0, {}, {s.box}));
             Value top = make("GMENUITEM", placed(3, {"Archivo"}, {bar}));
             Value menu = make("GMENU", {top});
             Value item = make("GMENUITEM", placed(3, {"Abrir"}, {menu}));
             // menu holds item, so making menu the submenu of item would loop; item keeps no
             // submenu, and Popup then checks that the menu still works.
             send(item, "SetSubmenu", {menu});
             EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(gtkOf(item))), nullptr);
             send(menu, "Popup");
         }},
        {"a menu as the submenu of an item in its own submenu", [](Scene& s) {
             Value bar = make("GMENUBAR", placed(0, {}, {s.box}));
             Value top = make("GMENUITEM", placed(3, {"Archivo"}, {bar}));
             Value menu = make("GMENU", {top});
             Value item = make("GMENUITEM", placed(3, {"Mas"}, {menu}));
             Value sub = make("GMENU", {item});
             Value deep = make("GMENUITEM", placed(3, {"Abrir"}, {sub}));
             // The same loop, two levels deep: menu holds item, item's submenu holds deep.
             send(deep, "SetSubmenu", {menu});
             send(menu, "Popup");
         }},
        {"a placed label into a GNOTEBOOK", [](Scene& s) {
             Value nb = make("GNOTEBOOK", placed(1, {}, {s.box, true, true}));
             Value label = make("GLABEL", placed(2, {"ya puesta"}, {s.box}));
             // The label already has the box as its parent, so the notebook gets no page.
             send(label, "AddChild", {nb});
             EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(gtkOf(nb))), 0);
         }},
        {"a placed label into a GPANED", [](Scene& s) {
             Value paned = make("GPANED", placed(2, {}, {s.box, true, true}));
             Value label = make("GLABEL", placed(2, {"ya puesta"}, {s.box}));
             send(label, "AddChild", {paned});
         }},
        {"a placed label as a notebook's tab", [](Scene& s) {
             Value nb = make("GNOTEBOOK", placed(1, {}, {s.box, true, true}));
             Value tab = make("GLABEL", placed(2, {"ya puesta"}, {s.box}));
             // The last placement entry gives the page a tab label that already sits in the box;
             // the page itself is then refused, and the notebook stays at zero pages.
             make("GLABEL", placed(2, {"pagina"}, {nb, {}, {}, {}, {}, {}, {}, tab}));
             EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(gtkOf(nb))), 0);
         }},
        {"GMENUITEMIMAGE placed in a box", [](Scene& s) {
             Value item = make("GMENUITEMIMAGE", placed(4, {"Abrir", {}, {}, "gtk-open"}, {s.box}));
             EXPECT_EQ(gtk_widget_get_parent(gtkOf(item)), nullptr);
         }},
        {"a button placed in a menu bar", [](Scene& s) {
             Value bar = make("GMENUBAR", placed(0, {}, {s.box}));
             // A menu bar takes only menu items, so the button is refused.
             make("GBUTTON", placed(5, {"boton"}, {bar}));
         }},
        {"a submenu given to a tool button", [](Scene& s) {
             Value bar = make("GMENUBAR", placed(0, {}, {s.box}));
             Value top = make("GMENUITEM", placed(3, {"Archivo"}, {bar}));
             Value menu = make("GMENU", {top});
             Value tools = make("GTOOLBAR", placed(1, {}, {s.box}));
             // menu is already attached to top, so the tool button must not take it; its attach
             // widget is still top.
             make("GTOOLMENU", placed(4, {"Menu", {}, {}, menu}, {tools}));
             EXPECT_EQ(gtk_menu_get_attach_widget(GTK_MENU(gtkOf(menu))), gtkOf(top));
         }},
    };
}

using KitChildren = kitfn::KitFunctions;

// One case, chosen by KIT_CHILD_CASE; run only as a program of its own.
TEST_F(KitChildren, DISABLED_OneCase) {
    const char* which = std::getenv("KIT_CHILD_CASE");
    ASSERT_NE(which, nullptr);
    // at() throws on an index past the end, and stoul throws on text that is not a number, so a
    // bad variable fails the run.
    Case c = cases().at(std::stoul(which));
    Scene scene;
    c.body(scene);
    EXPECT_EQ(argErrors(), 1u) << c.name;
    send(scene.win, "ShowAll");
    // The predicate is never true, so this pumps the GUI for the whole given time, long enough for
    // the window to be drawn with the refused placements.
    support::pumpUntil([] { return false; }, 300);
    send(scene.win, "End");
    // Pumping again lets the events of ending the window run before the process exits.
    support::pumpUntil([] { return false; }, 100);
}

TEST(KitChildrenRefused, EachPlacementIsAnArgumentErrorAndTheProgramGoesOn) {
    std::vector<Case> all = cases();
    for (size_t i = 0; i < all.size(); ++i) {
        std::string output;
        // Each case runs as a separate process with its own index and a limit of 30; any ending
        // other than "exit 0", such as a crash, an abort inside GTK or a hang, fails that case and
        // prints its output.
        std::string ended = test::runOwnTest("KitChildren.DISABLED_OneCase",
                                             {"KIT_CHILD_CASE=" + std::to_string(i)}, &output, 30);
        EXPECT_EQ(ended, "exit 0") << all[i].name << "\n" << output;
    }
}

}  // namespace
