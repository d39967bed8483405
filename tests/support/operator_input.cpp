#include "support/operator_input.h"

#include <gdk/gdkx.h>

#include <sstream>

#include "support/gui_fixture.h"

// Xlib's macros come last: they clash with GoogleTest's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace support {

namespace {

Display* xDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Runs what is pending in the GUI loop a few times, letting the X server's events arrive.
void settle(int rounds = 5) {
    for (int r = 0; r < rounds; ++r) {
        XSync(xDisplay(), False);
        g_usleep(2000);
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
}

// The GDK window that takes the pointer's events for `w`: a button's input window, otherwise
// the widget's own window (a widget without one draws in its parent's).
GdkWindow* inputWindow(GtkWidget* w) {
    if (GTK_IS_BUTTON(w) && GTK_BUTTON(w)->event_window) return GTK_BUTTON(w)->event_window;
    return w->window;
}

bool viewable(Window xid) {
    XWindowAttributes at;
    return XGetWindowAttributes(xDisplay(), xid, &at) && at.map_state == IsViewable;
}

// The deepest X window under the pointer.
Window windowUnderPointer() {
    Display* dpy = xDisplay();
    Window cur = DefaultRootWindow(dpy), root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    while (XQueryPointer(dpy, cur, &root, &child, &rx, &ry, &wx, &wy, &mask) && child != None) cur = child;
    return cur;
}

// `inner` is `outer` or lies inside it.
bool within(Window inner, Window outer) {
    Display* dpy = xDisplay();
    Window root = DefaultRootWindow(dpy);
    for (Window w = inner; w && w != root;) {
        if (w == outer) return true;
        Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, w, &r, &parent, &kids, &n)) return false;
        if (kids) XFree(kids);
        w = parent;
    }
    return false;
}

// Counts the presses and releases of the first button that reach a widget while it lives.
struct Presses {
    GtkWidget* widget;
    gulong onPress = 0, onRelease = 0;
    int pressed = 0, released = 0;
    explicit Presses(GtkWidget* w) : widget(w) {
        g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
        onPress = g_signal_connect(widget, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer p) -> gboolean {
            if (e->button == 1 && e->type == GDK_BUTTON_PRESS) ++static_cast<Presses*>(p)->pressed;
            return FALSE;
        }), this);
        onRelease = g_signal_connect(widget, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer p) -> gboolean {
            if (e->button == 1) ++static_cast<Presses*>(p)->released;
            return FALSE;
        }), this);
    }
    ~Presses() {
        if (!widget) return;
        g_signal_handler_disconnect(widget, onPress);
        g_signal_handler_disconnect(widget, onRelease);
        g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
};

std::string describe(GtkWidget* w) {
    std::ostringstream out;
    out << G_OBJECT_TYPE_NAME(w);
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)))
        out << " \"" << gtk_button_get_label(GTK_BUTTON(w)) << "\"";
    return out.str();
}

}  // namespace

