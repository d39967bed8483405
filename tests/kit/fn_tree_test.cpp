// The kit's tree functions by name on a real tree view over a list store: headers, search,
// selection mode, selected rows, paths, and numbers read from the model.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "kit/fn_fixture.h"

namespace {

using kitfn::kitObject;
using kitfn::ptr;
using rt::Value;

// A tree view over a four-row list store, shown in a fixture window. That window is destroyed in
// TearDown, and the view and its store go with it.
class KitTreeFunctions : public kitfn::KitFunctions {
protected:
    void SetUp() override {
        KitFunctions::SetUp();
        // Column 0 is text, column 1 an int, column 2 a boolean and column 3 a long.
        store = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_INT, G_TYPE_BOOLEAN, G_TYPE_LONG);
        const char* names[] = {"Caracas", "Valencia", "Maracay", "Barquisimeto"};
        for (int i = 0; i < 4; ++i) {
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            // For row i, column 1 is (i+1)*100, column 2 is true on odd rows, and column 3 is
            // -5000000000*(i+1). Row 3, for example, holds 400, true and -20000000000.
            gtk_list_store_set(store, &it, 0, names[i], 1, (i + 1) * 100, 2, i % 2 == 1, 3, -5000000000L * (i + 1), -1);
        }
        view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        // The view keeps the store alive, so the store field stays valid for the whole test.
        g_object_unref(store);  // the view holds it
        // One text column bound to model column 0.
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "Agencia",
                                                    gtk_cell_renderer_text_new(), "text", 0, nullptr);
        GtkWidget* w = window();
        gtk_container_add(GTK_CONTAINER(w), view);
        gtk_widget_show_all(w);
    }

    // Collects the text of each item. A value that is not an array gives an empty list.
    std::vector<std::string> texts(const Value& v) {
        std::vector<std::string> out;
        if (v.isArray()) {
            for (const Value& item : v.array()->items) out.emplace_back(item.text());
        }
        return out;
    }

    GtkListStore* store = nullptr;
    GtkWidget* view = nullptr;
};

