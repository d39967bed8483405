// The kit's pixbuf and drawing functions by name: pixbufs made, read and released, loaded from
// a real PNG file, and drawn into a real drawing area through its GDK window and black GC, with
// the area of its expose events read back.
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "kit/fn_fixture.h"

namespace {

using kitfn::kitObject;
using kitfn::ptr;
using rt::Value;

using KitDrawingFunctions = kitfn::KitFunctions;

// A temporary folder that goes with the test.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kitfn-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
};

void fill(GdkPixbuf* p, guint32 rgba) { gdk_pixbuf_fill(p, rgba); }

TEST_F(KitDrawingFunctions, PixbufMadeReadAndReleased) {
    Value pix = call("GDK_PIXBUF_NEW", {0, true, 8, 30, 20});
    ASSERT_TRUE(pix.isPointer());
    auto* p = static_cast<GdkPixbuf*>(pix.pointer());
    ASSERT_TRUE(GDK_IS_PIXBUF(p));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(p));
    EXPECT_EQ(call("GDK_PIXBUF_GET_WIDTH", {pix}).num(), 30);
    EXPECT_EQ(call("GDK_PIXBUF_GET_HEIGHT", {pix}).num(), 20);
    EXPECT_EQ(call("GDK_PIXBUF_GET_ROWSTRIDE", {pix}).num(), gdk_pixbuf_get_rowstride(p));
    EXPECT_GE(call("GDK_PIXBUF_GET_ROWSTRIDE", {pix}).num(), 30 * 4);
    EXPECT_EQ(call("GDK_PIXBUF_GET_PIXELS", {pix}).pointer(), static_cast<void*>(gdk_pixbuf_get_pixels(p)));
    EXPECT_EQ(call("GDK_PIXBUF_GET_TYPE").num(), double(gdk_pixbuf_get_type()));
    // Without alpha, three bytes a pixel.
    Value rgb = call("GDK_PIXBUF_NEW", {0, false, 8, 5, 5});
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(static_cast<GdkPixbuf*>(rgb.pointer())));
    call("GDK_PIXBUF_UNREF", {rgb});

    g_object_add_weak_pointer(G_OBJECT(p), reinterpret_cast<gpointer*>(&p));
    call("GDK_PIXBUF_UNREF", {pix});
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitDrawingFunctions, PixbufFromAPngFile) {
    TempDir dir;
    std::string png = dir.path + "/logo.png";
    GdkPixbuf* src = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 12, 9);
    fill(src, 0xff000000);  // red
    ASSERT_TRUE(gdk_pixbuf_save(src, png.c_str(), "png", nullptr, nullptr));
    g_object_unref(src);
    std::string notImage = dir.path + "/notes.png";
    ASSERT_TRUE(g_file_set_contents(notImage.c_str(), "no image here", -1, nullptr));

    rt::Args args{Value(png), Value("stale")};
    Value pix = rt::call("GDK_PIXBUF_NEW_FROM_FILE", args);
    ASSERT_TRUE(pix.isPointer());
    EXPECT_EQ(args[1].text(), "");
    EXPECT_EQ(call("GDK_PIXBUF_GET_WIDTH", {pix}).num(), 12);
    EXPECT_EQ(call("GDK_PIXBUF_GET_HEIGHT", {pix}).num(), 9);
    auto* pixels = static_cast<const guchar*>(call("GDK_PIXBUF_GET_PIXELS", {pix}).pointer());
    EXPECT_EQ(pixels[0], 0xff);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 0);
    call("GDK_PIXBUF_UNREF", {pix});

    for (const std::string& bad : {dir.path + "/missing.png", notImage}) {
        SCOPED_TRACE(bad);
        rt::Args a{Value(bad), Value()};
        EXPECT_TRUE(rt::call("GDK_PIXBUF_NEW_FROM_FILE", a).isNil());
        EXPECT_FALSE(a[1].text().empty());
    }
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitDrawingFunctions, RgbImageDrawnIntoADrawingArea) {
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 40, 30);
    // Before it is realized a widget has neither GDK window nor GC.
    EXPECT_TRUE(call("HB_GET_WIDGET_WINDOW", {ptr(area)}).isNil());
    EXPECT_TRUE(call("HB_GET_WIDGET_STYLE_BLACK_GC", {ptr(area)}).isNil());

    // The expose handler reads its area by name, as a module's handler does.
    Value seenWidth;
    g_signal_connect(area, "expose-event", G_CALLBACK(+[](GtkWidget*, GdkEventExpose* e, gpointer p) -> gboolean {
        kit::LentPointers lent;  // as the kit lends a handler its event
        *static_cast<Value*>(p) = rt::call("HB_GET_EVENTEXPOSE_AREA_WIDTH", {lent.lend(e, kit::kEventPointer)});
        return FALSE;
    }), &seenWidth);
    GtkWidget* w = window();
    gtk_container_add(GTK_CONTAINER(w), area);
    gtk_widget_show_all(w);
    ASSERT_TRUE(support::pumpUntil([&] { return gtk_widget_get_mapped(area) && seenWidth.isNumber(); }));
    EXPECT_GT(seenWidth.num(), 0);

    Value drawable = call("HB_GET_WIDGET_WINDOW", {kitObject(area)});
    Value gc = call("HB_GET_WIDGET_STYLE_BLACK_GC", {kitObject(area)});
    ASSERT_EQ(drawable.pointer(), static_cast<void*>(gtk_widget_get_window(area)));
    ASSERT_EQ(gc.pointer(), static_cast<void*>(gtk_widget_get_style(area)->black_gc));

    // Drawn into an off-screen drawable of the same window: on the shared test display another
    // test's window may cover the area, and the screen would then give that window's pixels.
    GdkPixmap* pixmap = gdk_pixmap_new(gtk_widget_get_window(area), 20, 20, -1);
    gdk_draw_rectangle(pixmap, gtk_widget_get_style(area)->white_gc, TRUE, 0, 0, 20, 20);
    Value pix = call("GDK_PIXBUF_NEW", {0, false, 8, 10, 10});
    fill(static_cast<GdkPixbuf*>(pix.pointer()), 0x00ff0000);  // green
    call("GDK_DRAW_RGB_IMAGE_DITHALIGN", {ptr(pixmap), gc, 5, 5, 10, 10,
                                          int(GDK_RGB_DITHER_NONE),
                                          call("GDK_PIXBUF_GET_PIXELS", {pix}),
                                          call("GDK_PIXBUF_GET_ROWSTRIDE", {pix}), 0, 0});
    gdk_flush();
    GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, pixmap, nullptr, 0, 0, 0, 0, 20, 20);
    g_object_unref(pixmap);
    ASSERT_NE(shot, nullptr);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    const guchar* inside = px + 8 * stride + 8 * n;
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[1], 0xff);
    EXPECT_EQ(inside[2], 0);
    const guchar* outside = px + 2 * stride + 2 * n;
    EXPECT_FALSE(outside[0] == 0 && outside[1] == 0xff && outside[2] == 0);
    g_object_unref(shot);
    call("GDK_PIXBUF_UNREF", {pix});
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitDrawingFunctions, ExposeAreaOfAnEvent) {
    GdkEvent* e = gdk_event_new(GDK_EXPOSE);
    e->expose.area = GdkRectangle{3, 4, 50, 60};
    Value ev;
    {
        kit::LentPointers lent;
        ev = lent.lend(e, kit::kEventPointer);
        EXPECT_EQ(call("HB_GET_EVENTEXPOSE_AREA_X", {ev}).num(), 3);
        EXPECT_EQ(call("HB_GET_EVENTEXPOSE_AREA_Y", {ev}).num(), 4);
        EXPECT_EQ(call("HB_GET_EVENTEXPOSE_AREA_WIDTH", {ev}).num(), 50);
        EXPECT_EQ(call("HB_GET_EVENTEXPOSE_AREA_HEIGHT", {ev}).num(), 60);
        EXPECT_EQ(argErrors(), 0u);
    }
    // Kept past its lending (its handler's end), the event is refused unread.
    call("HB_GET_EVENTEXPOSE_AREA_X", {ev});
    EXPECT_EQ(argErrors(), 1u);
    gdk_event_free(e);
}

}  // namespace
