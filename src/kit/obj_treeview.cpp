// GTREEVIEW and GTREEVIEWCOLUMN, GTK's view over a list or tree store by name, and GLIST, a
// one-column list made of both. bAction of a view runs with the view and the activated row's
// path text (Enter or a double click on a row).
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/obj_model.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// Connected by both GTREEVIEW and GLIST. objectFor maps the widget back to its runtime object;
// without one, nothing runs. The path text has the form "2:0" for the first child of the third
// top-level row. It is copied into p before g_free, and bAction runs inside guard.
void onRowActivated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    rt::ObjectRef self = objectFor(view);
    if (!self) return;
    gchar* text = gtk_tree_path_to_string(path);
    rt::Value p(text ? text : "");
    g_free(text);
    guard([&] { runBlock(self, kBAction, {p}); });
}

// In GTK_SELECTION_MULTIPLE mode gtk_tree_selection_get_selected cannot be used. In that mode the
// first selected row stands in for the selection. gtk_tree_selection_get_selected_rows fills
// *model in both cases, and the list and each of its paths are freed.
bool selectedIter(GtkWidget* view, GtkTreeModel** model, GtkTreeIter* it) {
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    if (gtk_tree_selection_get_mode(sel) != GTK_SELECTION_MULTIPLE)
        return gtk_tree_selection_get_selected(sel, model, it);
    GList* rows = gtk_tree_selection_get_selected_rows(sel, model);
    bool found = rows && gtk_tree_model_get_iter(*model, it, static_cast<GtkTreePath*>(rows->data));
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return found;
}

// rowIter turns the row value into an iter. When that fails, the whole selection is cleared, so
// selecting a row that does not exist deselects everything. The view expands up to the path so a
// child row becomes visible, and the cursor moves there before the path is selected.
void select(GtkWidget* view, const rt::Value& row) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    GtkTreeIter it;
    if (!rowIter(model, row, &it)) {
        gtk_tree_selection_unselect_all(sel);
        return;
    }
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(view), path);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
    gtk_tree_selection_select_path(sel, path);
    gtk_tree_path_free(path);
}

// Selection methods shared by the view classes.
void viewMethods(const rt::ClassRef& c) {
    // GetSelected(): the selected top-level row's number (-1 when none); GetSelectedPath():
    // its path text ("" when none).
    on(c, "GetSelected", [](GtkWidget* w, rt::Args&) -> rt::Value {
        GtkTreeModel* m;
        GtkTreeIter it;
        if (!selectedIter(w, &m, &it)) return -1;
        GtkTreePath* path = gtk_tree_model_get_path(m, &it);
        // Index 0 is the top-level position. A selected child at "2:0" therefore gives 2, its
        // parent's row number.
        int row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
        return row;
    });
    on(c, "GetSelectedPath", [](GtkWidget* w, rt::Args&) -> rt::Value {
        GtkTreeModel* m;
        GtkTreeIter it;
        return selectedIter(w, &m, &it) ? pathText(m, &it) : std::string();
    });
    // GetValue(nColumn): the selected row's cell.
    on(c, "GetValue", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        GtkTreeModel* m;
        GtkTreeIter it;
        // When nothing is selected the result is a nil value. nColumn is handed to cellValue as
        // given.
        return selectedIter(w, &m, &it) ? cellValue(m, &it, intArg(a, 0)) : rt::Value();
    });
    on(c, "Select", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        select(w, arg(a, 0));
        return {};
    });
    on(c, "SetHeadersVisible", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        // With no argument the default is true, so SetHeadersVisible() shows the headers.
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(w), logArg(a, 0, true));
        return {};
    });
}

// Set once when treeViewClass runs. It holds the oModel value, so GetModel can return the same
// runtime object that was passed in.
size_t gModelSlot;

rt::ClassRef treeViewClass() {
    // New(oModel, bAction, <placement>)
    auto c = defineWidgetClass("GTREEVIEW", nullptr, 2, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_tree_view_new();
        // Only a value that modelOf recognises becomes the model and is recorded. Otherwise the
        // new view has no model and the slot is left as it is.
        if (GtkTreeModel* m = modelOf(arg(a, 0))) {
            gtk_tree_view_set_model(GTK_TREE_VIEW(w), m);
            self->slot(gModelSlot) = arg(a, 0);
        }
        self->slot(kBAction) = arg(a, 1);
        g_signal_connect(w, "row-activated", G_CALLBACK(onRowActivated), nullptr);
        return w;
    });
    // The slot is added after defineWidgetClass. The index is stored in the global that the
    // lambdas read when they are called later.
    gModelSlot = c->addMember("oModel");
    method(c, "SetModel", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) {
            // A value that is not a model passes null, which removes the view's model. The
            // argument is still recorded in the slot.
            gtk_tree_view_set_model(GTK_TREE_VIEW(w), modelOf(arg(a, 0)));
            self->slot(gModelSlot) = arg(a, 0);
        }
        return {};
    });
    method(c, "GetModel", [](const rt::ObjectRef& self, rt::Args&) { return self->slot(gModelSlot); });
    on(c, "AppendColumn", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        GObject* col = gobjectOf(arg(a, 0));
        if (!col || !GTK_IS_TREE_VIEW_COLUMN(col)) return -1;
        // gtk_tree_view_append_column returns the new number of columns. Subtracting one gives the
        // new column's index: a first column returns 1, and the method returns 0. A non-column
        // argument returns -1.
        return gtk_tree_view_append_column(GTK_TREE_VIEW(w), GTK_TREE_VIEW_COLUMN(col)) - 1;
    });
    on(c, "ExpandAll", [](GtkWidget* w, rt::Args&) -> rt::Value {
        gtk_tree_view_expand_all(GTK_TREE_VIEW(w));
        return {};
    });
    viewMethods(c);
    return c;
}

