// GDBFGRID: an open table of the table layer shown in a tree view, one row per record in the
// table's order (its index order when one controls it), one column per field. The table stays
// where it was; GoSelected moves it to the record of the selected row.
#include <gtk/gtk.h>

#include <vector>

#include "kit/obj.h"
#include "kit/obj_model.h"
#include "rt/date.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "rt/text.h"

namespace kit::obj {

namespace {

size_t gAreaSlot, gFieldsSlot;

std::string cellText(const rt::Value& v) {
    switch (v.type()) {
    case rt::Type::C: return rt::rtrim(v.text());
    case rt::Type::N: return rt::trim(rt::str(v));
    case rt::Type::D: return rt::dtoc(v.date());
    case rt::Type::L: return v.logical() ? "T" : "F";
    default: return "";
    }
}

// Selects the area for the scope and restores the selection and the record afterwards.
class AreaScope {
public:
    explicit AreaScope(int area) : saved_(rt::selectedArea()) {
        ok_ = area > 0 && rt::areaUsed(area);
        if (!ok_) return;
        rt::dbSelectArea(area);
        recNo_ = rt::dbRecNo();
    }
    ~AreaScope() {
        if (ok_) rt::dbGoTo(recNo_);
        rt::dbSelectArea(saved_);
    }
    bool ok() const { return ok_; }

private:
    int saved_;
    long recNo_ = 0;
    bool ok_ = false;
};

// The fields shown: the names given, or every field.
std::vector<int> fieldsOf(const rt::Value& names) {
    std::vector<int> out;
    if (names.isArray()) {
        for (const rt::Value& n : names.array()->items)
            if (int pos = n.isText() ? rt::fieldPos(n.text()) : 0; pos > 0) out.push_back(pos);
    }
    if (out.empty())
        for (int i = 1; i <= rt::fieldCount(); ++i) out.push_back(i);
    return out;
}

// Builds the columns (once) and loads every record; the last model column holds the record
// number.
void load(const rt::ObjectRef& self, GtkWidget* view) {
    AreaScope scope(int(self->slot(gAreaSlot).num()));
    if (!scope.ok()) return;
    std::vector<int> fields = fieldsOf(self->slot(gFieldsSlot));
    std::vector<GType> types(fields.size(), G_TYPE_STRING);
    types.push_back(G_TYPE_LONG);
    GtkListStore* store = gtk_list_store_newv(gint(types.size()), types.data());
    for (rt::dbGoTop(); !rt::dbEof(); rt::dbSkip(1)) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        for (size_t i = 0; i < fields.size(); ++i)
            gtk_list_store_set(store, &it, gint(i), gtkText(cellText(rt::fieldGet(fields[i]))).c_str(), -1);
        gtk_list_store_set(store, &it, gint(fields.size()), glong(rt::dbRecNo()), -1);
    }
    GList* existing = gtk_tree_view_get_columns(GTK_TREE_VIEW(view));
    g_list_free(existing);
    if (!existing) {
        for (size_t i = 0; i < fields.size(); ++i) {
            GtkCellRenderer* cell = gtk_cell_renderer_text_new();
            rt::FieldDef def = rt::fieldInfo(fields[i]);
            if (def.type == 'N') g_object_set(cell, "xalign", 1.0, nullptr);
            GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
                def.name.c_str(), cell, "text", gint(i), nullptr);
            gtk_tree_view_column_set_resizable(col, TRUE);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
        }
    }
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
    g_object_unref(store);
}

long selectedRecord(GtkWidget* view) {
    GtkTreeModel* m;
    GtkTreeIter it;
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    if (!gtk_tree_selection_get_selected(sel, &m, &it)) return 0;
    return long(cellValue(m, &it, gtk_tree_model_get_n_columns(m) - 1).integer());
}

rt::ClassRef gridClass() {
    // New(uArea, aFields, bAction, <placement>): uArea an alias or an area number (the
    // selected area when not given); aFields the field names to show (every field when not
    // given); bAction runs with the grid and the record number of an activated row.
    auto c = defineWidgetClass("GDBFGRID", nullptr, 3, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        int area = arg(a, 0).isText() ? rt::areaOf(arg(a, 0).text())
                   : arg(a, 0).isNumber() ? intArg(a, 0) : rt::selectedArea();
        self->slot(gAreaSlot) = area;
        self->slot(gFieldsSlot) = arg(a, 1);
        self->slot(kBAction) = arg(a, 2);
        if (!w) w = gtk_tree_view_new();
        bindWidget(self, w);
        load(self, w);
        g_signal_connect(w, "row-activated", G_CALLBACK(+[](GtkTreeView* v, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
            rt::ObjectRef self = objectFor(v);
            GtkTreeModel* m = gtk_tree_view_get_model(v);
            GtkTreeIter it;
            if (!self || !m || !gtk_tree_model_get_iter(m, &it, path)) return;
            long rec = long(cellValue(m, &it, gtk_tree_model_get_n_columns(m) - 1).integer());
            guard([&] { runBlock(self, kBAction, {rec}); });
        }), nullptr);
        return w;
    });
    gAreaSlot = c->addMember("nArea", 0);
    gFieldsSlot = c->addMember("aFields");
    // Refresh(): reads the table again.
    method(c, "Refresh", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) load(self, w);
        return {};
    });
    // RecNo(): the record number of the selected row, 0 when none.
    method(c, "RecNo", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        return w ? selectedRecord(w) : 0;
    });
    // GoSelected(): moves the table to the selected row's record; false when none is selected.
    method(c, "GoSelected", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        long rec = w ? selectedRecord(w) : 0;
        int area = int(self->slot(gAreaSlot).num());
        if (rec <= 0 || !rt::areaUsed(area)) return false;
        int saved = rt::selectedArea();
        rt::dbSelectArea(area);
        rt::dbGoTo(rec);
        rt::dbSelectArea(saved);
        return true;
    });
    // Select(nRow): selects a row (0-based).
    method(c, "Select", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* w = w_of(self);
        if (!w) return {};
        GtkTreePath* path = gtk_tree_path_new_from_indices(intArg(a, 0), -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(w), path, nullptr, FALSE);
        gtk_tree_path_free(path);
        return {};
    });
    method(c, "Count", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        GtkTreeModel* m = w ? gtk_tree_view_get_model(GTK_TREE_VIEW(w)) : nullptr;
        return m ? gtk_tree_model_iter_n_children(m, nullptr) : 0;
    });
    return c;
}

void registerGrid() { rt::defineClass(gridClass()); }

const rt::SurfaceRegistrar registrar(&registerGrid);

}  // namespace

}  // namespace kit::obj
