#include "kit/child_check.h"

#include <gtk/gtk.h>

namespace kit {

namespace {

// The widget above `w`: its parent, or for a menu the widget it is attached to (a menu's own
// parent is the popup window GTK keeps for it).
GtkWidget* above(GtkWidget* w) {
    if (GTK_IS_MENU(w)) return gtk_menu_get_attach_widget(GTK_MENU(w));
    return gtk_widget_get_parent(w);
}

// True when `top` is `w` or above it.
bool isAtOrAbove(GtkWidget* top, GtkWidget* w) {
    for (; w; w = above(w)) {
        if (w == top) return true;
    }
    return false;
}

}  // namespace

bool canHold(GtkWidget* container, GtkWidget* child) {
    if (!container || !child || !GTK_IS_CONTAINER(container)) return false;
    if (GTK_IS_WINDOW(child) || gtk_widget_is_toplevel(child)) return false;
    if (gtk_widget_get_parent(child)) return false;
    if (GTK_IS_MENU_ITEM(child) != GTK_IS_MENU_SHELL(container)) return false;
    return !isAtOrAbove(child, container);
}

bool canAttachMenu(GtkWidget* owner, GtkWidget* menu) {
    if (!owner || !menu || !GTK_IS_MENU(menu)) return false;
    GtkWidget* attached = gtk_menu_get_attach_widget(GTK_MENU(menu));
    if (attached && attached != owner) return false;
    return !isAtOrAbove(menu, owner);
}

}  // namespace kit
