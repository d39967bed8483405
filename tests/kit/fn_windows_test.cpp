// The kit's window, screen and clipboard functions by name on a real display.
#include <gtk/gtk.h>

#include <string>

#include "kit/fn_fixture.h"

namespace {

using kitfn::kitObject;
using kitfn::ptr;
using rt::Value;

using KitWindowFunctions = kitfn::KitFunctions;

std::string clipboardText(GdkAtom which) {
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(which));
    std::string s = t ? t : "<none>";
    g_free(t);
    return s;
}

TEST_F(KitWindowFunctions, ClipboardTextIsReadBack) {
    struct Case {
        rt::Args args;
        GdkAtom clipboard;
        std::string expected;
    };
    // In these cases a nil first argument means the default clipboard, and a lone argument is the
    // text. A count of 3 cuts "abcdef" to "abc", while -1 and a count past the end (99) keep the
    // whole text. A clipboard pointer as the first argument selects that clipboard, here the
    // primary selection.
    const Case cases[] = {
        {{Value(), Value("Ticket 0042")}, GDK_SELECTION_CLIPBOARD, "Ticket 0042"},
        // The short form, ISO-8859-1 in, UTF-8 on the clipboard.
        {{Value("Se\xf1or")}, GDK_SELECTION_CLIPBOARD, "Se\xc3\xb1or"},
        {{Value("abcdef"), Value(3)}, GDK_SELECTION_CLIPBOARD, "abc"},
        {{Value(), Value("todo"), Value(-1)}, GDK_SELECTION_CLIPBOARD, "todo"},
        {{ptr(gtk_clipboard_get(GDK_SELECTION_PRIMARY)), Value("primaria"), Value(99)},
         GDK_SELECTION_PRIMARY, "primaria"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        call("GTK_CLIPBOARD_SET_TEXT", c.args);
        EXPECT_EQ(clipboardText(c.clipboard), c.expected);
    }
    // No case may have raised an argument error.
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitWindowFunctions, ScreenFigures) {
    EXPECT_EQ(call("GDK_SCREEN_WIDTH").num(), gdk_screen_width());
    EXPECT_EQ(call("GDK_SCREEN_HEIGHT").num(), gdk_screen_height());
    EXPECT_EQ(call("GDK_SCREEN_WIDTH_MM").num(), gdk_screen_width_mm());
    EXPECT_EQ(call("GDK_SCREEN_HEIGHT_MM").num(), gdk_screen_height_mm());
    // The two positive checks stop the equalities above from passing when both sides are zero.
    EXPECT_GT(call("GDK_SCREEN_WIDTH").num(), 0);
    EXPECT_GT(call("GDK_SCREEN_HEIGHT_MM").num(), 0);
}

TEST_F(KitWindowFunctions, SizeIconifyAndFullscreen) {
    GtkWidget* w = window();
    gtk_window_resize(GTK_WINDOW(w), 300, 200);
    // The two nil arguments are filled with the width and height by reference, and the returned
    // array carries them too.
    rt::Args args{kitObject(w), Value(), Value()};
    Value size = rt::call("GTK_WINDOW_GET_SIZE", args);
    EXPECT_EQ(args[1].num(), 300);
    EXPECT_EQ(args[2].num(), 200);
    EXPECT_EQ(size.array()->at(1).num(), 300);
    EXPECT_EQ(size.array()->at(2).num(), 200);

    // Before and after the window is shown: the window manager may act or not, the window
    // stays and answers.
    call("GTK_WINDOW_ICONIFY", {ptr(w)});
    call("GTK_WINDOW_DEICONIFY", {ptr(w)});
    gtk_widget_show_all(w);
    // Iconify and fullscreen are only tried on a real window once it is mapped, and pumpUntil
    // fails the test if mapping never happens.
    ASSERT_TRUE(support::pumpUntil([&] { return gtk_widget_get_mapped(w) != FALSE; }));
    for (const char* f : {"GTK_WINDOW_ICONIFY", "GTK_WINDOW_DEICONIFY", "GTK_WINDOW_UNFULLSCREEN"}) {
        call(f, {kitObject(w)});
        // A predicate that is never true makes pumpUntil run events until its limit of 50 runs
        // out, giving the window manager time to act.
        support::pumpUntil([] { return false; }, 50);
        EXPECT_TRUE(GTK_IS_WINDOW(w)) << f;
    }
    gtk_window_fullscreen(GTK_WINDOW(w));
    call("GTK_WINDOW_UNFULLSCREEN", {ptr(w)});
    support::pumpUntil([] { return false; }, 50);
    // Called with the window alone, GTK_WINDOW_GET_SIZE still returns a two-element array.
    EXPECT_EQ(call("GTK_WINDOW_GET_SIZE", {ptr(w)}).array()->size(), 2u);
    EXPECT_EQ(argErrors(), 0u);
}

}  // namespace
