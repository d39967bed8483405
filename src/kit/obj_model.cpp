// GLISTSTORE and GTREESTORE: GTK's list and tree models by name, with rows added, read, set
// and removed by row number or path text.
#include "kit/obj_model.h"

#include <vector>

#include "kit/obj.h"
#include "kit/pointers.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

// Only the first character of the text counts, so "Number" and "n" both give a double column. A
// non-text value, an empty text or an unknown letter all fall back to a string column.
GType columnType(const rt::Value& letter) {
    std::string_view t = letter.isText() ? letter.text() : "C";
    switch (t.empty() ? 'C' : t[0]) {
    case 'N': case 'n': return G_TYPE_DOUBLE;
    case 'I': case 'i': return G_TYPE_LONG;
    case 'L': case 'l': return G_TYPE_BOOLEAN;
    case 'P': case 'p': return GDK_TYPE_PIXBUF;
    default: return G_TYPE_STRING;
    }
}

// A number is a top-level index. It must be non-negative and GTK must find that child, so 5 in a
// three-row store gives false, and 1.7 is cut to row 1. Any non-empty text is parsed as a GTK path
// such as "2:1", and every other kind of value is refused.
bool rowIter(GtkTreeModel* model, const rt::Value& row, GtkTreeIter* it) {
    if (!model) return false;
    if (row.isNumber()) return row.num() >= 0 && gtk_tree_model_iter_nth_child(model, it, nullptr, gint(row.num()));
    if (!row.isText() || row.text().empty()) return false;
    return gtk_tree_model_get_iter_from_string(model, it, std::string(row.text()).c_str());
}

