/*
 * Maps a value to its top-level window's GtkWidget, or null.
 */
#include "shell/kit_build.h"

#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/pointers.h"
#include "rt/registry.h"

namespace shell {

GtkWidget* windowWidgetOf(const rt::Value& v) {
    GtkWidget* w = kit::obj::widgetOf(v);
    if (!w && v.isObject() && !kit::obj::kitObject(v))
        return static_cast<GtkWidget*>(kit::instanceOf(v, GTK_TYPE_WINDOW));
    // A bound widget that is not a window gives null.
    return w && GTK_IS_WINDOW(w) ? w : nullptr;
}

}  // namespace shell
