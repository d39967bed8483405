// The kit's other classes by name: a table shown in a grid, a tree store under a tree view,
// menus and tool bars running their actions, a timer on the GUI loop, values in a range, a
// combo box with an entry, and radio buttons in a group.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <string>

#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"
#include "support/recording_errors.h"

namespace {

using support::make;
using support::placed;

// Tests kit classes made by name against the GTK widgets beneath them: each test builds objects
// with make() and placed(), drives them with rt::send or by emitting GTK signals itself, then
// reads the result back through the kit's methods and straight from GTK. The fixture opens a
// window holding a box before each test and ends that window after it, so widgets placed in the
// box go with it. widget() reaches the GtkWidget behind an object through its pWidget member, so
// checks can skip the kit. Timer tests pump the main loop with pumpUntil and count the runs of a
// block.
GtkWidget* widget(const rt::Value& o) { return static_cast<GtkWidget*>(rt::send(o, "pWidget").pointer()); }

class KitClasses : public support::KitByNameTest {
protected:
    // The base SetUp runs first, so what it prepares is in place before the window is made by
    // name.
    void SetUp() override {
        support::KitByNameTest::SetUp();
        win = make("GWINDOW", {"Clases"});
        box = make("GBOXVH", placed(3, {true}, {win}));
    }
    // The window is ended before the base TearDown, while the state that fixture set up still
    // holds.
    void TearDown() override {
        rt::send(win, "End");
        support::KitByNameTest::TearDown();
    }
    rt::Value win, box;
};

TEST_F(KitClasses, GridShowsAnOpenTableAndLeavesItWhereItWas) {
    std::string file = testing::TempDir() + "kitgrid.dbf";
    // Fields are given as name, type, width and decimals, so MONTO holds numbers with two
    // decimals.
    ASSERT_TRUE(rt::dbCreate(file, {{"NOMBRE", 'C', 10, 0}, {"MONTO", 'N', 8, 2}}));
    ASSERT_TRUE(rt::dbUseArea(true, file, "GRID", false, false));
    const char* names[] = {"Ana", "Luis", "Eva"};
    for (int i = 0; i < 3; ++i) {
        rt::dbAppend();
        rt::fieldPut("NOMBRE", names[i]);
        // Amounts are 10.5, 21 and 31.5, each given two decimals; the third shows as "31.50"
        // below.
        rt::fieldPut("MONTO", rt::Value::number(10.5 * (i + 1), 2));
    }
    // Record 2 is made current so the check after the grid is built can see whether building it
    // moved the table.
    rt::dbGoTo(2);
    long activated = 0;
    // Activating tree row 0 below leaves activated at 1, so the block's second argument here is
    // the record number, counted from 1.
    rt::Value grid = make("GDBFGRID", placed(3, {"grid", {}, rt::newBlock([&](rt::Args& a) -> rt::Value {
                                                    activated = long(a.at(1).num());
                                                    return {};
                                                })},
                                            {box, true, true}));
    EXPECT_EQ(rt::dbRecNo(), 2) << "showing the table does not move it";
    EXPECT_EQ(rt::send(grid, "Count").num(), 3);
    GtkTreeView* view = GTK_TREE_VIEW(widget(grid));
    EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(view, 0)), "NOMBRE");
    GtkTreeModel* m = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    // Row index 2 is the third record, Eva; the amount column comes back as text formatted with
    // its two decimals.
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(m, &it, nullptr, 2));
    gchar *name = nullptr, *amount = nullptr;
    gtk_tree_model_get(m, &it, 0, &name, 1, &amount, -1);
    EXPECT_STREQ(name, "Eva");
    EXPECT_STREQ(amount, "31.50");
    g_free(name);
    g_free(amount);
    // Rows count from 0 and records from 1: selecting row 2 gives RecNo 3, and GoSelected moves
    // the table there.
    rt::send(grid, "Select", {2});
    EXPECT_EQ(rt::send(grid, "RecNo").num(), 3);
    EXPECT_TRUE(rt::send(grid, "GoSelected").logical());
    EXPECT_EQ(rt::dbRecNo(), 3);
    GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_row_activated(view, path, gtk_tree_view_get_column(view, 0));
    gtk_tree_path_free(path);
    EXPECT_EQ(activated, 1);
    // Record 1 is changed behind the grid's back; Refresh re-reads the table and the count stays
    // 3.
    rt::dbGoTo(1);
    rt::fieldPut("NOMBRE", "Ana Maria");
    rt::send(grid, "Refresh");
    EXPECT_EQ(rt::send(grid, "Count").num(), 3);
    rt::dbCloseArea();
}

