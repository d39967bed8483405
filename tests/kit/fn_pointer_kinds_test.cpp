// Pointers the kit hands out are taken back only as what they are: a tree path, a pixbuf's
// pixels, an event or a pointer from outside the kit, given where a GTK object (or another
// kind) belongs, is the runtime's argument error, and nothing reads through it. Each call runs
// in a forked copy of the test, so that one that would crash the program fails its case alone.
#include <gtk/gtk.h>

#include <string>

#include "kit/fn_fixture.h"
#include "kit/obj.h"
#include "kit/pointers.h"
#include "support/child_process.h"
#include "support/kit_objects.h"

namespace {

using kitfn::ptr;
using rt::Value;

class KitPointerKinds : public kitfn::KitFunctions {
protected:
    // A drawing area shown in a window of its own, realized (or not, when the display never
    // maps it): its GDK window and GC are what the drawing functions take.
    GtkWidget* realizedArea() {
        GtkWidget* area = gtk_drawing_area_new();
        GtkWidget* win = window();
        gtk_container_add(GTK_CONTAINER(win), area);
        gtk_widget_show_all(win);
        support::pumpUntil([&] { return gtk_widget_get_realized(area); });
        return area;
    }
};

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
    GtkWidget* area = realizedArea();
    ASSERT_TRUE(gtk_widget_get_realized(area));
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

// A pointer is taken back only while what it points to lives: the saved pWidget of a destroyed
// widget, a widget or pixbuf that is freed, and the pixels of a freed pixbuf are refused with
// the argument error, never read.
TEST_F(KitPointerKinds, PointersPastTheirLifeAreArgumentErrors) {
    GtkWidget* area = realizedArea();
    ASSERT_TRUE(gtk_widget_get_realized(area));
    Value drawable = call("HB_GET_WIDGET_WINDOW", {ptr(area)});
    Value gc = call("HB_GET_WIDGET_STYLE_BLACK_GC", {ptr(area)});
    support::make("GLABEL", support::placed(2, {"x"}, {}));

    // Each case makes its pointer, ends its life, and gives the call that then uses it.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"the saved pWidget of a destroyed label", [&] {
             Value label = support::make("GLABEL", support::placed(2, {"x"}, {}));
             Value saved = rt::send(label, "pWidget");
             rt::send(label, "Destroy");
             call("GTK_WIDGET_SET_SIZE_REQUEST", {saved, 10, 10});
         }},
        {"a freed widget", [&] {
             GtkWidget* w = gtk_label_new("x");
             g_object_ref_sink(w);
             Value saved = ptr(w);
             g_object_unref(w);
             call("GTK_WIDGET_MODIFY_FG", {saved, 0, Value("red")});
         }},
        {"a freed pixbuf", [&] {
             Value pix = call("GDK_PIXBUF_NEW", {0, false, 8, 4, 4});
             call("GDK_PIXBUF_UNREF", {pix});
             call("GDK_PIXBUF_GET_PIXELS", {pix});
         }},
        {"the pixels of a freed pixbuf", [&] {
             Value pix = call("GDK_PIXBUF_NEW", {0, false, 8, 4, 4});
             Value pixels = call("GDK_PIXBUF_GET_PIXELS", {pix});
             call("GDK_PIXBUF_UNREF", {pix});
             call("GDK_DRAW_RGB_IMAGE_DITHALIGN", {drawable, gc, 0, 0, 4, 4, 0, pixels, 12, 0, 0});
         }},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        std::string ended = test::runForked([&] {
            size_t before = argErrors();
            body();
            return static_cast<int>(argErrors() - before);
        });
        EXPECT_EQ(ended, "exit 1");
    }
}

