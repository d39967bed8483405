// Which child a container can take. GTK takes a widget into a container only when it is no
// top-level window, has no parent yet and is not the container or one of its ancestors (menus
// count as below the item or button they are attached to); a menu shell holds menu items and
// nothing else, and a menu item lives only in a menu shell. Anything else GTK refuses with a
// warning half-way, or takes and then crashes on, so every place of the kit that adds a child
// or attaches a menu asks here first and leaves everything as it was when the answer is no.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace kit {

// True when `container` can take `child` as a new child.
bool canHold(GtkWidget* container, GtkWidget* child);

// True when `menu` (a GtkMenu) can be attached to `owner` (a menu item's submenu, a tool
// button's drop-down): the menu is attached to nothing else and is not above the owner.
bool canAttachMenu(GtkWidget* owner, GtkWidget* menu);

}  // namespace kit