TEST_F(KitClasses, TreeStoreUnderATreeViewWithEditableCells) {
    // Column types are text, logical and integer, in the letter code the store reads.
    rt::Value store = make("GTREESTORE", {rt::newArray({"C", "L", "I"})});
    // Append gives the new row's path as text: the first top-level row is "0", and with parent "0"
    // its first child is "0:0".
    std::string top(rt::send(store, "Append", {rt::newArray({"Deportes", false, 1})}).text());
    EXPECT_EQ(top, "0");
    EXPECT_EQ(rt::send(store, "Append", {rt::newArray({"Futbol", true, 2}), "0"}).text(), "0:0");
    EXPECT_EQ(rt::send(store, "Count", {"0"}).num(), 1);
    rt::Value view = make("GTREEVIEW", placed(2, {store}, {box}));
    rt::Value col = make("GTREEVIEWCOLUMN", {"Nombre", 0, "text", view, true});
    make("GTREEVIEWCOLUMN", {"Activo", 1, "toggle", view, true});
    rt::send(view, "ExpandAll");
    rt::send(view, "Select", {"0:0"});
    EXPECT_EQ(rt::send(view, "GetSelectedPath").text(), "0:0");
    // Column 2 of the selected row "0:0" is the integer stored with Futbol, 2.
    EXPECT_EQ(rt::send(view, "GetValue", {2}).num(), 2);
    EXPECT_EQ(rt::send(col, "GetTitle").text(), "Nombre");
    // Editing and toggling write back into the model.
    GtkTreeViewColumn* c0 = gtk_tree_view_get_column(GTK_TREE_VIEW(widget(view)), 0);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(c0));
    g_signal_emit_by_name(cells->data, "edited", "0:0", "Beisbol");
    g_list_free(cells);
    GtkTreeViewColumn* c1 = gtk_tree_view_get_column(GTK_TREE_VIEW(widget(view)), 1);
    cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(c1));
    // Toggling row "0" flips its logical column from false to true, checked below.
    g_signal_emit_by_name(cells->data, "toggled", "0");
    g_list_free(cells);
    EXPECT_EQ(rt::send(store, "Get", {"0:0", 0}).text(), "Beisbol");
    EXPECT_TRUE(rt::send(store, "Get", {"0", 1}).logical());
    EXPECT_TRUE(rt::send(store, "Remove", {"0:0"}).logical());
    EXPECT_EQ(rt::send(store, "Count", {"0"}).num(), 0);
}