// GDK_DRAW_RGB_IMAGE_DITHALIGN reads no byte outside the pixbuf its pixels came from: more
// pixels across or down than it has, or rows too far apart for its bytes, are refused.
TEST_F(KitPointerKinds, RgbDrawingStaysWithinItsPixbuf) {
    GtkWidget* area = realizedArea();
    ASSERT_TRUE(gtk_widget_get_realized(area));
    GdkPixmap* pixmap = gdk_pixmap_new(gtk_widget_get_window(area), 40, 40, -1);
    Value drawable = ptr(pixmap);
    Value gc = call("HB_GET_WIDGET_STYLE_BLACK_GC", {ptr(area)});
    Value rgb = call("GDK_PIXBUF_NEW", {0, false, 8, 4, 4});
    Value rgba = call("GDK_PIXBUF_NEW", {0, true, 8, 4, 4});
    int rgbStride = static_cast<int>(call("GDK_PIXBUF_GET_ROWSTRIDE", {rgb}).num());
    Value rgbPixels = call("GDK_PIXBUF_GET_PIXELS", {rgb});
    Value rgbaPixels = call("GDK_PIXBUF_GET_PIXELS", {rgba});
    struct Case {
        const char* name;
        Value pixels;
        int width, height, stride;
        int errors;
    };
    const Case cases[] = {
        {"the whole pixbuf", rgbPixels, 4, 4, rgbStride, 0},
        {"a corner of it", rgbPixels, 2, 3, rgbStride, 0},
        {"the whole of four bytes a pixel", rgbaPixels, 4, 4, 16, 0},
        {"2000 x 2000 of 4 x 4", rgbPixels, 2000, 2000, 6000, 1},
        {"wider than the pixbuf", rgbPixels, 5, 1, 15, 1},
        {"taller than the pixbuf", rgbPixels, 1, 5, rgbStride, 1},
        {"rows past its bytes", rgbPixels, 4, 4, 1000, 1},
        {"one row too far apart", rgbPixels, 4, 4, rgbStride + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&] {
            size_t before = argErrors();
            call("GDK_DRAW_RGB_IMAGE_DITHALIGN", {drawable, gc, 0, 0, c.width, c.height, 0, c.pixels, c.stride, 0, 0});
            return static_cast<int>(argErrors() - before);
        };
        // A drawing that is refused reaches neither the pixels nor the display, so it can run
        // in a forked copy; one that draws talks to the display, here.
        if (c.errors == 0) EXPECT_EQ(draw(), 0);
        else EXPECT_EQ(test::runForked(draw), "exit " + std::to_string(c.errors));
    }
    gdk_flush();
    call("GDK_PIXBUF_UNREF", {rgb});
    call("GDK_PIXBUF_UNREF", {rgba});
    g_object_unref(pixmap);
}

// GDK_PIXBUF_UNREF drops only the references the module was handed: a second unref of a pixbuf
// an image shows, or an unref of the image's GetPixbuf, is refused and the image keeps it.
TEST_F(KitPointerKinds, UnrefDropsOnlyReferencesTheModuleHolds) {
    support::make("GIMAGE", support::placed(2, {"gtk-ok"}, {}));
    const std::pair<const char*, int> cases[] = {
        {"the module's one reference, dropped once", 1},
        {"dropped twice", 2},
        {"and the image's own pixbuf from GetPixbuf", 3},
    };
    for (const auto& [name, unrefs] : cases) {
        SCOPED_TRACE(name);
        std::string ended = test::runForked([&, unrefs = unrefs] {
            Value pix = call("GDK_PIXBUF_NEW", {0, false, 8, 4, 4});
            Value image = support::make("GIMAGE", support::placed(2, {pix}, {}));
            size_t before = argErrors();
            for (int i = 0; i < unrefs && i < 2; ++i) call("GDK_PIXBUF_UNREF", {pix});
            if (unrefs > 2) call("GDK_PIXBUF_UNREF", {rt::send(image, "GetPixbuf")});
            size_t refused = argErrors() - before;
            // The image still shows a live pixbuf of its own.
            auto* shown = gtk_image_get_pixbuf(GTK_IMAGE(kit::obj::widgetOf(image)));
            if (!GDK_IS_PIXBUF(shown) || G_OBJECT(shown)->ref_count < 1) return 100;
            if (call("GDK_PIXBUF_GET_WIDTH", {rt::send(image, "GetPixbuf")}).num() != 4) return 101;
            return static_cast<int>(refused);
        });
        EXPECT_EQ(ended, "exit " + std::to_string(unrefs - 1));
    }
}

}  // namespace
