// The kit's functions over top-level windows, the screen and the clipboard.
#include <gtk/gtk.h>

#include "kit/fn_args.h"
#include "kit/kit.h"
#include "rt/registry.h"

namespace kit::fn {

namespace {

using rt::Args;
using rt::Fn;
using rt::Value;

using WindowAction = void (*)(GtkWindow*);

Fn windowAction(const char* name, WindowAction action) {
    return [name, action](Args& a) -> Value {
        auto* w = objectArg<GtkWindow>(a, 0, GTK_TYPE_WINDOW);
        if (!w) return fail(name, a);
        action(w);
        return {};
    };
}

// The default screen's figures; 0 without a display.
Fn screenFigure(gint (*figure)()) {
    return [figure](Args&) -> Value {
        if (!gdk_display_get_default()) return Value(0);
        return Value(figure());
    };
}

void registerWindowFunctions() {
    define("GTK_WINDOW_ICONIFY", windowAction("GTK_WINDOW_ICONIFY", gtk_window_iconify));
    define("GTK_WINDOW_DEICONIFY", windowAction("GTK_WINDOW_DEICONIFY", gtk_window_deiconify));
    define("GTK_WINDOW_UNFULLSCREEN", windowAction("GTK_WINDOW_UNFULLSCREEN", gtk_window_unfullscreen));
    // The width and height go into the second and third arguments when passed by reference,
    // and come back as the array {width, height}.
    define("GTK_WINDOW_GET_SIZE", [](Args& a) -> Value {
        auto* w = objectArg<GtkWindow>(a, 0, GTK_TYPE_WINDOW);
        if (!w) return fail("GTK_WINDOW_GET_SIZE", a);
        gint width = 0, height = 0;
        gtk_window_get_size(w, &width, &height);
        setOut(a, 1, Value(width));
        setOut(a, 2, Value(height));
        return Value(rt::newArray({Value(width), Value(height)}));
    });
    define("GDK_SCREEN_WIDTH", screenFigure(gdk_screen_width));
    define("GDK_SCREEN_HEIGHT", screenFigure(gdk_screen_height));
    define("GDK_SCREEN_WIDTH_MM", screenFigure(gdk_screen_width_mm));
    define("GDK_SCREEN_HEIGHT_MM", screenFigure(gdk_screen_height_mm));
    // (clipboard, text [, length]): the clipboard is a GtkClipboard pointer, or no value for
    // the desktop's clipboard; the short form (text [, length]) means the same. The length
    // counts bytes of the text (-1 or absent: all of it).
    define("GTK_CLIPBOARD_SET_TEXT", [](Args& a) -> Value {
        size_t t = arg(a, 0).isText() ? 0 : 1;
        GtkClipboard* clipboard = nullptr;
        if (t == 1 && !arg(a, 0).isNil()) {
            clipboard = objectArg<GtkClipboard>(a, 0, GTK_TYPE_CLIPBOARD);
            if (!clipboard) return fail("GTK_CLIPBOARD_SET_TEXT", a);
        }
        const Value& text = arg(a, t);
        std::optional<int> len = arg(a, t + 1).isNil() ? std::optional<int>(-1) : intArg(a, t + 1);
        if (!text.isText() || !len || *len < -1) return fail("GTK_CLIPBOARD_SET_TEXT", a);
        if (!clipboard) {
            if (!gdk_display_get_default()) return {};
            clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        }
        std::string_view bytes = text.text();
        if (*len >= 0 && static_cast<size_t>(*len) < bytes.size()) bytes = bytes.substr(0, static_cast<size_t>(*len));
        std::string u = utf8(bytes);
        gtk_clipboard_set_text(clipboard, u.data(), static_cast<gint>(u.size()));
        return {};
    });
}

const rt::SurfaceRegistrar registrar(registerWindowFunctions);

}  // namespace

}  // namespace kit::fn
