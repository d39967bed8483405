// The entry's popups: their slots, their window near the pointer, the owner window's modal flag,
// and the closers TEST (calendar) and TEST1 (keypad), offered by name.
#include "shell/popup.h"

#include <algorithm>

#include "kit/obj.h"
#include "kit/placed.h"
#include "rt/registry.h"
#include "shell/gentry.h"

namespace shell::entry {

namespace {

// The slot of a destroyed window no longer holds it.
void onPopupDestroy(GtkWidget* w, gpointer data) {
    auto* slot = static_cast<rt::Value*>(data);
    if (kit::obj::KitObject* k = kit::obj::kitObject(*slot); k && k->widget == w) *slot = rt::Value();
}

// TEST and TEST1: (flag, value, entry) -> true. Losing the focus closes the popup and makes
// the owner window modal.
rt::Value closer(rt::Value& slot, rt::Args& a) {
    const rt::Value& entry = kit::obj::arg(a, 2);
    if (entry.isObject())
        if (GtkWindow* owner = ownerWindow(entry.object())) gtk_window_set_modal(owner, TRUE);
    endSlot(slot);
    return true;
}

void registerClosers() {
    rt::defineFunction("TEST", [](rt::Args& a) { return closer(calendarWindowSlot(), a); });
    rt::defineFunction("TEST1", [](rt::Args& a) { return closer(keypadWindowSlot(), a); });
}

const rt::SurfaceRegistrar registrar(&registerClosers);

}  // namespace

// The slots live for the whole process (never destroyed at exit, after the toolkit).
rt::Value& keypadWindowSlot() {
    static auto* slot = new rt::Value();
    return *slot;
}

rt::Value& calendarWindowSlot() {
    static auto* slot = new rt::Value();
    return *slot;
}

rt::Value& calendarSlot() {
    static auto* slot = new rt::Value();
    return *slot;
}

void endSlot(rt::Value& slot) {
    rt::Value window = slot;
    slot = rt::Value();
    if (window.isObject() && kit::obj::widgetOf(window)) rt::send(window, "End");
}

GtkWindow* ownerWindow(const rt::ObjectRef& entry) {
    rt::Value get = entry->slot(slots().oGet);
    if (!get.isObject()) return nullptr;
    GtkWidget* w = kit::obj::widgetOf(rt::send(get, "Cargo"));
    return w && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}

rt::Value makePopupWindow(rt::Value& slot) {
    rt::Value window = kit::obj::newPlaced("GWINDOW", {"", 0, 0});
    rt::send(window, "SetTypeHint", {int(GDK_WINDOW_TYPE_HINT_DIALOG)});
    rt::send(window, "SetSize", {0, 0});
    rt::send(window, "SetDecorated", {false});
    rt::send(window, "SkipTaskbar", {true});
    if (GtkWidget* w = kit::obj::widgetOf(window))
        g_signal_connect(w, "destroy", G_CALLBACK(onPopupDestroy), &slot);
    slot = window;
    return window;
}

rt::Value popupBox(const rt::Value& window, bool vertical) {
    return kit::obj::newPlaced("GBOXVH", {vertical, false, 0}, {window});
}

int popupLeft(int x, int back) { return x > 110 ? x - back : x + 100; }

GdkPoint placeNearPointer(const rt::Value& window, int back, int down) {
    rt::send(window, "SetResizable", {false});
    rt::send(window, "Unmaximize");
    rt::send(window, "SetTitle", {""});
    rt::send(window, "SetPosition", {int(GTK_WIN_POS_MOUSE)});
    rt::send(window, "KeepAbove", {true});
    GtkWidget* w = kit::obj::widgetOf(window);
    if (!w) return {0, 0};
    gint x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w), &x, &y);
    GdkPoint at{popupLeft(x, back), y + down};
    rt::send(window, "Move", {at.x, at.y});
    return at;
}

void keepOnPointerMonitor(const rt::Value& window, GdkPoint at) {
    GtkWidget* w = kit::obj::widgetOf(window);
    if (!w) return;
    GdkScreen* screen = nullptr;
    gint px = 0, py = 0;
    gdk_display_get_pointer(gtk_widget_get_display(w), &screen, &px, &py, nullptr);
    if (!screen) return;
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_point(screen, px, py), &monitor);
    GtkRequisition size;
    gtk_widget_size_request(w, &size);
    // Right and bottom first, so that a popup larger than the monitor keeps its top left on it.
    GdkPoint to = at;
    to.x = std::max(std::min(to.x, monitor.x + monitor.width - size.width), monitor.x);
    to.y = std::max(std::min(to.y, monitor.y + monitor.height - size.height), monitor.y);
    if (to.x != at.x || to.y != at.y) rt::send(window, "Move", {to.x, to.y});
}

void closeOnFocusOut(const rt::Value& window, const char* name, const rt::ObjectRef& entry) {
    std::string closerName = name;
    rt::Value block = rt::newBlock([closerName, entry](rt::Args& a) -> rt::Value {
        rt::Args args = {kit::obj::arg(a, 0), kit::obj::arg(a, 1), rt::Value(entry)};
        return rt::call(closerName, args);
    });
    rt::send(window, "Connect", {"focus-out-event", block});
}

void runModal(const rt::Value& window) {
    rt::send(window, "SetEscape", {true});
    rt::send(window, "SetModal", {true});
    rt::send(window, "Run");
}

}  // namespace shell::entry