// Each function accepts the widget either as a kit object (through its pWidget) or as a pointer
// value.
TEST_F(KitTreeFunctions, HeadersSearchAndSelectionMode) {
    call("GTK_TREE_VIEW_SET_HEADERS_VISIBLE", {kitObject(view), false});
    EXPECT_FALSE(gtk_tree_view_get_headers_visible(GTK_TREE_VIEW(view)));
    call("GTK_TREE_VIEW_SET_HEADERS_VISIBLE", {ptr(view), true});
    EXPECT_TRUE(gtk_tree_view_get_headers_visible(GTK_TREE_VIEW(view)));
    call("GTK_TREE_VIEW_SET_ENABLE_SEARCH", {kitObject(view), false});
    EXPECT_FALSE(gtk_tree_view_get_enable_search(GTK_TREE_VIEW(view)));

    // This is the view's own selection object, so GTK getters on it show what the kit calls did.
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    // The selection itself, or its tree view.
    call("GTK_TREE_SELECTION_SET_MODE", {ptr(sel), int(GTK_SELECTION_MULTIPLE)});
    EXPECT_EQ(gtk_tree_selection_get_mode(sel), GTK_SELECTION_MULTIPLE);
    // A kit object of the view reaches the view's selection as well.
    call("GTK_TREE_SELECTION_SET_MODE", {kitObject(view), int(GTK_SELECTION_BROWSE)});
    EXPECT_EQ(gtk_tree_selection_get_mode(sel), GTK_SELECTION_BROWSE);
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitTreeFunctions, SelectedRowsAndPaths) {
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    call("GTK_TREE_SELECTION_SET_MODE", {ptr(sel), int(GTK_SELECTION_MULTIPLE)});
    // With nothing selected the result has no text items, whether it is an empty array or not an
    // array at all.
    EXPECT_EQ(texts(call("GTK_TREE_SELECTION_GET_SELECTED_ROWS", {ptr(sel)})), std::vector<std::string>{});
    // Rows are selected in the order 3 then 1.
    for (const char* p : {"3", "1"}) {
        GtkTreePath* path = gtk_tree_path_new_from_string(p);
        gtk_tree_selection_select_path(sel, path);
        gtk_tree_path_free(path);
    }
    // The second argument starts as nil. The call fills it by reference with the model, which the
    // check below compares to store.
    rt::Args args{kitObject(view), Value()};
    Value rows = rt::call("GTK_TREE_SELECTION_GET_SELECTED_ROWS", args);
    // The rows come back in model order, "1" before "3", whatever order they were selected in.
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(args[1].pointer(), static_cast<void*>(store));

    Value three = call("GTK_TREE_PATH_NEW_FROM_STRING", {"3"});
    ASSERT_TRUE(three.isPointer());
    // One path per distinct path: the same pointer each time, whatever the form of its text.
    EXPECT_EQ(call("GTK_TREE_PATH_NEW_FROM_STRING", {"3"}).pointer(), three.pointer());
    // "03" parses to the same path as "3", so the kit returns the same pointer.
    EXPECT_EQ(call("GTK_TREE_PATH_NEW_FROM_STRING", {"03"}).pointer(), three.pointer());
    Value nested = call("GTK_TREE_PATH_NEW_FROM_STRING", {"0:2"});
    ASSERT_TRUE(nested.isPointer());
    // "0:2" is a two-level path.
    EXPECT_EQ(gtk_tree_path_get_depth(static_cast<GtkTreePath*>(nested.pointer())), 2);
    // Text that does not parse as a path gives nil rather than an argument error.
    EXPECT_TRUE(call("GTK_TREE_PATH_NEW_FROM_STRING", {"tres"}).isNil());

    struct Case {
        Value path;
        bool selected;
    };
    // A path may be a path pointer, text or a number. "2" and 0 are not selected. The nested path
    // and row 7, which does not exist, are simply false and raise no error.
    const Case cases[] = {{three, true}, {Value("1"), true}, {Value(3), true}, {Value("2"), false},
                          {Value(0), false}, {nested, false}, {Value("7"), false}};
    for (const Case& c : cases) {
        // The failure message shows the type letter of the path, to tell which form failed.
        EXPECT_EQ(call("GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(sel), c.path}).logical(), c.selected)
            << rt::Value(c.path).typeLetter();
    }
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitTreeFunctions, NumbersReadFromTheModel) {
    struct Case {
        Value model, path;
        int column;
        Value expected;
    };
    // The model may be the store, a kit object of the view, or the view pointer. The row may be
    // text, a number or a path pointer.
    const Case cases[] = {
        {ptr(store), Value("2"), 1, Value(300)},
        {kitObject(view), Value(0), 1, Value(100)},
        {ptr(view), call("GTK_TREE_PATH_NEW_FROM_STRING", {"3"}), 1, Value(400)},
        {ptr(store), Value("1"), 2, Value(1)},  // a logical column: 1 or 0
        {ptr(store), Value("2"), 2, Value(0)},
        {ptr(store), Value("3"), 3, Value(-20000000000LL)},
        {ptr(store), Value("4"), 1, Value()},  // no such row
        {ptr(store), Value("0:1"), 1, Value()},
    };
    for (const Case& c : cases) {
        Value got = call("HB_GTK_TREE_MODEL_GET_LONG", {c.model, c.path, c.column});
        // same() is used so that an expected nil is not matched by a number such as 0.
        EXPECT_TRUE(got.same(c.expected)) << "column " << c.column << " got " << got.num();
    }
    EXPECT_EQ(argErrors(), 0u);

    // A tree store reads at nested paths.
    GtkTreeStore* tree = gtk_tree_store_new(1, G_TYPE_UINT);
    GtkTreeIter parent, child;
    gtk_tree_store_append(tree, &parent, nullptr);
    gtk_tree_store_set(tree, &parent, 0, 7u, -1);
    gtk_tree_store_append(tree, &child, &parent);
    gtk_tree_store_set(tree, &child, 0, 8u, -1);
    // "0:0" reaches the child, so the result is 8, not the parent's 7.
    EXPECT_EQ(call("HB_GTK_TREE_MODEL_GET_LONG", {ptr(tree), Value("0:0"), 0}).num(), 8);
    g_object_unref(tree);
}

}  // namespace