::testing::AssertionResult pointerClickAt(GtkWidget* w, int x, int y, int clicks) {
    if (!w) return ::testing::AssertionFailure() << "no widget to press";
    const std::string name = describe(w);
    GtkWidget* top = gtk_widget_get_toplevel(w);
    if (!GTK_WIDGET_TOPLEVEL(top)) return ::testing::AssertionFailure() << name << " is in no window";

    // Mapped, with a size, on a window the X server shows, and wholly inside that window. A
    // window that has just grown may take a moment to be given its new size: the checks are
    // made again until they hold or the time is up.
    GdkWindow* input = nullptr;
    int left = 0, topY = 0, right = 0, bottom = 0;
    auto mapped = [&] {
        input = inputWindow(w);
        return gtk_widget_get_mapped(w) && input && w->allocation.width > 1 && w->allocation.height > 1 &&
               top->window && viewable(GDK_WINDOW_XID(top->window));
    };
    auto inside = [&] {
        const GtkAllocation& a = w->allocation;
        return gtk_widget_translate_coordinates(w, top, 0, 0, &left, &topY) &&
               gtk_widget_translate_coordinates(w, top, a.width, a.height, &right, &bottom) && left >= 0 &&
               topY >= 0 && right <= top->allocation.width && bottom <= top->allocation.height;
    };
    pumpUntil([&] { return mapped() && inside(); }, 3000);
    if (!mapped()) return ::testing::AssertionFailure() << name << " is not mapped in a shown window";
    if (!inside())
        return ::testing::AssertionFailure()
               << name << " at " << left << "," << topY << " to " << right << "," << bottom
               << " is outside its window of " << top->allocation.width << "x" << top->allocation.height;
    int px = 0, py = 0;
    gtk_widget_translate_coordinates(w, top, x, y, &px, &py);
    int ox = 0, oy = 0;
    gdk_window_get_origin(top->window, &ox, &oy);
    px += ox;
    py += oy;

    Display* dpy = xDisplay();
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), px, py, CurrentTime);
    XSync(dpy, False);
    // The X server finds the widget's top-level window under the pointer (no other window
    // covers the place), and GDK the widget's own window (or one inside it) there.
    if (!within(windowUnderPointer(), GDK_WINDOW_XID(top->window)))
        return ::testing::AssertionFailure() << name << " at " << px << "," << py
                                             << " is covered by another window";
    GdkWindow* at = gdk_display_get_window_at_pointer(gdk_display_get_default(), nullptr, nullptr);
    while (at && at != input) at = gdk_window_get_parent(at);
    if (!at)
        return ::testing::AssertionFailure() << name << " at " << px << "," << py
                                             << " is not under the pointer";

    Presses presses(w);
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    }
    XSync(dpy, False);
    // Handled once the releases have reached the widget (a button clicks on its release), or
    // the widget went with them. A widget whose press hands the pointer on elsewhere may see
    // no release: once its presses have come, the releases get a short while more.
    if (!pumpUntil([&] { return !presses.widget || presses.released >= clicks || presses.pressed >= clicks; },
                   3000))
        return ::testing::AssertionFailure() << name << " did not take the press";
    if (presses.widget && presses.released < clicks)
        pumpUntil([&] { return !presses.widget || presses.released >= clicks; }, 200);
    settle(2);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pointerClick(GtkWidget* w) {
    if (!w) return ::testing::AssertionFailure() << "no widget to press";
    pumpUntil([&] { return gtk_widget_get_mapped(w) && w->allocation.width > 1; }, 3000);
    return pointerClickAt(w, w->allocation.width / 2, w->allocation.height / 2);
}

::testing::AssertionResult focusWindow(GtkWidget* toplevel) {
    if (!toplevel || !GTK_IS_WINDOW(toplevel)) return ::testing::AssertionFailure() << "no window to focus";
    if (!pumpUntil([&] { return toplevel->window && viewable(GDK_WINDOW_XID(toplevel->window)); }, 3000))
        return ::testing::AssertionFailure() << "the window is not shown";
    gtk_window_present(GTK_WINDOW(toplevel));
    if (!pumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(toplevel)) != FALSE; }, 3000))
        return ::testing::AssertionFailure() << "the window did not get the keyboard focus";
    return ::testing::AssertionSuccess();
}

void pressKeys(std::initializer_list<unsigned long> chord) {
    Display* dpy = xDisplay();
    for (unsigned long sym : chord) XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), True, CurrentTime);
    for (auto it = std::rbegin(chord); it != std::rend(chord); ++it)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *it), False, CurrentTime);
    settle();
}

void typeKeys(const std::string& text) {
    Display* dpy = xDisplay();
    for (char c : text) {
        KeySym sym = static_cast<unsigned char>(c);  // printable ASCII: the key symbol is the code
        KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code) {
            ADD_FAILURE() << "no key types '" << c << "'";
            continue;
        }
        bool shift = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
        if (shift) XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Shift_L), True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Shift_L), False, CurrentTime);
    }
    settle();
}

}  // namespace support