TEST_F(KitClasses, MenusToolBarsTimersAndRanges) {
    // actions counts every run of the count block, shared by the menu items, the tool button and
    // the scale.
    int actions = 0;
    auto count = rt::newBlock([&](rt::Args&) -> rt::Value { ++actions; return {}; });
    rt::Value bar = make("GMENUBAR", placed(0, {}, {box}));
    rt::Value file = make("GMENUITEM", placed(3, {"_Archivo", {}, true}, {bar}));
    // Making the menu with the file item as its argument sets it as that item's submenu, as
    // checked below.
    rt::Value menu = make("GMENU", {file});
    rt::Value open = make("GMENUITEM", placed(3, {"Abrir", count}, {menu}));
    make("GMENUSEPARATOR", placed(0, {}, {menu}));
    rt::Value check = make("GMENUITEMCHECK", placed(4, {"Ver", count, false, true}, {menu}));
    make("GMENUITEMIMAGE", placed(4, {"Salir", count, false, "gtk-quit"}, {menu}));
    EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget(file))), widget(menu));
    rt::send(open, "Activate");
    EXPECT_TRUE(rt::send(check, "GetActive").logical());
    rt::Value keys = make("GACCELGROUP", {win});
    // Add gives false for an accelerator text that does not parse.
    EXPECT_TRUE(rt::send(keys, "Add", {open, "<Control>o"}).logical());
    EXPECT_FALSE(rt::send(keys, "Add", {open, "nonsense+"}).logical());

    rt::Value tools = make("GTOOLBAR", placed(1, {2}, {box}));
    rt::Value tb = make("GTOOLBUTTON", placed(3, {"Nuevo", count, "gtk-new"}, {tools}));
    rt::Value r1 = make("GTOOLRADIO", placed(5, {"A", {}, {}, true}, {tools}));
    rt::Value r2 = make("GTOOLRADIO", placed(5, {"B", {}, {}, false, r1}, {tools}));
    make("GTOOLSEPARATOR", placed(0, {}, {tools}));
    make("GTOOLTIP", {tb, "Crea uno"});
    // Four tool items: the button, the two radios and the separator; the tooltip adds none.
    EXPECT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(widget(tools))), 4);
    rt::send(tb, "Click");
    rt::send(r2, "SetActive", {true});
    EXPECT_FALSE(rt::send(r1, "GetActive").logical()) << "radio items share a group";
    // Only Activate on open and Click on the tool button run count here: the radios have no block,
    // so the total is 2.
    EXPECT_EQ(actions, 2);

    rt::Value adj = make("GADJUSTMENT", {5, 0, 10, 1});
    // Scale and spin button share one adjustment, so setting its value to 8 shows in both.
    rt::Value scale = make("GSCALEVH", placed(8, {false, {}, {}, {}, {}, adj, count}, {box}));
    rt::Value spin = make("GSPINBUTTON", placed(7, {{}, {}, {}, {}, {}, adj}, {box}));
    rt::send(adj, "SetValue", {8});
    EXPECT_EQ(rt::send(scale, "GetValue").num(), 8);
    EXPECT_EQ(rt::send(spin, "GetValueAsInt").num(), 8);
    // count ran twice before; at least 3 means the scale's action ran on the change, and more runs
    // are allowed.
    EXPECT_GE(actions, 3) << "the scale's action ran on the change";

    // The entry starts with "tres", a text not among the choices; SetActive(1) then puts "dos" in
    // it.
    rt::Value combo = make("GCOMBOBOXENTRY", placed(3, {rt::newArray({"uno", "dos"}), "tres"}, {box}));
    EXPECT_EQ(rt::send(combo, "GetText").text(), "tres");
    rt::send(combo, "SetActive", {1});
    EXPECT_EQ(rt::send(combo, "GetText").text(), "dos");
    EXPECT_TRUE(rt::send(combo, "oEntry").isObject());

    rt::Value a = make("GRADIOBUTTON", placed(7, {"a", {}, {}, {}, {}, true}, {box}));
    rt::Value b = make("GRADIOBUTTON", placed(7, {"b", {}, {}, {}, {}, false, a}, {box}));
    rt::send(b, "SetActive", {true});
    EXPECT_FALSE(rt::send(a, "GetActive").logical());

    int ticks = 0;
    // The block ends its own timer on the third run; args.at(0) is that timer.
    rt::Value timer = make("GTIMER", {10, rt::newBlock([&](rt::Args& args) -> rt::Value {
                                          if (++ticks == 3) rt::send(args.at(0), "End");
                                          return {};
                                      })});
    EXPECT_TRUE(support::pumpUntil([&] { return ticks >= 3; }, 3000));
    EXPECT_FALSE(rt::send(timer, "IsEnabled").logical());
    // Pumping 50 ms longer gives a timer that was not stopped the chance to run a fourth time.
    support::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(ticks, 3) << "an ended timer does not run again";
}

