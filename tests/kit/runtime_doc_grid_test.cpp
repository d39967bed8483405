// The table example of docs/runtime.md ("Opening a table for GDBFGRID"), run by name as a module
// runs it: the table is created, opened, filled and indexed without any run-time error, and the
// grid shows its records in the index's order and hands the activated row's record number to
// the action block.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "rt/module_api.h"
#include "rt/table.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"

namespace {

using rt::Value;
using support::make;
using support::placed;

// The example uses a relative file name: it runs in a folder of its own.
class DocGrid : public support::KitByNameTest {
protected:
    void SetUp() override {
        support::KitByNameTest::SetUp();
        char tmpl[] = "/tmp/docgrid.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        win = make("GWINDOW", {"Ventas"});
        box = make("GBOXVH", placed(3, {true}, {win}));
    }
    void TearDown() override {
        rt::send(win, "End");
        rt::dbCloseAll();
        std::filesystem::current_path(saved_);
        std::filesystem::remove_all(dir_);
        support::KitByNameTest::TearDown();
    }
    std::filesystem::path dir_, saved_;
    Value win, box;
};

TEST_F(DocGrid, TheDocumentedExampleFillsAndShowsTheTable) {
    long activated = 0;
    // From here to the grid: the C++ example of the page, as it stands there (the action block
    // also records the record number it was given).
    auto row = [](const char* name, const char* type, int width, int decimals) {
        return Value(rt::newArray({Value(name), Value(type), Value(width), Value(decimals)}));
    };
    rt::call("DBCREATE", {Value("ventas"), rt::newArray({row("NOMBRE", "C", 20, 0),
                                                          row("MONTO", "N", 10, 2),
                                                          row("FECHA", "D", 8, 0),
                                                          row("PAGADO", "L", 1, 0)})});
    rt::call("DBUSEAREA", {Value(true), Value(), Value("ventas"), Value("VENTAS"), Value(false),
                           Value(false)});
    ASSERT_FALSE(rt::call("NETERR").logical());
    auto put = [](const char* field, Value v) {
        rt::call("FIELDPUT", {rt::call("FIELDPOS", {Value(field)}), v});
    };
    rt::call("DBAPPEND");
    put("NOMBRE", Value("Luis"));
    put("MONTO", Value::number(150.5, 2));
    rt::call("DBAPPEND");
    put("NOMBRE", Value("Ana"));
    put("MONTO", Value(20));
    rt::call("DBCREATEINDEX", {Value("ventas"), Value("NOMBRE"),
                               rt::newBlock([](rt::Args&) { return rt::call("FIELDGET", {Value(1)}); }),
                               Value(false)});
    Value grid = rt::newWithTail(
        "GDBFGRID",
        {Value("VENTAS"), rt::newArray({Value("NOMBRE"), Value("MONTO")}),
         rt::newBlock([&activated](rt::Args& a) {  // a[0] the grid, a[1] the record number
             rt::call("DBGOTO", {a[1]});
             activated = long(a[1].num());
             return Value();
         })},
        {box, Value(true), Value(true)});

    EXPECT_TRUE(std::filesystem::exists(dir_ / "ventas.dbf"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ventas.ntx"));
    EXPECT_EQ(rt::call("ALIAS").text(), "VENTAS");
    EXPECT_EQ(rt::call("RECCOUNT").num(), 2);
    ASSERT_EQ(rt::send(grid, "Count").num(), 2);

    GtkTreeView* view = GTK_TREE_VIEW(rt::send(grid, "pWidget").pointer());
    GList* columns = gtk_tree_view_get_columns(view);
    EXPECT_EQ(g_list_length(columns), 2u) << "only the fields named are shown";
    g_list_free(columns);
    EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(view, 0)), "NOMBRE");
    EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(view, 1)), "MONTO");
    GtkTreeModel* m = gtk_tree_view_get_model(view);
    const char* expected[][2] = {{"Ana", "20.00"}, {"Luis", "150.50"}};  // the index's order
    for (int i = 0; i < 2; ++i) {
        GtkTreeIter it;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(m, &it, nullptr, i));
        gchar *name = nullptr, *amount = nullptr;
        gtk_tree_model_get(m, &it, 0, &name, 1, &amount, -1);
        EXPECT_STREQ(name, expected[i][0]);
        EXPECT_STREQ(amount, expected[i][1]);
        g_free(name);
        g_free(amount);
    }

    // Activating the first row ("Ana", the second record appended) runs the action with its
    // record number, and the action moves the table there.
    GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_row_activated(view, path, gtk_tree_view_get_column(view, 0));
    gtk_tree_path_free(path);
    EXPECT_EQ(activated, 2);
    EXPECT_EQ(rt::call("RECNO").num(), 2);
    EXPECT_EQ(rt::call("FIELDGET", {Value(1)}).text(), "Ana                 ");

    rt::call("DBSELECTAREA", {Value("VENTAS")});
    rt::call("DBCLOSEAREA");
    EXPECT_EQ(rt::call("SELECT", {Value("VENTAS")}).num(), 0);
}

}  // namespace
