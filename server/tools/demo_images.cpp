// Draws the demo server's two images: the splash logo and the attention icon.
//   demo-images <folder>   writes <folder>/logotarvelino.png and <folder>/task-attention.png
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

struct Rgba {
    int r, g, b, a;
};

using Painter = std::function<Rgba(int x, int y)>;

bool draw(const std::string& file, int width, int height, const Painter& paint) {
    GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!pix) return false;
    guchar* pixels = gdk_pixbuf_get_pixels(pix);
    int stride = gdk_pixbuf_get_rowstride(pix);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba c = paint(x, y);
            guchar* p = pixels + y * stride + x * 4;
            p[0] = guchar(c.r), p[1] = guchar(c.g), p[2] = guchar(c.b), p[3] = guchar(c.a);
        }
    GError* error = nullptr;
    bool ok = gdk_pixbuf_save(pix, file.c_str(), "png", &error, nullptr);
    if (error) {
        std::fprintf(stderr, "demo-images: %s: %s\n", file.c_str(), error->message);
        g_error_free(error);
    }
    g_object_unref(pix);
    return ok;
}

// A dark green field with a gold band and a ball: 300 x 90.
Rgba logo(int x, int y) {
    double dx = x - 45.0, dy = y - 45.0;
    double ball = std::sqrt(dx * dx + dy * dy);
    if (ball < 28) return (int(ball) / 7) % 2 ? Rgba{30, 30, 30, 255} : Rgba{245, 245, 245, 255};
    if (y >= 40 && y < 50 && x > 80) return {230, 180, 40, 255};
    int shade = 40 + y / 3;
    return {10, shade + 40, 30, 255};
}

// An orange disc with a white exclamation mark on a clear ground: 24 x 24.
Rgba attention(int x, int y) {
    double dx = x - 11.5, dy = y - 11.5;
    if (dx * dx + dy * dy > 11.5 * 11.5) return {0, 0, 0, 0};
    bool mark = x >= 10 && x <= 13 && ((y >= 4 && y <= 14) || (y >= 17 && y <= 19));
    return mark ? Rgba{255, 255, 255, 255} : Rgba{240, 130, 20, 255};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    bool ok = draw(dir + "/logotarvelino.png", 300, 90, logo) &&
              draw(dir + "/task-attention.png", 24, 24, attention);
    return ok ? 0 : 1;
}
