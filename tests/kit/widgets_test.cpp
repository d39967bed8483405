// The widgets the host's windows are built from, put together as the error window and the
// splash put them together.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "kit/kit.h"
#include "kit/widgets.h"
#include "kit/window.h"
#include "support/gui_fixture.h"

namespace {

using KitWidgets = support::GuiTest;
using support::later;

// Delivers a focus-out to the widget through gtk_widget_send_focus_change, the path that reaches a
// handler registered with onFocusOut.
void sendFocusOut(GtkWidget* w) {
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    // gdk_event_free drops a reference on the event's window, so one is taken here to keep the
    // toplevel's GDK window alive past the free.
    ev->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(w))));
    ev->focus_change.in = FALSE;
    gtk_widget_send_focus_change(w, ev);
    gdk_event_free(ev);
}

TEST_F(KitWidgets, ErrorWindowLayout) {
    kit::Window w("Errores");
    kit::VBox box;
    kit::Label description;
    description.setMarkup("<span foreground=\"green\"><i>Error Description:</i> x &amp; y</span>");
    kit::Expander details("<b>Pulse for view</b>");
    kit::ScrolledWindow scroll;
    scroll.setPolicy(kit::ScrolledWindow::Policy::Automatic, kit::ScrolledWindow::Policy::Automatic);
    scroll.setSizeRequest(400, 400);
    kit::TextView log;
    log.setMargins(10, 20);
    log.setEditable(true);
    // The CR LF is kept as it stands; only the byte above 0x7F becomes two UTF-8 bytes, as the
    // check after showAll expects.
    log.setText("L\xednea 1\r\n");  // ISO-8859-1 in, UTF-8 out
    std::string seenOnFocusOut;
    log.onFocusOut([&] { seenOnFocusOut = log.text(); });
    scroll.add(log);
    details.add(scroll);
    int toggles = 0;
    details.onToggled([&] {
        ++toggles;
        w.centre(true);
    });
    kit::HBox buttons;
    kit::Button quit("_QUIT"), save("_Save error.log");
    save.setCaptionFont("Sans italic bold 13");
    EXPECT_TRUE(save.setBackground(kit::State::Normal, "red"));
    EXPECT_TRUE(save.setBackground(kit::State::Prelight, "yellow"));
    EXPECT_TRUE(save.setCaptionColour(kit::State::Normal, "white"));
    EXPECT_TRUE(save.setCaptionColour(kit::State::Prelight, "red"));
    // An unknown colour name is reported by a false return, and the earlier colours stay as set.
    EXPECT_FALSE(save.setBackground(kit::State::Normal, "no such colour"));
    buttons.pack(quit, true, true);
    buttons.pack(save, false, false);
    box.pack(description, false, false);
    box.pack(details, true, true);
    box.pack(buttons, false, false);
    w.add(box);
    w.showAll();

    EXPECT_EQ(description.text(), "Error Description: x & y");
    EXPECT_EQ(log.text(), "L\xc3\xadnea 1\r\n");
    EXPECT_EQ(save.caption(), "_Save error.log");
    // The font and caption colours are set as modifiers on the button's child label, so that
    // child's modifier style is read, not the button's.
    GtkWidget* caption = gtk_bin_get_child(GTK_BIN(save.gtk()));
    GtkRcStyle* style = gtk_widget_get_modifier_style(caption);
    ASSERT_NE(style->font_desc, nullptr);
    // Pango sizes are points times PANGO_SCALE: 13 points is 13 × 1024 = 13312.
    EXPECT_EQ(pango_font_description_get_size(style->font_desc), 13 * PANGO_SCALE);
    // "red" parsed into 16-bit channels gives red 0xffff and green 0.
    EXPECT_EQ(style->fg[GTK_STATE_PRELIGHT].red, 0xffff);
    EXPECT_EQ(style->fg[GTK_STATE_PRELIGHT].green, 0);

    details.setExpanded(true);
    details.setExpanded(false);
    // Each of the two setExpanded calls fired onToggled once, and the last one left the expander
    // shut.
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(details.expanded());

    details.setExpanded(true);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(log.gtk()));
    // The cursor sits at the end of the set text, so the insertion lands after the CR LF, as the
    // expected text below shows.
    gtk_text_buffer_insert_at_cursor(buffer, "editado ", -1);
    sendFocusOut(log.gtk());
    // The callback reads the buffer at focus-out time, so it sees the typed edit as well as the
    // text from setText.
    EXPECT_EQ(seenOnFocusOut, "L\xc3\xadnea 1\r\neditado ");
    w.destroy();
}

TEST_F(KitWidgets, SplashLayout) {
    kit::Window w("");
    w.setDecorated(false);
    w.setSkipTaskbar(true);
    kit::VBox box(false, 0);
    box.setBorderWidth(20);
    kit::Image logo("icons/none.png");  // a missing file shows the broken-image icon
    kit::Label upper(""), lower("Inicializando Sistema...");
    upper.setSizeRequest(300, 20);
    lower.setSizeRequest(300, 20);
    kit::ProgressBar bar;
    bar.setSizeRequest(150, 50);
    box.pack(logo);
    box.pack(upper);
    box.pack(lower);
    box.pack(bar);
    w.add(box);
    w.centre();
    w.setModal(true);
    w.showAll();
    // Hidden after showAll, so the bar stays out of sight until it is shown again.
    bar.hide();
    EXPECT_FALSE(bar.visible());
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(w.gtk())));

    bar.show();
    bar.setFraction(1.0 / 3);
    EXPECT_DOUBLE_EQ(bar.fraction(), 1.0 / 3);
    // A fraction above 1 is clamped: 2.5 reads back as 1.0.
    bar.setFraction(2.5);
    EXPECT_DOUBLE_EQ(bar.fraction(), 1.0);
    lower.setText("Actualizando imagenes");
    // Lets pending GUI events run before the label is read back.
    kit::sysRefresh();
    EXPECT_EQ(lower.text(), "Actualizando imagenes");
    w.destroy();
}

}  // namespace
