// Pointers the kit hands out are taken back only as what they are: a tree path, a pixbuf's
// pixels, an event or a pointer from outside the kit, given where a GTK object (or another
// kind) belongs, is the runtime's argument error, and nothing reads through it. Each call runs
// in a forked copy of the test, so that one that would crash the program fails its case alone.
#include <gtk/gtk.h>

#include <string>

#include "kit/fn_fixture.h"
#include "kit/pointers.h"
#include "support/child_process.h"
#include "support/kit_objects.h"

namespace {

using kitfn::ptr;
using rt::Value;

using KitPointerKinds = kitfn::KitFunctions;

TEST_F(KitPointerKinds, PointersOfAnotherKindAreArgumentErrors) {
    Value path = call("GTK_TREE_PATH_NEW_FROM_STRING", {Value("1")});
    Value pixbuf = call("GDK_PIXBUF_NEW", {0, false, 8, 4, 4});
    Value pixels = call("GDK_PIXBUF_GET_PIXELS", {pixbuf});
    ASSERT_TRUE(path.isPointer() && pixels.isPointer());
    GdkEvent* event = gdk_event_new(GDK_EXPOSE);
    Value eventArg(static_cast<void*>(event), kit::kEventPointer);
    int outside = 1;
    Value foreign(static_cast<void*>(&outside));  // a pointer the kit never gave
    // An object of a module's own class whose pWidget holds a path.
    auto cls = std::make_shared<rt::Class>("KITFN_HOLDER");
    cls->addMember("pWidget");
    rt::ObjectRef holder = cls->instantiate();
    holder->set("pWidget", path);
    GtkWidget* label = gtk_label_new("x");
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_INT);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    // A realized drawing area gives a GDK window and GC for the drawing function.
    GtkWidget* area = gtk_drawing_area_new();
    GtkWidget* win = window();
    gtk_container_add(GTK_CONTAINER(win), area);
    gtk_widget_show_all(win);
    ASSERT_TRUE(support::pumpUntil([&] { return gtk_widget_get_realized(area); }));
    Value drawable = call("HB_GET_WIDGET_WINDOW", {ptr(area)});
    Value gc = call("HB_GET_WIDGET_STYLE_BLACK_GC", {ptr(area)});

    struct Case {
        const char* function;
        rt::Args args;
    };
    const Case cases[] = {
        {"GTK_WIDGET_GET_STATE", {path}},
        {"GTK_WIDGET_SET_SIZE_REQUEST", {pixels, 10, 10}},
        {"GTK_WIDGET_DESTROY", {eventArg}},
        {"GTK_WIDGET_GET_STATE", {foreign}},
        {"GTK_WIDGET_GET_STATE", {Value(holder)}},
        {"GTK_WIDGET_MODIFY_FG", {path, 0, Value("red")}},
        {"GDK_PIXBUF_GET_WIDTH", {path}},
        {"GDK_PIXBUF_UNREF", {pixels}},
        {"GTK_TREE_SELECTION_GET_SELECTED_ROWS", {pixels}},
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), pixels}},
        {"GTK_TREE_SELECTION_PATH_IS_SELECTED", {ptr(view), ptr(label)}},
        {"HB_GTK_TREE_MODEL_GET_LONG", {eventArg, 0, 0}},
        {"HB_GET_EVENTEXPOSE_AREA_X", {pixels}},
        {"HB_GET_EVENTEXPOSE_AREA_WIDTH", {ptr(label)}},
        {"HB_GET_EVENTEXPOSE_AREA_Y", {path}},
        {"GDK_DRAW_RGB_IMAGE_DITHALIGN", {drawable, gc, 0, 0, 10, 10, 0, path, 30, 0, 0}},
        {"GDK_DRAW_RGB_IMAGE_DITHALIGN", {drawable, gc, 0, 0, 4, 4, 0, ptr(label), 12, 0, 0}},
        {"GTK_MESSAGE_DIALOG_NEW", {pixels, 0, 0, 1, Value("x")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The copy answers how many argument errors the call raised.
        std::string ended = test::runForked([&] {
            size_t before = argErrors();
            call(c.function, c.args);
            return static_cast<int>(argErrors() - before);
        });
        EXPECT_EQ(ended, "exit 1");
    }
    gdk_event_free(event);
    gtk_widget_destroy(label);
    gtk_widget_destroy(view);
    call("GDK_PIXBUF_UNREF", {pixbuf});
}

// The kit's classes take widget arguments (a parent, a radio group, an image's pixbuf) only from
// kit objects and GTK objects; another pointer counts as not given.
TEST_F(KitPointerKinds, ClassesTakeNoPointerOfAnotherKind) {
    Value path = call("GTK_TREE_PATH_NEW_FROM_STRING", {Value("0:1")});
    Value pixbuf = call("GDK_PIXBUF_NEW", {0, false, 8, 4, 4});
    Value pixels = call("GDK_PIXBUF_GET_PIXELS", {pixbuf});
    using support::make;
    using support::placed;
    // Each class made once here first: the copies then make their widgets without asking the
    // display anything (the style and settings are loaded already).
    make("GLABEL", placed(2, {"x"}, {}));
    make("GRADIOBUTTON", placed(7, {"x"}, {}));
    make("GIMAGE", placed(2, {"gtk-ok"}, {}));
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a label placed in pixels", [&] {
             Value l = make("GLABEL", placed(2, {"x"}, {pixels}));
             return rt::send(l, "pWidget").isPointer();
         }},
        {"a radio button grouped with a path", [&] {
             Value r = make("GRADIOBUTTON", placed(7, {"x", {}, {}, {}, {}, false, path}, {}));
             return rt::send(r, "pWidget").isPointer();
         }},
        {"an image from a path", [&] {
             Value i = make("GIMAGE", placed(2, {path}, {}));
             return rt::send(i, "GetPixbuf").pointer() == nullptr;
         }},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test::runForked([&] { return body() ? 0 : 1; }), "exit 0");
    }
    call("GDK_PIXBUF_UNREF", {pixbuf});
}

}  // namespace