// GTK hands back a newly allocated string that must be freed. A null from it becomes an empty
// text.
std::string pathText(GtkTreeModel* model, GtkTreeIter* it) {
    gchar* s = gtk_tree_model_get_string_from_iter(model, it);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// An out-of-range column answers an empty value rather than reaching GTK with a bad index. The
// conversion goes by the stored value's own type, and object columns such as pictures come back
// through objectPointer. Types not listed, such as a boxed column, give an empty value.
rt::Value cellValue(GtkTreeModel* model, GtkTreeIter* it, int column) {
    if (column < 0 || column >= gtk_tree_model_get_n_columns(model)) return {};
    GValue v = G_VALUE_INIT;
    gtk_tree_model_get_value(model, it, column, &v);
    rt::Value out;
    GType t = G_VALUE_TYPE(&v);
    if (t == G_TYPE_STRING) out = rt::Value(g_value_get_string(&v) ? g_value_get_string(&v) : "");
    else if (t == G_TYPE_DOUBLE) out = rt::Value(g_value_get_double(&v));
    else if (t == G_TYPE_LONG) out = rt::Value(g_value_get_long(&v));
    else if (t == G_TYPE_INT) out = rt::Value(g_value_get_int(&v));
    else if (t == G_TYPE_BOOLEAN) out = rt::Value(g_value_get_boolean(&v) != FALSE);
    else if (G_TYPE_IS_OBJECT(t)) out = objectPointer(g_value_get_object(&v));
    // This must come after the conversion, since g_value_get_string points into v; it drops the
    // string or object reference that gtk_tree_model_get_value put into v.
    g_value_unset(&v);
    return out;
}

// The GValue takes the column's declared type, and the runtime value is converted to it. Non-text
// stored into a text column becomes "". An object column is only set when instanceOf yields an
// instance of that column's type; otherwise the cell receives the unset GValue.
void setCell(GtkTreeModel* model, GtkTreeIter* it, int column, const rt::Value& v) {
    if (column < 0 || column >= gtk_tree_model_get_n_columns(model)) return;
    GType t = gtk_tree_model_get_column_type(model, column);
    GValue g = G_VALUE_INIT;
    g_value_init(&g, t);
    if (t == G_TYPE_STRING) g_value_set_string(&g, v.isText() ? gtkText(v.text()).c_str() : "");
    else if (t == G_TYPE_DOUBLE) g_value_set_double(&g, v.num());
    else if (t == G_TYPE_LONG) g_value_set_long(&g, glong(v.integer()));
    else if (t == G_TYPE_INT) g_value_set_int(&g, gint(v.integer()));
    else if (t == G_TYPE_BOOLEAN) g_value_set_boolean(&g, v.logical());
    else if (G_TYPE_IS_OBJECT(t) && v.isPointer()) {
        if (gpointer o = instanceOf(v, t)) g_value_set_object(&g, o);
    }
    // Only list and tree stores are written. For any other model the converted value is dropped.
    if (GTK_IS_LIST_STORE(model)) gtk_list_store_set_value(GTK_LIST_STORE(model), it, column, &g);
    else if (GTK_IS_TREE_STORE(model)) gtk_tree_store_set_value(GTK_TREE_STORE(model), it, column, &g);
    // The store has copied the value, so this frees only the GValue's own copy.
    g_value_unset(&g);
}

// gobjectOf accepts both a kit object and a raw pointer. The answer is null unless that GObject
// implements GtkTreeModel.
GtkTreeModel* modelOf(const rt::Value& v) {
    GObject* o = gobjectOf(v);
    return o && GTK_IS_TREE_MODEL(o) ? GTK_TREE_MODEL(o) : nullptr;
}

namespace {

// One column per array item. A missing or empty array gives a single text column, because a GTK
// store needs at least one column.
std::vector<GType> typesOf(const rt::Value& types) {
    std::vector<GType> out;
    if (types.isArray())
        for (const rt::Value& t : types.array()->items) out.push_back(columnType(t));
    if (out.empty()) out.push_back(G_TYPE_STRING);
    return out;
}

// Item i goes to column i. Items past the last column are skipped by setCell's range check, and
// columns without an item keep their defaults: {"a", 2} in a three-column store sets columns 0 and
// 1 only.
void fillRow(GtkTreeModel* model, GtkTreeIter* it, const rt::Value& values) {
    if (!values.isArray()) return;
    const auto& items = values.array()->items;
    for (size_t i = 0; i < items.size(); ++i) setCell(model, it, int(i), items[i]);
}

GtkTreeModel* selfModel(const rt::ObjectRef& self) { return modelOf(rt::Value(self)); }

// What both stores answer.
void storeMethods(const rt::ClassRef& c) {
    // Get(uRow, nColumn) and Set(uRow, nColumn, xValue)
    method(c, "Get", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        GtkTreeIter it;
        // Without a model, or when the row does not resolve, Get answers an empty value, while Set
        // and Remove answer false.
        if (!rowIter(m, arg(a, 0), &it)) return {};
        return cellValue(m, &it, intArg(a, 1));
    });
    method(c, "Set", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        GtkTreeIter it;
        if (!rowIter(m, arg(a, 0), &it)) return false;
        setCell(m, &it, intArg(a, 1), arg(a, 2));
        return true;
    });
    method(c, "Remove", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        GtkTreeIter it;
        if (!rowIter(m, arg(a, 0), &it)) return false;
        // Any model that is not a list store is treated as a tree store here; removing a tree row
        // also removes its children.
        if (GTK_IS_LIST_STORE(m)) gtk_list_store_remove(GTK_LIST_STORE(m), &it);
        else gtk_tree_store_remove(GTK_TREE_STORE(m), &it);
        return true;
    });
    method(c, "Clear", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        if (m && GTK_IS_LIST_STORE(m)) gtk_list_store_clear(GTK_LIST_STORE(m));
        else if (m) gtk_tree_store_clear(GTK_TREE_STORE(m));
        return {};
    });
    // Count(uRow): the rows under a row, or the top-level rows.
    method(c, "Count", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        if (!m) return 0;
        GtkTreeIter it;
        // A nil row counts the top level. A row that is given but does not resolve counts 0
        // instead of falling back to the top level, so Count("1") gives the children of the second
        // top-level row.
        if (!arg(a, 0).isNil()) return rowIter(m, arg(a, 0), &it) ? gtk_tree_model_iter_n_children(m, &it) : 0;
        return gtk_tree_model_iter_n_children(m, nullptr);
    });
    method(c, "Columns", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        return m ? gtk_tree_model_get_n_columns(m) : 0;
    });
}

