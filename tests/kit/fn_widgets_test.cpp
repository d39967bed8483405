// The kit's widget functions by name on a real window: size requests, colours and font,
// alignment, border, viewport, notebook tab labels, entry icons, state and destroy. Widgets are
// given both as kit objects and as pointer values.
#include <gtk/gtk.h>

#include "kit/fn_fixture.h"

namespace {

using kitfn::kitObject;
using kitfn::ptr;
using rt::Value;

// One shown window holds a box with a label, an entry, a notebook of two pages and an empty
// scrolled window, all reached directly through the fields.
class KitWidgetFunctions : public kitfn::KitFunctions {
protected:
    void SetUp() override {
        KitFunctions::SetUp();
        win = window();
        box = gtk_vbox_new(FALSE, 0);
        label = gtk_label_new("Taquilla");
        entry = gtk_entry_new();
        notebook = gtk_notebook_new();
        page1 = gtk_label_new("uno");
        page2 = gtk_label_new("dos");
        // The tab labels are plain labels, "Primera" and "Segunda", which the tab-text test reads
        // back.
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page1, gtk_label_new("Primera"));
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page2, gtk_label_new("Segunda"));
        scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), notebook, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(win), box);
        // Shown, so the widgets have styles in use that the colour and font checks can read.
        gtk_widget_show_all(win);
    }

    GtkWidget *win, *box, *label, *entry, *notebook, *page1, *page2, *scrolled;
};

TEST_F(KitWidgetFunctions, SizeRequestIsSetAndReadBack) {
    // Each check runs once with a kit object and once with a pointer value of the same label.
    for (Value w : {kitObject(label), ptr(label)}) {
        call("GTK_WIDGET_SET_SIZE_REQUEST", {w, 120, 40});
        gint width = 0, height = 0;
        gtk_widget_get_size_request(label, &width, &height);
        EXPECT_EQ(width, 120);
        EXPECT_EQ(height, 40);
        // By reference into the second and third arguments, and as the result.
        rt::Args args{w, Value(), Value()};
        // The lower-case name reaches the same function as the upper-case name called below.
        Value pair = rt::call("gtk_widget_get_size_request", args);
        EXPECT_EQ(args[1].num(), 120);
        EXPECT_EQ(args[2].num(), 40);
        ASSERT_TRUE(pair.isArray());
        EXPECT_EQ(pair.array()->at(1).num(), 120);
        EXPECT_EQ(pair.array()->at(2).num(), 40);
        // -1, -1 unsets the request, and reading it back gives -1.
        call("GTK_WIDGET_SET_SIZE_REQUEST", {w, -1, -1});
        EXPECT_EQ(call("GTK_WIDGET_GET_SIZE_REQUEST", {w}).array()->at(1).num(), -1);
    }
    EXPECT_EQ(argErrors(), 0u);
}