// An edited text cell or a toggled check cell goes back into the model.
struct CellTarget {
    // Kept as the column rather than a model, so the current model is looked up at the moment of
    // the edit.
    GtkTreeViewColumn* column;
    // The model column to write. It is the same column the renderer's attribute is bound to.
    int modelColumn;
};

// Looked up on each edit, so a model replaced through SetModel still receives the edits. The
// result is null while the column is not in a view.
GtkTreeModel* columnModel(GtkTreeViewColumn* col) {
    GtkWidget* view = gtk_tree_view_column_get_tree_view(col);
    return view ? gtk_tree_view_get_model(GTK_TREE_VIEW(view)) : nullptr;
}

void onEdited(GtkCellRendererText*, gchar* path, gchar* text, gpointer p) {
    auto* t = static_cast<CellTarget*>(p);
    GtkTreeModel* m = columnModel(t->column);
    GtkTreeIter it;
    if (m && gtk_tree_model_get_iter_from_string(m, &it, path)) {
        GType type = gtk_tree_model_get_column_type(m, t->modelColumn);
        // A string column takes the edited text as is. Any other column type gets g_ascii_strtod's
        // number, which reads "1.5" the same in every locale.
        rt::Value v = type == G_TYPE_STRING ? rt::Value(text) : rt::Value(g_ascii_strtod(text, nullptr));
        setCell(m, &it, t->modelColumn, v);
    }
}

void onToggled(GtkCellRendererToggle*, gchar* path, gpointer p) {
    auto* t = static_cast<CellTarget*>(p);
    GtkTreeModel* m = columnModel(t->column);
    GtkTreeIter it;
    if (m && gtk_tree_model_get_iter_from_string(m, &it, path))
        setCell(m, &it, t->modelColumn, !cellValue(m, &it, t->modelColumn).logical());
}

rt::ClassRef columnClass() {
    auto c = std::make_shared<rt::Class>("GTREEVIEWCOLUMN", objectClass());
    // New(cTitle, nColumn, cRenderer, oTreeView, lEditable): shows model column nColumn with a
    // "text" (the default), "toggle" or "pixbuf" cell; appended to the view when one is given.
    // An editable text or toggle cell writes what the user changes back into the model.
    method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        // Any kind other than "toggle" or "pixbuf" falls back to a text cell.
        std::string kind = textArg(a, 2, "text");
        int modelColumn = intArg(a, 1);
        GtkCellRenderer* cell;
        const char* attribute;
        if (kind == "toggle") {
            cell = gtk_cell_renderer_toggle_new();
            attribute = "active";
        } else if (kind == "pixbuf") {
            cell = gtk_cell_renderer_pixbuf_new();
            attribute = "pixbuf";
        } else {
            cell = gtk_cell_renderer_text_new();
            attribute = "text";
        }
        // The renderer's attribute is bound to modelColumn, so each row shows that column of the
        // model.
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
            gtkText(textArg(a, 0)).c_str(), cell, attribute, modelColumn, nullptr);
        bindGObject(self, G_OBJECT(col));
        if (logArg(a, 4)) {
            // One CellTarget is made per editable column. It is given to the signal with a notify
            // that deletes it when the handler goes. A pixbuf cell has no edit signal, so its
            // target is deleted at once.
            auto* target = new CellTarget{col, modelColumn};
            GClosureNotify free = [](gpointer p, GClosure*) { delete static_cast<CellTarget*>(p); };
            if (GTK_IS_CELL_RENDERER_TEXT(cell)) {
                g_object_set(cell, "editable", TRUE, nullptr);
                g_signal_connect_data(cell, "edited", G_CALLBACK(onEdited), target, free, GConnectFlags(0));
            } else if (GTK_IS_CELL_RENDERER_TOGGLE(cell)) {
                g_object_set(cell, "activatable", TRUE, nullptr);
                g_signal_connect_data(cell, "toggled", G_CALLBACK(onToggled), target, free, GConnectFlags(0));
            } else {
                delete target;
            }
        }
        // oTreeView is optional. A value that is not a tree view leaves the column unattached.
        GtkWidget* view = widgetOf(arg(a, 3));
        if (view && GTK_IS_TREE_VIEW(view)) gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
        return rt::Value(self);
    });
    // The helper returns null when self is not bound to a column, which turns every method below
    // into a no-op.
    auto col = [](const rt::ObjectRef& self) {
        GObject* o = gobjectOf(rt::Value(self));
        return o && GTK_IS_TREE_VIEW_COLUMN(o) ? GTK_TREE_VIEW_COLUMN(o) : nullptr;
    };
    method(c, "SetTitle", [col](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (auto* k = col(self)) gtk_tree_view_column_set_title(k, gtkText(textArg(a, 0)).c_str());
        return {};
    });
    method(c, "GetTitle", [col](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        auto* k = col(self);
        const char* t = k ? gtk_tree_view_column_get_title(k) : nullptr;
        return t ? t : "";
    });
    method(c, "SetSortColumn", [col](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (auto* k = col(self)) gtk_tree_view_column_set_sort_column_id(k, intArg(a, 0));
        return {};
    });
    method(c, "SetResizable", [col](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (auto* k = col(self)) gtk_tree_view_column_set_resizable(k, logArg(a, 0, true));
        return {};
    });
    method(c, "SetVisible", [col](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (auto* k = col(self)) gtk_tree_view_column_set_visible(k, logArg(a, 0, true));
        return {};
    });
    method(c, "SetExpand", [col](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (auto* k = col(self)) gtk_tree_view_column_set_expand(k, logArg(a, 0, true));
        return {};
    });
    return c;
}

