// The kit's functions over tree views, their selections, tree models and tree paths.
//
// A tree path goes to modules as a pointer value that the kit keeps: one path per distinct
// path, made once and kept for the program's life, so a module never frees one and a path
// pointer given back can be checked. Wherever a path is taken, a path text ("3", "0:2") or a
// number (the top-level row, counted from 0 as GTK counts) does as well.
#include <gtk/gtk.h>

#include <charconv>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "kit/fn_args.h"
#include "rt/registry.h"

namespace kit::fn {

namespace {

using rt::Args;
using rt::Value;

std::map<std::string, GtkTreePath*>& pathsByText() {
    static std::map<std::string, GtkTreePath*> paths;
    return paths;
}

std::set<const void*>& knownPaths() {
    static std::set<const void*> known;
    return known;
}

// A path text: whole numbers that fit an int, separated by ":".
bool isPathText(std::string_view text) {
    size_t start = 0;
    while (true) {
        size_t end = text.find(':', start);
        std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        int index = 0;
        auto [next, err] = std::from_chars(part.data(), part.data() + part.size(), index);
        if (part.empty() || part[0] == '-' || err != std::errc() || next != part.data() + part.size()) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// The kit's path for a path text; null when the text is no path.
GtkTreePath* internPath(const std::string& text) {
    auto& paths = pathsByText();
    if (auto it = paths.find(text); it != paths.end()) return it->second;
    if (!isPathText(text)) return nullptr;
    GtkTreePath* parsed = gtk_tree_path_new_from_string(text.c_str());
    if (!parsed) return nullptr;
    // "01" and "1" are one path: keep it under its own form, and remember the given text too.
    gchar* canonical = gtk_tree_path_to_string(parsed);
    std::string key = canonical ? canonical : text;
    g_free(canonical);
    GtkTreePath*& slot = paths[key];
    if (slot) {
        gtk_tree_path_free(parsed);
    } else {
        slot = parsed;
        knownPaths().insert(parsed);
    }
    GtkTreePath* path = slot;
    if (key != text && paths.size() < 100000) paths.emplace(text, path);
    return path;
}

GtkTreePath* pathArg(const Args& a, size_t i) {
    const Value& v = arg(a, i);
    if (v.isPointer()) {
        void* p = v.pointerKind() == &kPathPointer ? v.pointer() : nullptr;
        return knownPaths().count(p) ? static_cast<GtkTreePath*>(p) : nullptr;
    }
    if (v.isText()) return internPath(std::string(v.text()));
    if (v.isNumber()) {
        std::optional<int> row = intArg(a, i);
        return row && *row >= 0 ? internPath(std::to_string(*row)) : nullptr;
    }
    return nullptr;
}

// A tree selection, given itself or as its tree view.
GtkTreeSelection* selectionArg(const Args& a, size_t i) {
    if (auto* s = objectArg<GtkTreeSelection>(a, i, GTK_TYPE_TREE_SELECTION)) return s;
    if (auto* tv = objectArg<GtkTreeView>(a, i, GTK_TYPE_TREE_VIEW)) return gtk_tree_view_get_selection(tv);
    return nullptr;
}

// A tree model, given itself or as the tree view that shows it.
GtkTreeModel* modelArg(const Args& a, size_t i) {
    if (auto* m = static_cast<GtkTreeModel*>(kit::instanceOf(arg(a, i), GTK_TYPE_TREE_MODEL))) return m;
    if (auto* tv = objectArg<GtkTreeView>(a, i, GTK_TYPE_TREE_VIEW)) return gtk_tree_view_get_model(tv);
    return nullptr;
}

void registerTreeFunctions() {
    define("GTK_TREE_VIEW_SET_ENABLE_SEARCH", [](Args& a) -> Value {
        auto* tv = objectArg<GtkTreeView>(a, 0, GTK_TYPE_TREE_VIEW);
        const Value& on = arg(a, 1);
        if (!tv || !on.isLogical()) return fail("GTK_TREE_VIEW_SET_ENABLE_SEARCH", a);
        gtk_tree_view_set_enable_search(tv, on.logical());
        return {};
    });
    define("GTK_TREE_VIEW_SET_HEADERS_VISIBLE", [](Args& a) -> Value {
        auto* tv = objectArg<GtkTreeView>(a, 0, GTK_TYPE_TREE_VIEW);
        const Value& on = arg(a, 1);
        if (!tv || !on.isLogical()) return fail("GTK_TREE_VIEW_SET_HEADERS_VISIBLE", a);
        gtk_tree_view_set_headers_visible(tv, on.logical());
        return {};
    });
    // Modes: GTK_SELECTION_NONE (0), SINGLE (1), BROWSE (2), MULTIPLE (3).
    define("GTK_TREE_SELECTION_SET_MODE", [](Args& a) -> Value {
        GtkTreeSelection* s = selectionArg(a, 0);
        std::optional<int> mode = intArg(a, 1);
        if (!s || !mode || *mode < GTK_SELECTION_NONE || *mode > GTK_SELECTION_MULTIPLE) {
            return fail("GTK_TREE_SELECTION_SET_MODE", a);
        }
        gtk_tree_selection_set_mode(s, static_cast<GtkSelectionMode>(*mode));
        return {};
    });
    // (selection [, @model]): the selected rows as an array of path texts, in the view's
    // order; the model goes into the second argument when it is passed by reference.
    define("GTK_TREE_SELECTION_GET_SELECTED_ROWS", [](Args& a) -> Value {
        GtkTreeSelection* s = selectionArg(a, 0);
        if (!s) return fail("GTK_TREE_SELECTION_GET_SELECTED_ROWS", a);
        GtkTreeModel* model = nullptr;
        GList* rows = gtk_tree_selection_get_selected_rows(s, &model);
        rt::ArrayRef out = rt::newArray();
        for (GList* l = rows; l; l = l->next) {
            auto* path = static_cast<GtkTreePath*>(l->data);
            gchar* text = gtk_tree_path_to_string(path);
            out->add(Value(text ? text : ""));
            g_free(text);
            gtk_tree_path_free(path);
        }
        g_list_free(rows);
        setOut(a, 1, model ? objectPointer(model) : Value());
        return Value(out);
    });
    define("GTK_TREE_SELECTION_PATH_IS_SELECTED", [](Args& a) -> Value {
        GtkTreeSelection* s = selectionArg(a, 0);
        GtkTreePath* path = pathArg(a, 1);
        if (!s || !path) return fail("GTK_TREE_SELECTION_PATH_IS_SELECTED", a);
        return Value(gtk_tree_selection_path_is_selected(s, path) != FALSE);
    });
    // The kit's path for a path text; no value when the text is no path.
    define("GTK_TREE_PATH_NEW_FROM_STRING", [](Args& a) -> Value {
        const Value& text = arg(a, 0);
        if (!text.isText()) return fail("GTK_TREE_PATH_NEW_FROM_STRING", a);
        GtkTreePath* path = internPath(std::string(text.text()));
        return path ? Value(path, kPathPointer) : Value();
    });
    // (model, path, column): the number in a column of whole numbers (or of logicals, 1 or 0)
    // at a row; no value when the model has no such row. The model may be given as its tree
    // view; columns count from 0.
    define("HB_GTK_TREE_MODEL_GET_LONG", [](Args& a) -> Value {
        GtkTreeModel* model = modelArg(a, 0);
        GtkTreePath* path = pathArg(a, 1);
        std::optional<int> column = intArg(a, 2);
        if (!model || !path || !column || *column < 0 || *column >= gtk_tree_model_get_n_columns(model)) {
            return fail("HB_GTK_TREE_MODEL_GET_LONG", a);
        }
        GType type = gtk_tree_model_get_column_type(model, *column);
        if (!g_value_type_transformable(type, G_TYPE_LONG)) return fail("HB_GTK_TREE_MODEL_GET_LONG", a);
        // A list has rows at the top level only (its own lookup would ignore the deeper steps).
        bool listOnly = gtk_tree_model_get_flags(model) & GTK_TREE_MODEL_LIST_ONLY;
        GtkTreeIter iter;
        if ((listOnly && gtk_tree_path_get_depth(path) > 1) || !gtk_tree_model_get_iter(model, &iter, path)) return {};
        GValue cell = G_VALUE_INIT, number = G_VALUE_INIT;
        gtk_tree_model_get_value(model, &iter, *column, &cell);
        g_value_init(&number, G_TYPE_LONG);
        bool ok = g_value_transform(&cell, &number);
        long result = ok ? g_value_get_long(&number) : 0;
        g_value_unset(&cell);
        g_value_unset(&number);
        if (!ok) return fail("HB_GTK_TREE_MODEL_GET_LONG", a);
        return Value(result);
    });
}

const rt::SurfaceRegistrar registrar(registerTreeFunctions);

}  // namespace

}  // namespace kit::fn
