#include "shell/kit_build.h"

#include <gtk/gtk.h>

#include "kit/obj.h"
#include "rt/registry.h"

namespace shell {

GtkWidget* windowWidgetOf(const rt::Value& v) {
    GtkWidget* w = kit::obj::widgetOf(v);
    if (!w && v.isObject() && !kit::obj::kitObject(v)) {
        long slot = v.object()->cls()->findMember("pWidget");
        if (slot >= 0) {
            rt::Value p = v.object()->slot(static_cast<size_t>(slot));
            if (p.isPointer()) w = static_cast<GtkWidget*>(p.pointer());
        }
    }
    return w && GTK_IS_WINDOW(w) ? w : nullptr;
}

}  // namespace shell
