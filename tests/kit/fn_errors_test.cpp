// Wrong arguments to the kit's functions by name are the runtime's argument error, and nothing
// reaches GTK: no widget, a widget or GTK object of the wrong kind, values out of range.
#include <gtk/gtk.h>

#include <string>

#include "kit/fn_fixture.h"
#include "rt/object.h"

namespace {

using kitfn::kitObject;
using kitfn::ptr;
using rt::Value;

using KitFunctionErrors = kitfn::KitFunctions;

// Each case names a function and arguments that are wrong for it. The loop demands that each call
// records exactly one error: general code EG_ARG, subcode 3012, the function's name as its
// operation, and a result whose logical() is false. The checks after the loop show that no case
// changed the widgets.
TEST_F(KitFunctionErrors, WrongArgumentsAreArgumentErrors) {
    GtkWidget* win = window();
    // The widgets are packed into one box so that the label has a parent; the viewport case relies
    // on that to be refused.
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    GtkWidget* label = gtk_label_new("x");
    GtkWidget* notebook = gtk_notebook_new();
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* entry = gtk_entry_new();
    // Two columns, text then integer: column 0 is the text column, and column 2 does not exist.
    GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    GtkTreeIter it;
    // One row, so path "0" is a real row and the model-reading cases fail only on the column or
    // the model.
    gtk_list_store_append(store, &it);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The tree view keeps its own reference, so ptr(store) stays valid while the view lives.
    g_object_unref(store);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), notebook, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), scrolled, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), view, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(win), box);
    // A GDK object that is not a widget, given where a widget belongs.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    // A button-press event, given where an expose event belongs.
    GdkEvent* button = gdk_event_new(GDK_BUTTON_PRESS);
    // An object of a class without pWidget.
    auto plain = std::make_shared<rt::Class>("KITFN_PLAIN");
    plain->addMember("cText");
    // An instance with only cText, so no pWidget can be looked up on it.
    Value noWidget(plain->instantiate());

    struct Case {
        const char* function;
        rt::Args args;
    };
    const Case cases[] = {
        {"GTK_WIDGET_DESTROY", {Value("label")}},
        {"GTK_WIDGET_DESTROY", {Value()}},
        {"GTK_WIDGET_DESTROY", {noWidget}},
        {"GTK_WIDGET_DESTROY", {ptr(pixbuf)}},
        {"GTK_WIDGET_SET_SIZE_REQUEST", {ptr(label), -2, 10}},
        {"GTK_WIDGET_SET_SIZE_REQUEST", {ptr(label), Value("10"), 10}},
        {"GTK_WIDGET_SET_SIZE_REQUEST", {ptr(label), 1e12, 10}},
        {"GTK_WIDGET_MODIFY_FG", {ptr(label), 0, Value("no such colour")}},
        {"GTK_WIDGET_MODIFY_BASE", {ptr(label), 5, Value("red")}},
        {"HB_GTK_WIDGET_MODIFY_BG", {ptr(label), 0, 255}},
        {"GTK_WIDGET_MODIFY_FONT", {ptr(label), 12}},
        {"GTK_MISC_SET_ALIGNMENT", {ptr(notebook), 0.5, 0.5}},
        {"GTK_MISC_SET_ALIGNMENT", {ptr(label), 5, -3}},
        {"GTK_MISC_SET_ALIGNMENT", {ptr(label), 0.5, 1.01}},
        {"GTK_MISC_SET_ALIGNMENT", {ptr(label), -0.01, 0.5}},
        {"GTK_CONTAINER_SET_BORDER_WIDTH", {ptr(label), 3}},
        {"GTK_CONTAINER_SET_BORDER_WIDTH", {ptr(box), -1}},
        {"GTK_SCROLLED_WINDOW_ADD_WITH_VIEWPORT", {ptr(scrolled), ptr(label)}},  // label has a parent
        {"GTK_SCROLLED_WINDOW_ADD_WITH_VIEWPORT", {ptr(box), ptr(gtk_label_new("y"))}},
        {"GTK_NOTEBOOK_SET_TAB_LABEL_TEXT", {ptr(notebook), ptr(label), Value("t")}},  // not a page
        {"GTK_NOTEBOOK_GET_TAB_LABEL_TEXT", {ptr(notebook), ptr(label)}},
        {"GTK_ENTRY_SET_ICON_FROM_ICON_NAME", {ptr(entry), 2, Value("edit-find")}},
        {"GTK_ENTRY_SET_ICON_FROM_ICON_NAME", {ptr(label), 0, Value("edit-find")}},
        {"GTK_WINDOW_ICONIFY", {ptr(label)}},
        {"GTK_WINDOW_GET_SIZE", {kitObject(box)}},
        {"GTK_CLIPBOARD_SET_TEXT", {ptr(label), Value("x")}},
        {"GTK_CLIPBOARD_SET_TEXT", {Value(), 42}},
        {"GTK_CLIPBOARD_SET_TEXT", {Value("x"), -2}},
        {"GTK_TREE_VIEW_SET_HEADERS_VISIBLE", {ptr(view), 1}},
        {"GTK_TREE_VIEW_SET_ENABLE_SEARCH", {ptr(label), true}},
        {"GTK_TREE_SELECTION_SET_MODE", {ptr(view), 4}},
        {"GTK_TREE_SELECTION_GET_SELECTED_ROWS", {ptr(store)}},
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), ptr(label)}},  // no path of the kit
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), Value("a:b")}},
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), -1}},
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), Value("-1")}},
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), Value("")}},
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), Value("1::2")}},
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), Value("99999999999")}},
        {"GTK_TREE_PATH_NEW_FROM_STRING", {0}},
        {"HB_GTK_TREE_MODEL_GET_LONG", {ptr(store), Value("0"), 0}},  // a text column
        {"HB_GTK_TREE_MODEL_GET_LONG", {ptr(store), Value("0"), 2}},
        {"HB_GTK_TREE_MODEL_GET_LONG", {ptr(label), Value("0"), 1}},
        {"GDK_PIXBUF_NEW", {0, true, 16, 4, 4}},
        {"GDK_PIXBUF_NEW", {1, true, 8, 4, 4}},
        {"GDK_PIXBUF_NEW", {0, true, 8, 0, 4}},
        {"GDK_PIXBUF_NEW_FROM_FILE", {Value()}},
        {"GDK_PIXBUF_GET_WIDTH", {ptr(label)}},
        {"GDK_PIXBUF_UNREF", {Value()}},
        {"HB_GET_EVENTEXPOSE_AREA_X", {Value(button, kit::kEventPointer)}},  // no expose event
        {"HB_GET_EVENTEXPOSE_AREA_WIDTH", {Value()}},
        {"HB_GET_WIDGET_WINDOW", {ptr(pixbuf)}},
        {"GDK_DRAW_RGB_IMAGE_DITHALIGN", {ptr(label), Value(), 0, 0, 4, 4, 0, Value(gdk_pixbuf_get_pixels(pixbuf), kit::kPixelsPointer), 12, 0, 0}},
        {"GTK_MESSAGE_DIALOG_NEW", {Value(), 0, 9, 1, Value("x")}},
        {"GTK_MESSAGE_DIALOG_NEW", {Value(), 8, 0, 1, Value("x")}},
        {"GTK_MESSAGE_DIALOG_NEW", {ptr(label), 0, 0, 1, Value("x")}},
        {"GTK_DIALOG_RUN", {ptr(win)}},
        {"GLADE_XML_NEW", {Value(), Value("root")}},
        {"MSGINFO", {12}},
        {"UTF_8", {12}},
        {"_UTF_8", {Value()}},
    };
    // The pixbuf and event are freed after the loop. The widgets go when the fixture destroys the
    // window in TearDown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The count before each call lets every case be checked for exactly one new error.
        size_t before = errors.errors.size();
        Value got = call(c.function, c.args);
        // ASSERT stops the whole test at the first case that records no error or more than one, so
        // later cases do not run on a broken count.
        ASSERT_EQ(errors.errors.size(), before + 1);
        const testsupport::RecordedError& e = errors.errors.back();
        EXPECT_EQ(e.genCode, rt::EG_ARG);
        EXPECT_EQ(e.subCode, 3012);
        // The recorded operation is compared in upper case, and every name in the table is already
        // upper case.
        EXPECT_EQ(rt::upper(e.operation), c.function);
        EXPECT_TRUE(got.logical() == false);
    }
    // Nothing was done to the widgets.
    EXPECT_EQ(gtk_widget_get_parent(label), box);
    // The label is still a live label and still packed in the box, so neither the destroy cases
    // nor the viewport case touched it.
    EXPECT_TRUE(GTK_IS_LABEL(label));
    // The scrolled window has no child: the refused viewport call added nothing.
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(scrolled)), nullptr);
    gdk_event_free(button);
    g_object_unref(pixbuf);
}

}  // namespace