// Null when the view's model is not a list store, for example after a replaced model. The GLIST
// methods then do nothing, and Count returns 0.
GtkListStore* listStore(GtkWidget* view) {
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    return m && GTK_IS_LIST_STORE(m) ? GTK_LIST_STORE(m) : nullptr;
}

void appendText(GtkListStore* store, const rt::Value& item) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    // A non-text item becomes an empty row, so the row count always equals the item count.
    gtk_list_store_set(store, &it, 0, gtkText(item.isText() ? item.text() : "").c_str(), -1);
}

rt::ClassRef listClass() {
    // New(aItems, bAction, cTitle, <placement>): a list of texts; the column's title shows
    // when one is given.
    auto c = defineWidgetClass("GLIST", nullptr, 3, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        // The store has a single string column, which is column 0 of the text renderer below.
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        if (arg(a, 0).isArray())
            for (const rt::Value& item : arg(a, 0).array()->items) appendText(store, item);
        if (!w) w = gtk_tree_view_new();
        gtk_tree_view_set_model(GTK_TREE_VIEW(w), GTK_TREE_MODEL(store));
        // The view holds its own reference after gtk_tree_view_set_model. Dropping this one leaves
        // the store owned by the view.
        g_object_unref(store);
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
            gtkText(textArg(a, 2)).c_str(), gtk_cell_renderer_text_new(), "text", 0, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(w), col);
        // Headers show only when cTitle is text, matching the comment on New.
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(w), arg(a, 2).isText());
        self->slot(kBAction) = arg(a, 1);
        g_signal_connect(w, "row-activated", G_CALLBACK(onRowActivated), nullptr);
        return w;
    });
    on(c, "Append", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        if (GtkListStore* s = listStore(w)) appendText(s, arg(a, 0));
        return {};
    });
    on(c, "SetItems", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        GtkListStore* s = listStore(w);
        if (!s) return {};
        gtk_list_store_clear(s);
        if (arg(a, 0).isArray())
            for (const rt::Value& item : arg(a, 0).array()->items) appendText(s, item);
        return {};
    });
    on(c, "Clear", [](GtkWidget* w, rt::Args&) -> rt::Value {
        if (GtkListStore* s = listStore(w)) gtk_list_store_clear(s);
        return {};
    });
    on(c, "Count", [](GtkWidget* w, rt::Args&) -> rt::Value {
        GtkListStore* s = listStore(w);
        // Counts top-level rows only.
        return s ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(s), nullptr) : 0;
    });
    // GetText(nRow): the text of a row (0-based), or of the selected row when none is given.
    on(c, "GetText", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(w));
        GtkTreeIter it;
        // With nil nRow, selectedIter finds the selected row and also sets m. Column 0 holds the
        // text; "" is returned when no row is found.
        bool found = arg(a, 0).isNil() ? selectedIter(w, &m, &it) : rowIter(m, arg(a, 0), &it);
        return found ? cellValue(m, &it, 0) : rt::Value("");
    });
    viewMethods(c);
    return c;
}

// Each of the three classes is built and then defined. The GLIST class carries its own copy of the
// selection methods through viewMethods.
void registerViews() {
    rt::defineClass(treeViewClass());
    rt::defineClass(columnClass());
    rt::defineClass(listClass());
}

const rt::SurfaceRegistrar registrar(&registerViews);

}  // namespace

}  // namespace kit::obj
