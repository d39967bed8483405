// SALIDA, the program's exit for run-time modules, and ONCHECKRESIZE, which looks at the main
// window's size and does nothing with it.
#include <gtk/gtk.h>

#include "kit/window.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/kit_build.h"
#include "shell/module_windows.h"

namespace shell {

namespace {

// Closes the main window the way its own close would: a kit window by its End (which asks
// bEnd), any other window object through the window's end check.
void closeMainWindow(const rt::Value& wnd) {
    const rt::ObjectRef& obj = wnd.object();
    if (obj->cls()->findMethod("End")) {
        rt::send(obj, "End");
        return;
    }
    if (GtkWidget* w = windowWidgetOf(wnd)) kit::Window(w).close();
}

}  // namespace

void salida() {
    if (rt::hasPublic("oWnd")) {
        rt::Value wnd = rt::readPublic("oWnd");
        if (wnd.isObject()) closeMainWindow(wnd);
    }
    // Whatever the window's end check answered: the quit leaves every nested loop, and the
    // outermost level runs the exit procedures and ends with this code.
    rt::quit(0);
}

void onCheckResize() {
    if (!rt::hasPublic("oWnd")) return;
    if (GtkWidget* w = windowWidgetOf(rt::readPublic("oWnd"))) {
        gint width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(w), &width, &height);
    }
}

namespace {

void registerExit() {
    rt::defineFunction("SALIDA", [](rt::Args&) -> rt::Value { salida(); });
    rt::defineFunction("ONCHECKRESIZE", [](rt::Args&) -> rt::Value {
        onCheckResize();
        return {};
    });
}

const rt::SurfaceRegistrar registrar(&registerExit);

}  // namespace

}  // namespace shell
