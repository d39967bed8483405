// Keys of the numeric keypad for the entry tests, sent through the X server with NumLock on.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gentry_driver.h"

// Xlib's macros come last: they clash with GoogleTest's names.
#include <gdk/gdkx.h>

namespace entrytest {

void keypadKey(GtkWidget* w, guint keyval) {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n) || n == 0) {
        ADD_FAILURE() << "no key for " << keyval;
        return;
    }
    GdkWindow* win = gtk_widget_get_toplevel(w)->window;
    XKeyEvent xev = {};
    xev.display = GDK_WINDOW_XDISPLAY(win);
    xev.window = GDK_WINDOW_XID(win);
    xev.root = GDK_WINDOW_XID(gdk_get_default_root_window());
    xev.keycode = keys[0].keycode;
    xev.state = keys[0].level == 1 ? Mod2Mask : 0;
    xev.same_screen = True;
    g_free(keys);
    for (int type : {KeyPress, KeyRelease}) {
        xev.type = type;
        XSendEvent(xev.display, xev.window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&xev));
    }
}

}  // namespace entrytest
