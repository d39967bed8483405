#include "print/driver_page.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "kit/kit.h"

namespace print {

namespace {

constexpr double kA4WidthIn = 210 / 25.4;
constexpr double kA4HeightIn = 297 / 25.4;
constexpr double kPointsPerInch = 72;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The text as one line: Pango would break it at every LF, CR or other line or paragraph
// separator it holds, and draw the other control characters as boxes. Each of them (C0, DEL,
// C1, U+2028, U+2029) is drawn as one blank.
std::string oneLine(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        GUnicodeType t = g_unichar_type(c);
        if (t == G_UNICODE_CONTROL || t == G_UNICODE_LINE_SEPARATOR || t == G_UNICODE_PARAGRAPH_SEPARATOR)
            out += ' ';
        else
            out.append(p, size_t(g_utf8_next_char(p) - p));
    }
    return out;
}

}  // namespace

struct DriverPage::Impl {
    DriverTarget target;
    std::string pdf;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoLayout* layout = nullptr;
    int startX = 0, startY = 0;  // device units
    int x = 0, y = 0;
    int pageHeight = 0;
    int printableWidth = 0;
    double cellHeightPt = 0;  // ascent + descent of the selected font
    double stretch = 1;       // horizontal scale of the selected font
    double charPt = 0;        // average character width of the selected font, unscaled

    ~Impl() {
        if (layout) g_object_unref(layout);
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

DriverPage::DriverPage(const DriverTarget& target) : impl_(std::make_unique<Impl>()) {
    Impl& p = *impl_;
    p.target = target;
    p.surface = cairo_pdf_surface_create_for_stream(appendBytes, &p.pdf, kA4WidthIn * kPointsPerInch,
                                                    kA4HeightIn * kPointsPerInch);
    p.cr = cairo_create(p.surface);
    p.layout = pango_cairo_create_layout(p.cr);
    // Glyph positions as the face gives them, not snapped to a screen's pixels.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(p.layout), fo);
    cairo_font_options_destroy(fo);
    pango_context_set_round_glyph_positions(pango_layout_get_context(p.layout), FALSE);
    pango_cairo_context_set_resolution(pango_layout_get_context(p.layout), kPointsPerInch);
    pango_layout_context_changed(p.layout);

    p.startX = int(target.offsetXIn * target.xdpi);
    p.startY = int(target.offsetYIn * target.ydpi);
    p.x = p.startX;
    p.y = p.startY;
    p.pageHeight = int(kA4HeightIn * target.ydpi);
    p.printableWidth = int(kA4WidthIn * target.xdpi) - p.startX - int(target.marginRightIn * target.xdpi);
    advance_ = target.ydpi / 6;
}

DriverPage::~DriverPage() = default;

void DriverPage::selectFont(const std::string& family, double points, double charWidthIn) {
    Impl& p = *impl_;
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, family.c_str());
    pango_font_description_set_weight(fd, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(fd, PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(fd, points * PANGO_SCALE);
    pango_layout_set_font_description(p.layout, fd);

    PangoContext* ctx = pango_layout_get_context(p.layout);
    PangoFontMetrics* m = pango_context_get_metrics(ctx, fd, nullptr);
    p.cellHeightPt = double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    double charPt = double(pango_font_metrics_get_approximate_char_width(m)) / PANGO_SCALE;
    p.charPt = charPt;
    pango_font_metrics_unref(m);
    pango_font_description_free(fd);

    p.stretch = 1;
    if (charWidthIn > 0 && charPt > 0) {
        // The width in whole device units, as the printer would place it.
        int dots = int(charWidthIn * p.target.xdpi);
        p.stretch = (double(dots) * kPointsPerInch / p.target.xdpi) / charPt;
    }
}

double DriverPage::charWidth() const {
    const Impl& p = *impl_;
    return p.charPt * p.stretch * p.target.xdpi / kPointsPerInch;
}

int DriverPage::printableWidth() const { return impl_->printableWidth; }

void DriverPage::drawText(std::string_view text) {
    Impl& p = *impl_;
    if (text.empty()) return;
    // A NUL byte is a control byte like the others, not the text's end.
    std::string bytes(text);
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    std::string u = oneLine(kit::utf8(bytes));
    pango_layout_set_text(p.layout, u.data(), int(u.size()));
    double xPt = double(p.x) * kPointsPerInch / p.target.xdpi;
    double bottomPt = double(p.y) * kPointsPerInch / p.target.ydpi;
    cairo_save(p.cr);
    cairo_translate(p.cr, xPt, bottomPt - p.cellHeightPt);
    cairo_scale(p.cr, p.stretch, 1);
    cairo_set_source_rgb(p.cr, 0, 0, 0);
    // The layout keeps the unscaled space: the stretch applies to glyphs and positions alike.
    pango_cairo_show_layout(p.cr, p.layout);
    cairo_restore(p.cr);
    ++drawn_;
}

void DriverPage::advanceLine(int count) {
    impl_->x = impl_->startX;
    impl_->y += count * advance_;
}

void DriverPage::newPage() {
    cairo_show_page(impl_->cr);
    impl_->x = impl_->startX;
    impl_->y = impl_->startY;
}

bool DriverPage::pastPageEnd() const { return impl_->y > impl_->pageHeight; }

std::string DriverPage::finish() {
    Impl& p = *impl_;
    if (p.layout) g_object_unref(p.layout), p.layout = nullptr;
    if (p.cr) cairo_destroy(p.cr), p.cr = nullptr;
    if (p.surface) {
        cairo_surface_finish(p.surface);
        cairo_surface_destroy(p.surface);
        p.surface = nullptr;
    }
    return std::move(p.pdf);
}

std::string documentName(int year, int month, int day, int hour, int minute, int second) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "-%04d-%02d-%d=%02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

std::string documentName() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return documentName(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace print