// GTIMER's interval counts whole milliseconds, at least one: 0.5 runs once a millisecond at most
// (it once wrapped to 0, a timer that ran without pause). One that GLib cannot hold (2^32, 1e308,
// not a number) is an argument error that starts no timer.
TEST_F(KitClasses, TimerIntervalsCountWholeMillisecondsAndOnesThatDoNotFitAreRefused) {
    int ticks = 0;
    rt::Value count = rt::newBlock([&](rt::Args&) -> rt::Value {
        ++ticks;
        return {};
    });
    // Over 200 ms a timer running at most once a millisecond runs about 200 times; the bound of
    // 400 leaves room for slack.
    rt::Value half = make("GTIMER", {0.5, count});
    support::pumpUntil([] { return false; }, 200);
    rt::send(half, "End");
    EXPECT_GT(ticks, 0);
    EXPECT_LE(ticks, 400);
    // 4294967296 is 2^32, one past a 32-bit unsigned count; 1e308 and NaN fit no integer at all.
    for (double ms : {4294967296.0, 1e308, std::nan("")}) {
        SCOPED_TRACE(ms);
        ticks = 0;
        // A new recorder each round, so only the errors from this one make() are counted.
        testsupport::RecordingErrors errors;
        rt::Value t = make("GTIMER", {ms, count});
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_EQ(errors.errors[0].genCode, rt::EG_ARG);
        EXPECT_EQ(errors.errors[0].subCode, 3012);
        support::pumpUntil([] { return false; }, 50);
        EXPECT_EQ(ticks, 0);
        // A refused timer may come back as no object, so End is sent only to an object.
        if (t.isObject()) rt::send(t, "End");
    }
}

}  // namespace

// A lenient number argument past what GTK's type holds is cut to it, and a numbered choice out
// of GTK's range or a count past what the widget can hold counts as not given: nothing is
// converted out of range (which the sanitizer build reports) and no widget is sized by it.
TEST_F(KitClasses, NumbersPastWhatGtkHoldsAreCutOrCountAsNotGiven) {
    // huge is past any integer GTK takes, wide one past a 32-bit unsigned value.
    const double huge = 1e308, wide = 4294967296.0;
    // 8 is past GtkArrowType's values and huge past GtkShadowType's, so both count as not given
    // and the arrow keeps GTK_ARROW_RIGHT and GTK_SHADOW_OUT.
    rt::Value arrow = make("GARROW", placed(2, {8, huge}, {box}));
    GtkArrowType type = GTK_ARROW_UP;
    GtkShadowType shadow = GTK_SHADOW_NONE;
    g_object_get(widget(arrow), "arrow-type", &type, "shadow-type", &shadow, nullptr);
    EXPECT_EQ(type, GTK_ARROW_RIGHT);
    EXPECT_EQ(shadow, GTK_SHADOW_OUT);
    // 2 is GTK_SHADOW_OUT in GTK's order, so the unchanged arrow type alone shows that -huge was
    // taken as not given.
    rt::send(arrow, "Set", {-huge, 2});
    g_object_get(widget(arrow), "arrow-type", &type, "shadow-type", &shadow, nullptr);
    EXPECT_EQ(type, GTK_ARROW_RIGHT);
    EXPECT_EQ(shadow, GTK_SHADOW_OUT);

    // Both counts are past what a table can hold, so neither is given and the table stays one row
    // by one column.
    rt::Value table = make("GTABLE", placed(3, {huge, wide}, {box}));
    guint rows = 0, cols = 0;
    g_object_get(widget(table), "n-rows", &rows, "n-columns", &cols, nullptr);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(cols, 1u);
    rt::send(table, "SetRowSpacings", {huge});  // cut to what a guint holds; GTK keeps its own bound
    EXPECT_LE(gtk_table_get_default_row_spacing(GTK_TABLE(widget(table))), 65535u);

    rt::Value vbox = make("GBOXVH", placed(3, {true, false, 4}, {box}));
    rt::send(vbox, "SetSpacing", {std::nan("")});  // not a number: not given, so 0
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(widget(vbox))), 0);

    rt::Value font = make("GFONT", {"Sans 10"});
    // A size past what a font holds is not applied; the font keeps size 10.
    rt::send(font, "SetSize", {huge});
    EXPECT_EQ(rt::send(font, "GetSize").num(), 10);
}