// Each function sets a colour for one state, which must appear in the modifier style and the style
// in use, then is cleared by a nil colour.
TEST_F(KitWidgetFunctions, ColoursAreModifiedAndUndone) {
    struct Case {
        const char* function;
        GtkRcFlags flag;
    };
    const Case cases[] = {
        {"GTK_WIDGET_MODIFY_FG", GTK_RC_FG},
        {"HB_GTK_WIDGET_MODIFY_BG", GTK_RC_BG},
        {"GTK_WIDGET_MODIFY_BASE", GTK_RC_BASE},
        {"GTK_WIDGET_MODIFY_TEXT", GTK_RC_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // "#ff8000" for the prelight state: each 8-bit channel is widened to 16 bits by repeating
        // its byte, so ff→0xffff, 80→0x8080 and 00→0.
        call(c.function, {kitObject(entry), Value(int(GTK_STATE_PRELIGHT)), Value("#ff8000")});
        GtkRcStyle* rc = gtk_widget_get_modifier_style(entry);
        // The flag for this function's colour field must be set for the prelight state.
        ASSERT_TRUE(rc->color_flags[GTK_STATE_PRELIGHT] & c.flag);
        // The colour field is picked by the flag.
        const GdkColor& colour = c.flag == GTK_RC_FG     ? rc->fg[GTK_STATE_PRELIGHT]
                                 : c.flag == GTK_RC_BG   ? rc->bg[GTK_STATE_PRELIGHT]
                                 : c.flag == GTK_RC_BASE ? rc->base[GTK_STATE_PRELIGHT]
                                                         : rc->text[GTK_STATE_PRELIGHT];
        EXPECT_EQ(colour.red, 0xffff);
        EXPECT_EQ(colour.green, 0x8080);
        EXPECT_EQ(colour.blue, 0);
        // The style in use shows it.
        const GtkStyle* style = gtk_widget_get_style(entry);
        const GdkColor& used = c.flag == GTK_RC_FG     ? style->fg[GTK_STATE_PRELIGHT]
                               : c.flag == GTK_RC_BG   ? style->bg[GTK_STATE_PRELIGHT]
                               : c.flag == GTK_RC_BASE ? style->base[GTK_STATE_PRELIGHT]
                                                       : style->text[GTK_STATE_PRELIGHT];
        EXPECT_EQ(used.red, 0xffff);
        // Named colours too; no value undoes the change.
        call(c.function, {ptr(entry), Value(int(GTK_STATE_NORMAL)), Value("navy")});
        EXPECT_TRUE(gtk_widget_get_modifier_style(entry)->color_flags[GTK_STATE_NORMAL] & c.flag);
        // Passing nil clears the flag for that state.
        call(c.function, {ptr(entry), Value(int(GTK_STATE_NORMAL)), Value()});
        EXPECT_FALSE(gtk_widget_get_modifier_style(entry)->color_flags[GTK_STATE_NORMAL] & c.flag);
    }
    EXPECT_EQ(argErrors(), 0u);
}

// The text is a Pango font description: "Sans Bold 17" gives size 17*PANGO_SCALE and bold weight.
TEST_F(KitWidgetFunctions, FontIsAPangoDescription) {
    call("GTK_WIDGET_MODIFY_FONT", {kitObject(label), Value("Sans Bold 17")});
    const PangoFontDescription* font = gtk_widget_get_style(label)->font_desc;
    EXPECT_EQ(pango_font_description_get_size(font), 17 * PANGO_SCALE);
    EXPECT_EQ(pango_font_description_get_weight(font), PANGO_WEIGHT_BOLD);
    // Passing nil removes the font from the modifier style.
    call("GTK_WIDGET_MODIFY_FONT", {ptr(label), Value()});
    EXPECT_EQ(gtk_widget_get_modifier_style(label)->font_desc, nullptr);
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitWidgetFunctions, AlignmentBorderAndViewport) {
    // Both values lie within 0..1, the range the error tests keep to.
    call("GTK_MISC_SET_ALIGNMENT", {kitObject(label), 1.0, 0.25});
    gfloat x = 0, y = 0;
    gtk_misc_get_alignment(GTK_MISC(label), &x, &y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.25f);

    // The box is given as a pointer value.
    call("GTK_CONTAINER_SET_BORDER_WIDTH", {ptr(box), 7});
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(box)), 7u);

    GtkWidget* inner = gtk_label_new("dentro");
    // A kit object for the scrolled window and a pointer for the unparented child. The child is
    // wrapped in a new viewport, which becomes the scrolled window's only child.
    call("GTK_SCROLLED_WINDOW_ADD_WITH_VIEWPORT", {kitObject(scrolled), ptr(inner)});
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scrolled));
    ASSERT_TRUE(GTK_IS_VIEWPORT(viewport));
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(viewport)), inner);
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitWidgetFunctions, NotebookTabLabelText) {
    // The notebook is a kit object and the page a pointer. The page's tab label text is returned.
    EXPECT_EQ(call("GTK_NOTEBOOK_GET_TAB_LABEL_TEXT", {kitObject(notebook), ptr(page2)}).text(), "Segunda");
    // The set is read back through GTK.
    call("GTK_NOTEBOOK_SET_TAB_LABEL_TEXT", {ptr(notebook), kitObject(page2), Value("Apuestas")});
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), page2), "Apuestas");
    // ISO-8859-1 goes in, GTK's UTF-8 comes back.
    call("GTK_NOTEBOOK_SET_TAB_LABEL_TEXT", {ptr(notebook), ptr(page1), Value("Pesta\xf1" "a")});
    EXPECT_EQ(call("GTK_NOTEBOOK_GET_TAB_LABEL_TEXT", {ptr(notebook), ptr(page1)}).text(), "Pesta\xc3\xb1" "a");
    // A tab label that is not a plain label has no text.
    gtk_notebook_set_tab_label(GTK_NOTEBOOK(notebook), page1, gtk_image_new());
    EXPECT_EQ(call("GTK_NOTEBOOK_GET_TAB_LABEL_TEXT", {ptr(notebook), ptr(page1)}).text(), "");
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitWidgetFunctions, EntryIconStateAndDestroy) {
    // Position 1 is the secondary icon.
    call("GTK_ENTRY_SET_ICON_FROM_ICON_NAME", {kitObject(entry), 1, Value("edit-find")});
    EXPECT_STREQ(gtk_entry_get_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY), "edit-find");
    // Passing nil clears the icon name.
    call("GTK_ENTRY_SET_ICON_FROM_ICON_NAME", {kitObject(entry), 1, Value()});
    EXPECT_EQ(gtk_entry_get_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY), nullptr);

    EXPECT_EQ(call("GTK_WIDGET_GET_STATE", {ptr(label)}).num(), GTK_STATE_NORMAL);
    gtk_widget_set_state(label, GTK_STATE_PRELIGHT);
    EXPECT_EQ(call("GTK_WIDGET_GET_STATE", {kitObject(label)}).num(), GTK_STATE_PRELIGHT);
    // An insensitive widget reports the insensitive state.
    gtk_widget_set_sensitive(label, FALSE);
    EXPECT_EQ(call("GTK_WIDGET_GET_STATE", {kitObject(label)}).num(), GTK_STATE_INSENSITIVE);

    // The weak pointer sets label to null when the widget is finalized, so the check after the
    // call shows the destroy really freed it.
    g_object_add_weak_pointer(G_OBJECT(label), reinterpret_cast<gpointer*>(&label));
    call("GTK_WIDGET_DESTROY", {kitObject(label)});
    EXPECT_EQ(label, nullptr);
    // None of the calls in this test raised an argument error.
    EXPECT_EQ(argErrors(), 0u);
}

}  // namespace
