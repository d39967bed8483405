// The tree-model side of the kit's model and view classes, shared by GLISTSTORE, GTREESTORE,
// GTREEVIEW, GLIST and GDBFGRID. Rows are named by their GTK path text ("0", "2:1"); a number
// names a top-level row (0-based, as GTK counts).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "rt/value.h"

namespace kit::obj {

// Column types by letter: C text, N number (double), I integer (long), L logical, P picture
// (a GdkPixbuf).
GType columnType(const rt::Value& letter);

// The iterator of a row given as a path text or a top-level number; false when there is none.
bool rowIter(GtkTreeModel* model, const rt::Value& row, GtkTreeIter* it);
std::string pathText(GtkTreeModel* model, GtkTreeIter* it);

// A cell as a runtime value, and a value stored into a cell (converted to the column's type).
rt::Value cellValue(GtkTreeModel* model, GtkTreeIter* it, int column);
void setCell(GtkTreeModel* model, GtkTreeIter* it, int column, const rt::Value& v);

// The model of a GLISTSTORE / GTREESTORE object, or a pointer to one.
GtkTreeModel* modelOf(const rt::Value& v);

}  // namespace kit::obj