rt::ClassRef listStoreClass() {
    auto c = std::make_shared<rt::Class>("GLISTSTORE", objectClass());
    // New(aTypes): one letter per column (C text, N number, I integer, L logical, P picture).
    method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        std::vector<GType> types = typesOf(arg(a, 0));
        // bindGObject takes its own reference with g_object_ref_sink. The unref two lines later
        // drops the creation reference, which leaves the kit object as the store's owner.
        GtkListStore* store = gtk_list_store_newv(gint(types.size()), types.data());
        bindGObject(self, G_OBJECT(store));
        g_object_unref(store);
        return rt::Value(self);
    });
    // Append(aValues): a row at the end; gives its number. Insert(nRow, aValues) puts it there.
    method(c, "Append", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        // -1 marks an object on which New has not bound a store.
        if (!m) return -1;
        GtkTreeIter it;
        gtk_list_store_append(GTK_LIST_STORE(m), &it);
        fillRow(m, &it, arg(a, 0));
        // Append always places the row last, so its number is the new top-level count minus one.
        return gtk_tree_model_iter_n_children(m, nullptr) - 1;
    });
    method(c, "Insert", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        if (!m) return -1;
        // As GTK: no position (or one past the end) appends; a negative one is refused.
        const rt::Value& at = arg(a, 0);
        // NaN also fails the ">= 0" test and is refused. A non-number, such as nil, skips this
        // check and appends.
        if (at.isNumber() && !(at.num() >= 0)) return rt::argError(3012, "INSERT", a);
        // Non-numbers and positions at or above G_MAXINT become G_MAXINT, which
        // gtk_list_store_insert takes as past the end. 7.9 becomes 7.
        gint position = at.isNumber() && at.num() < G_MAXINT ? gint(at.num()) : G_MAXINT;
        GtkTreeIter it;
        gtk_list_store_insert(GTK_LIST_STORE(m), &it, position);
        fillRow(m, &it, arg(a, 1));
        // The row is read back from its path because a position past the end lands on the last
        // row: Insert(10, ...) in a three-row store answers 3.
        GtkTreePath* path = gtk_tree_model_get_path(m, &it);
        int row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
        return row;
    });
    storeMethods(c);
    return c;
}

rt::ClassRef treeStoreClass() {
    auto c = std::make_shared<rt::Class>("GTREESTORE", objectClass());
    // New(aTypes), as GLISTSTORE.
    method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        std::vector<GType> types = typesOf(arg(a, 0));
        GtkTreeStore* store = gtk_tree_store_newv(gint(types.size()), types.data());
        bindGObject(self, G_OBJECT(store));
        g_object_unref(store);
        return rt::Value(self);
    });
    // Append(aValues, uParent): a row at the end of the parent's rows (the top level when no
    // parent is given); gives its path text.
    method(c, "Append", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkTreeModel* m = selfModel(self);
        if (!m) return "";
        GtkTreeIter parent, it;
        // A parent that is given but does not resolve falls back to the top level instead of
        // failing the call.
        bool hasParent = !arg(a, 1).isNil() && rowIter(m, arg(a, 1), &parent);
        gtk_tree_store_append(GTK_TREE_STORE(m), &it, hasParent ? &parent : nullptr);
        fillRow(m, &it, arg(a, 0));
        // The path text names the new row by its position at each level, for example "0:2" for the
        // third child of the first top-level row.
        return pathText(m, &it);
    });
    storeMethods(c);
    return c;
}

void registerStores() {
    rt::defineClass(listStoreClass());
    rt::defineClass(treeStoreClass());
}

const rt::SurfaceRegistrar registrar(&registerStores);

}  // namespace

}  // namespace kit::obj
