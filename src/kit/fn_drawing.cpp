// The kit's functions over gdk-pixbuf images and GDK drawing: pixbufs made, loaded and read,
// a widget's GDK window and black graphics context, the area of an expose event, and RGB
// drawing.
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "kit/fn_args.h"
#include "kit/image_file.h"
#include "rt/registry.h"

namespace kit::fn {

namespace {

using rt::Args;
using rt::Fn;
using rt::Value;

GdkPixbuf* pixbufArg(const Args& a, size_t i) { return objectArg<GdkPixbuf>(a, i, GDK_TYPE_PIXBUF); }

Fn pixbufFigure(const char* name, int (*figure)(const GdkPixbuf*)) {
    return [name, figure](Args& a) -> Value {
        GdkPixbuf* p = pixbufArg(a, 0);
        if (!p) return fail(name, a);
        return Value(figure(p));
    };
}

// The expose event a pointer value carries, or null. Only expose events have an area.
const GdkEventExpose* exposeArg(const Args& a, size_t i) {
    const Value& v = arg(a, i);
    if (!v.isPointer() || !v.pointer() || v.pointerKind() != &kEventPointer) return nullptr;
    auto* e = static_cast<const GdkEvent*>(v.pointer());
    if (e->type != GDK_EXPOSE && e->type != GDK_DAMAGE) return nullptr;
    return &e->expose;
}

Fn exposeArea(const char* name, int GdkRectangle::*field) {
    return [name, field](Args& a) -> Value {
        const GdkEventExpose* e = exposeArg(a, 0);
        if (!e) return fail(name, a);
        return Value(e->area.*field);
    };
}

Value objectOrNothing(gpointer p) { return p ? objectPointer(p) : Value(); }

void registerDrawingFunctions() {
    // (file [, @error]): the pixbuf, or no value when the file cannot be read as an image; the
    // reason goes into the second argument when it is passed by reference.
    define("GDK_PIXBUF_NEW_FROM_FILE", [](Args& a) -> Value {
        const Value& file = arg(a, 0);
        if (!file.isText()) return fail("GDK_PIXBUF_NEW_FROM_FILE", a);
        GError* error = nullptr;
        GdkPixbuf* p = pixbufFromFile(std::string(file.text()), &error);
        if (!p) {
            setOut(a, 1, Value(error ? error->message : "unknown error"));
            if (error) g_error_free(error);
            return {};
        }
        setOut(a, 1, Value(""));
        return objectPointer(p);
    });
    define("GDK_PIXBUF_UNREF", [](Args& a) -> Value {
        GdkPixbuf* p = pixbufArg(a, 0);
        if (!p) return fail("GDK_PIXBUF_UNREF", a);
        g_object_unref(p);
        return {};
    });
    // (colorspace, has alpha, bits per sample, width, height): gdk-pixbuf knows only RGB (0)
    // with 8 bits per sample. The pixels are not cleared. No value when memory runs out.
    define("GDK_PIXBUF_NEW", [](Args& a) -> Value {
        std::optional<int> space = intArg(a, 0), bits = intArg(a, 2), w = intArg(a, 3), h = intArg(a, 4);
        std::optional<bool> alpha = logicalArg(a, 1, false);
        if (!space || *space != GDK_COLORSPACE_RGB || !alpha || !bits || *bits != 8 || !w || *w <= 0 ||
            !h || *h <= 0) {
            return fail("GDK_PIXBUF_NEW", a);
        }
        return objectOrNothing(gdk_pixbuf_new(GDK_COLORSPACE_RGB, *alpha, 8, *w, *h));
    });
    define("GDK_PIXBUF_GET_WIDTH", pixbufFigure("GDK_PIXBUF_GET_WIDTH", gdk_pixbuf_get_width));
    define("GDK_PIXBUF_GET_HEIGHT", pixbufFigure("GDK_PIXBUF_GET_HEIGHT", gdk_pixbuf_get_height));
    define("GDK_PIXBUF_GET_ROWSTRIDE", pixbufFigure("GDK_PIXBUF_GET_ROWSTRIDE", gdk_pixbuf_get_rowstride));
    define("GDK_PIXBUF_GET_PIXELS", [](Args& a) -> Value {
        GdkPixbuf* p = pixbufArg(a, 0);
        if (!p) return fail("GDK_PIXBUF_GET_PIXELS", a);
        return Value(gdk_pixbuf_get_pixels(p), kPixelsPointer);
    });
    define("GDK_PIXBUF_GET_TYPE", [](Args&) -> Value {
        return Value(static_cast<unsigned long>(gdk_pixbuf_get_type()));
    });
    // A widget's GDK window and its style's black graphics context exist once the widget is
    // realized; before that, no value.
    define("HB_GET_WIDGET_WINDOW", [](Args& a) -> Value {
        auto* w = objectArg<GtkWidget>(a, 0, GTK_TYPE_WIDGET);
        if (!w) return fail("HB_GET_WIDGET_WINDOW", a);
        return objectOrNothing(gtk_widget_get_window(w));
    });
    define("HB_GET_WIDGET_STYLE_BLACK_GC", [](Args& a) -> Value {
        auto* w = objectArg<GtkWidget>(a, 0, GTK_TYPE_WIDGET);
        if (!w) return fail("HB_GET_WIDGET_STYLE_BLACK_GC", a);
        GtkStyle* style = gtk_widget_get_style(w);
        return objectOrNothing(style && GTK_STYLE_ATTACHED(style) ? style->black_gc : nullptr);
    });
    define("HB_GET_EVENTEXPOSE_AREA_X", exposeArea("HB_GET_EVENTEXPOSE_AREA_X", &GdkRectangle::x));
    define("HB_GET_EVENTEXPOSE_AREA_Y", exposeArea("HB_GET_EVENTEXPOSE_AREA_Y", &GdkRectangle::y));
    define("HB_GET_EVENTEXPOSE_AREA_WIDTH", exposeArea("HB_GET_EVENTEXPOSE_AREA_WIDTH", &GdkRectangle::width));
    define("HB_GET_EVENTEXPOSE_AREA_HEIGHT", exposeArea("HB_GET_EVENTEXPOSE_AREA_HEIGHT", &GdkRectangle::height));
    // (drawable, gc, x, y, width, height, dither, rgb buffer, rowstride, x dither, y dither):
    // the buffer is a pixbuf's pixels (GDK_PIXBUF_GET_PIXELS), read as width x height pixels
    // of three bytes, rows rowstride apart.
    define("GDK_DRAW_RGB_IMAGE_DITHALIGN", [](Args& a) -> Value {
        auto* d = objectArg<GdkDrawable>(a, 0, GDK_TYPE_DRAWABLE);
        auto* gc = objectArg<GdkGC>(a, 1, GDK_TYPE_GC);
        std::optional<int> x = intArg(a, 2), y = intArg(a, 3), w = intArg(a, 4), h = intArg(a, 5),
                           dith = intArg(a, 6), stride = intArg(a, 8), xd = intArg(a, 9), yd = intArg(a, 10);
        const Value& buf = arg(a, 7);
        if (!d || !gc || !x || !y || !w || !h || *w < 0 || *h < 0 || !dith || *dith < GDK_RGB_DITHER_NONE ||
            *dith > GDK_RGB_DITHER_MAX || !buf.isPointer() || !buf.pointer() ||
            buf.pointerKind() != &kPixelsPointer || !stride ||
            int64_t(*stride) < int64_t(*w) * 3 || !xd || !yd) {
            return fail("GDK_DRAW_RGB_IMAGE_DITHALIGN", a);
        }
        gdk_draw_rgb_image_dithalign(d, gc, *x, *y, *w, *h, static_cast<GdkRgbDither>(*dith),
                                     static_cast<const guchar*>(buf.pointer()), *stride, *xd, *yd);
        return {};
    });
}

const rt::SurfaceRegistrar registrar(registerDrawingFunctions);

}  // namespace

}  // namespace kit::fn
