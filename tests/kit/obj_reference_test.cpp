// What the module writer's reference (docs/kit.md) says of the kit's classes, held to the code:
// member assignment by "_" + name, the arguments each action block gets, model columns counted
// from 0 and what is out of range, a column appended twice, GetSize after a half size request,
// and the colour setters in GTK's order as well as colour first.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "kit/obj_model.h"
#include "rt/date.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"

namespace {

using KitReference = support::KitByNameTest;
using support::make;
using support::placed;

GtkWidget* widget(const rt::Value& o) { return static_cast<GtkWidget*>(rt::send(o, "pWidget").pointer()); }

// A block that keeps the arguments of its last run.
rt::Value recorder(std::vector<rt::Value>& got) {
    return rt::newBlock([&got](rt::Args& a) -> rt::Value {
        got.assign(a.begin(), a.end());
        return {};
    });
}

TEST_F(KitReference, MembersAreAssignedBySendingUnderscoreAndTheirName) {
    rt::Value win = make("GWINDOW", {"Miembros"});
    rt::Value cargo = rt::newArray({1, 2, 3, 4, 5, 6});
    // The member is called _aCargo: "__aCargo" assigns it.
    rt::send(win, "__aCargo", {cargo});
    EXPECT_TRUE(rt::send(win, "_aCargo").same(cargo));
    // "_aCargo" with a value is the member's read: the value is dropped without a word.
    rt::send(win, "_aCargo", {rt::newArray({9})});
    EXPECT_TRUE(rt::send(win, "_aCargo").same(cargo));
    rt::send(win, "_Cargo", {"libre"});
    EXPECT_EQ(rt::send(win, "Cargo").text(), "libre");
    rt::send(win, "End");
}

TEST_F(KitReference, ActionBlocksGetTheirObjectAndTheRowWhereOneWasActivated) {
    rt::Value win = make("GWINDOW", {"Acciones"});
    rt::Value box = make("GBOXVH", placed(3, {true, false, 0}, {win}));
    std::vector<rt::Value> combo, calendar, view, timer;

    rt::Value c = make("GCOMBOBOX", placed(3, {rt::newArray({"uno", "dos"}), {}, recorder(combo)}, {box}));
    rt::send(c, "SetActive", {1});
    ASSERT_EQ(combo.size(), 1u);
    EXPECT_TRUE(combo[0].same(c));

    rt::Value cal = make("GCALENDAR", placed(2, {{}, recorder(calendar)}, {box}));
    gtk_calendar_select_day(GTK_CALENDAR(widget(cal)), 12);
    ASSERT_EQ(calendar.size(), 1u);
    EXPECT_TRUE(calendar[0].same(cal));

    rt::Value store = make("GLISTSTORE", {rt::newArray({"C"})});
    rt::send(store, "Append", {rt::newArray({"a"})});
    rt::send(store, "Append", {rt::newArray({"b"})});
    rt::Value tv = make("GTREEVIEW", placed(2, {store, recorder(view)}, {box}));
    GtkTreePath* path = gtk_tree_path_new_from_string("1");
    gtk_tree_view_row_activated(GTK_TREE_VIEW(widget(tv)), path, nullptr);
    gtk_tree_path_free(path);
    ASSERT_EQ(view.size(), 2u);
    EXPECT_TRUE(view[0].same(tv));
    EXPECT_EQ(view[1].text(), "1");

    rt::Value t = make("GTIMER", {10, recorder(timer)});
    EXPECT_TRUE(support::pumpUntil([&] { return !timer.empty(); }, 2000));
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_TRUE(timer[0].same(t));
    rt::send(t, "End");
    rt::send(win, "End");
}

// A store's column types: an array of texts read by their first letter in either case; a
// single text, or no letters at all, gives one text column.
TEST_F(KitReference, StoreColumnTypesAreAnArrayOfOneLetterTexts) {
    struct Case {
        const char* what;
        rt::Value types;
        std::vector<GType> columns;
    };
    const Case cases[] = {
        {"letters", rt::newArray({"C", "n", "I", "l", "P", "x"}),
         {G_TYPE_STRING, G_TYPE_DOUBLE, G_TYPE_LONG, G_TYPE_BOOLEAN, GDK_TYPE_PIXBUF, G_TYPE_STRING}},
        {"words", rt::newArray({"Numero", "Logico"}), {G_TYPE_DOUBLE, G_TYPE_BOOLEAN}},
        {"one text", rt::Value("CN"), {G_TYPE_STRING}},
        {"empty array", rt::newArray(), {G_TYPE_STRING}},
    };
    for (const char* cls : {"GLISTSTORE", "GTREESTORE"})
        for (const Case& c : cases) {
            rt::Value store = make(cls, {c.types});
            GtkTreeModel* m = kit::obj::modelOf(store);
            ASSERT_NE(m, nullptr) << cls << " " << c.what;
            std::vector<GType> got;
            for (int i = 0; i < gtk_tree_model_get_n_columns(m); ++i) got.push_back(gtk_tree_model_get_column_type(m, i));
            EXPECT_EQ(got, c.columns) << cls << " " << c.what;
        }
}

TEST_F(KitReference, ModelColumnsCountFromZeroAndOutOfRangeGivesNothing) {
    rt::Value win = make("GWINDOW", {"Columnas"});
    rt::Value store = make("GLISTSTORE", {rt::newArray({"C", "N"})});
    rt::send(store, "Append", {rt::newArray({"cero", 10})});
    rt::send(store, "Append", {rt::newArray({"uno", 11})});
    EXPECT_EQ(rt::send(store, "Get", {1, 0}).text(), "uno");
    EXPECT_EQ(rt::send(store, "Get", {1, 1}).num(), 11);
    EXPECT_EQ(rt::send(store, "Get", {"1", 1}).num(), 11);
    struct Case {
        rt::Value row, column;
    };
    for (const Case& k : std::vector<Case>{{2, 0}, {-1, 0}, {0, 2}, {0, -1}})
        EXPECT_TRUE(rt::send(store, "Get", {k.row, k.column}).isNil()) << k.row.num() << "," << k.column.num();
    // A column given in another kind is column 0, as every method takes a wrong kind.
    EXPECT_EQ(rt::send(store, "Get", {0, "1"}).text(), "cero");
    // Set: false for a row that is not there; a column that is not there stores nothing.
    EXPECT_FALSE(rt::send(store, "Set", {5, 0, "x"}).logical());
    EXPECT_TRUE(rt::send(store, "Set", {0, 7, "x"}).logical());
    EXPECT_EQ(rt::send(store, "Get", {0, 0}).text(), "cero");
    EXPECT_TRUE(rt::send(store, "Set", {0, 0, "otro"}).logical());
    EXPECT_EQ(rt::send(store, "Get", {0, 0}).text(), "otro");

    rt::Value tv = make("GTREEVIEW", placed(2, {store}, {win}));
    EXPECT_TRUE(rt::send(tv, "GetValue", {0}).isNil());  // no row selected
    rt::send(tv, "Select", {1});
    EXPECT_EQ(rt::send(tv, "GetValue", {0}).text(), "uno");
    EXPECT_EQ(rt::send(tv, "GetValue", {1}).num(), 11);
    EXPECT_TRUE(rt::send(tv, "GetValue", {2}).isNil());

    // A column made with its view is appended already: a second append gives -2.
    rt::Value col = make("GTREEVIEWCOLUMN", {"Nombre", 0, "text", tv});
    EXPECT_EQ(static_cast<void*>(gtk_tree_view_get_column(GTK_TREE_VIEW(widget(tv)), 0)), widget(col));
    EXPECT_EQ(rt::send(tv, "AppendColumn", {col}).num(), -2);
    rt::Value free = make("GTREEVIEWCOLUMN", {"Valor", 1});
    EXPECT_EQ(rt::send(tv, "AppendColumn", {free}).num(), 1);
    rt::send(win, "End");
}

TEST_F(KitReference, GetSizeGivesTheNaturalWidthWhereTheRequestLeftItOpen) {
    rt::Value win = make("GWINDOW", {"Medidas"});
    rt::Value box = make("GBOXVH", placed(3, {true, false, 0}, {win}));
    rt::Value b = make("GBUTTON", placed(5, {"x"}, {box}));
    rt::send(b, "SetSize", {0, 40});
    int w = 0, h = 0;
    gtk_widget_get_size_request(widget(b), &w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, 40);
    GtkRequisition natural;
    gtk_widget_size_request(widget(b), &natural);
    rt::Value size = rt::send(b, "GetSize");
    EXPECT_EQ(size.array()->items[0].num(), natural.width);
    EXPECT_GT(size.array()->items[0].num(), 0);
    EXPECT_EQ(size.array()->items[1].num(), 40);
    rt::send(win, "End");
}

TEST_F(KitReference, ColourSettersTakeGtkOrderAndColourFirst) {
    rt::Value win = make("GWINDOW", {"Colores"});
    rt::Value box = make("GBOXVH", placed(3, {true, false, 0}, {win}));
    rt::Value b = make("GBUTTON", placed(5, {"x"}, {box}));
    auto style = [&] { return gtk_widget_get_modifier_style(widget(b)); };
    EXPECT_TRUE(rt::send(b, "SetBgColor", {int(GTK_STATE_PRELIGHT), "red"}).logical());
    EXPECT_EQ(style()->bg[GTK_STATE_PRELIGHT].red, 0xFFFF);
    EXPECT_TRUE(rt::send(b, "SetFgColor", {int(GTK_STATE_ACTIVE), "#00ff00"}).logical());
    EXPECT_EQ(style()->fg[GTK_STATE_ACTIVE].green, 0xFFFF);
    EXPECT_TRUE(rt::send(b, "SetBaseColor", {int(GTK_STATE_SELECTED), "blue"}).logical());
    EXPECT_EQ(style()->base[GTK_STATE_SELECTED].blue, 0xFFFF);
    EXPECT_TRUE(rt::send(b, "SetTextColor", {int(GTK_STATE_NORMAL), "white"}).logical());
    EXPECT_EQ(style()->text[GTK_STATE_NORMAL].red, 0xFFFF);
    // Colour first, the state after it or normal when left out.
    EXPECT_TRUE(rt::send(b, "SetBgColor", {"#0000ff", int(GTK_STATE_INSENSITIVE)}).logical());
    EXPECT_EQ(style()->bg[GTK_STATE_INSENSITIVE].blue, 0xFFFF);
    EXPECT_TRUE(rt::send(b, "SetBgColor", {"#00ff00"}).logical());
    EXPECT_EQ(style()->bg[GTK_STATE_NORMAL].green, 0xFFFF);
    EXPECT_FALSE(rt::send(b, "SetBgColor", {int(GTK_STATE_NORMAL), "no such colour"}).logical());
    EXPECT_FALSE(rt::send(b, "SetBgColor", {int(GTK_STATE_NORMAL)}).logical());
    rt::send(win, "End");
}

}  // namespace
