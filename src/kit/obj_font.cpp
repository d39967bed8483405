// GFONT: a Pango font description by name ("Sans bold 12"), for SetFont and the font
// arguments of the widget classes.
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// Index of the cFont member, set when fontClass() first builds the class; setFont and SetSize
// write the description's own text there, so it is only meaningful after that first call.
size_t gFontSlot;

// Returns the native description held by the kit object, or null when self is not a kit object or
// holds nothing yet.
std::shared_ptr<PangoFontDescription> fontState(const rt::ObjectRef& self) {
    KitObject* k = kitObject(self);
    return k ? std::static_pointer_cast<PangoFontDescription>(k->native) : nullptr;
}

// Parses the text, makes the new description the object's native state, and then stores Pango's
// own rendering of it in cFont, so the member reads back Pango's form rather than the text as
// typed.
void setFont(const rt::ObjectRef& self, const std::string& description) {
    KitObject* k = kitObject(self);
    if (!k) return;
    PangoFontDescription* font = pango_font_description_from_string(description.c_str());
    k->native = std::shared_ptr<PangoFontDescription>(font, pango_font_description_free);
    gchar* text = pango_font_description_to_string(font);
    self->slot(gFontSlot) = rt::Value(text);
    g_free(text);
}

rt::ClassRef fontClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("GFONT", objectClass());
        gFontSlot = c->addMember("cFont", "");
        // New(cDescription): a Pango description, "Sans bold 12" (family, style, size).
        method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            // With no text argument the font is "Sans 10".
            setFont(self, textArg(a, 0, "Sans 10"));
            return rt::Value(self);
        });
        method(c, "GetFamily", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            auto f = fontState(self);
            const char* fam = f ? pango_font_description_get_family(f.get()) : nullptr;
            return fam ? fam : "";
        });
        // GetSize(): the size in points.
        method(c, "GetSize", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            auto f = fontState(self);
            // Pango keeps sizes in units of PANGO_SCALE per point: a stored 12288 reads back as
            // 12288 / 1024 = 12.0.
            return f ? double(pango_font_description_get_size(f.get())) / PANGO_SCALE : 0.0;
        });
        method(c, "SetSize", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (auto f = fontState(self)) {
                double points = numArg(a, 0, 10);
                // The negated test also rejects NaN, and the upper bound keeps points *
                // PANGO_SCALE within a gint; -3 or NaN become 10.
                if (!(points >= 0 && points <= G_MAXINT / PANGO_SCALE)) points = 10;  // not a size
                pango_font_description_set_size(f.get(), gint(points * PANGO_SCALE));
                // The description is edited in place, so cFont is rewritten to stay in step with
                // it.
                gchar* text = pango_font_description_to_string(f.get());
                self->slot(gFontSlot) = rt::Value(text);
                g_free(text);
            }
            return {};
        });
        return c;
    }();
    return cls;
}

void registerFont() { rt::defineClass(fontClass()); }

const rt::SurfaceRegistrar registrar(&registerFont);

}  // namespace

// The caller owns the returned description. Text is parsed directly, and empty text gives null. An
// object is accepted only when its class is exactly GFONT (not a derived class) and it holds a
// description; that description is copied, so freeing the result leaves the object untouched.
PangoFontDescription* newFontOf(const rt::Value& v) {
    if (v.isText()) return v.text().empty() ? nullptr : pango_font_description_from_string(std::string(v.text()).c_str());
    KitObject* k = kitObject(v);
    if (!k || !k->native || k->cls() != fontClass()) return nullptr;
    return pango_font_description_copy(static_cast<PangoFontDescription*>(k->native.get()));
}

}  // namespace kit::obj
