#include "shell/kit_build.h"

#include <gtk/gtk.h>

#include "kit/obj.h"
#include "rt/registry.h"

namespace shell {

rt::ObjectRef kitNew(std::string_view cls, rt::Args own, const Place& place) {
    const size_t n = own.size();
    own.resize(n + kit::obj::kTailArgs);
    own[n] = place.parent;
    own[n + 1] = place.expand;
    own[n + 2] = place.fill;
    if (place.container) own[n + 4] = true;
    if (place.width > 0 || place.height > 0) {
        own[n + kit::obj::kPlacementArgs] = place.width;
        own[n + kit::obj::kPlacementArgs + 1] = place.height;
    }
    rt::Value obj = rt::send(rt::call(cls), "New", own);
    return obj.object();
}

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
