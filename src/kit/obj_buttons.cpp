// The buttons beyond GBUTTON: GXBUTTON (a button with an image), GTOGGLEBUTTON, GCHECKBOX and
// GRADIOBUTTON. All take GBUTTON's first five arguments (cText, bAction, bValid, oFont,
// lMnemonic); bAction runs on every click, a toggle's change included.
#include <gtk/gtk.h>

#include "kit/image_file.h"
#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// An image from a stock id ("gtk-ok") or a file.
GtkWidget* imageFrom(const std::string& source, GtkIconSize size) {
    GtkStockItem item;
    if (gtk_stock_lookup(source.c_str(), &item)) return gtk_image_new_from_stock(source.c_str(), size);
    return newImageFromFile(source);
}

void activeMethods(const rt::ClassRef& c) {
    method(c, "GetActive", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
    });
    method(c, "SetActive", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), logArg(a, 0, true));
        return {};
    });
}

rt::ClassRef xButtonClass() {
    // New(cText, bAction, bValid, oFont, lMnemonic, cImage, nPosition, <placement>): cImage is
    // a stock id or an image file; nPosition GTK's (0 left, 1 right, 2 top, 3 bottom).
    auto c = defineWidgetClass("GXBUTTON", buttonClass(), 7, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        w = setUpButton(self, a, w);
        if (arg(a, 5).isText()) {
            gtk_button_set_image(GTK_BUTTON(w), imageFrom(textArg(a, 5), GTK_ICON_SIZE_BUTTON));
            gtk_button_set_image_position(GTK_BUTTON(w), enumArg(a, 6, GtkPositionType(0), GTK_POS_BOTTOM));
        }
        return w;
    });
    method(c, "SetImage", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_button_set_image(GTK_BUTTON(w), imageFrom(textArg(a, 0), GTK_ICON_SIZE_BUTTON));
        return {};
    });
    return c;
}

using MakeToggle = GtkWidget* (*)(const rt::Args& a);

rt::ClassRef toggleClass(const char* name, size_t own, MakeToggle make, const rt::ClassRef& parent) {
    auto c = defineWidgetClass(name, parent, own, [make](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        // The action is set after the first state, so that it does not run for it.
        rt::Args first(a.begin(), a.begin() + std::min<size_t>(a.size(), 5));
        if (first.size() > 1) first[1] = rt::Value();
        if (!w) w = make(a);
        w = setUpButton(self, first, w);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), logArg(a, 5));
        self->slot(kBAction) = arg(a, 1);
        return w;
    });
    activeMethods(c);
    return c;
}

rt::ClassRef toggleButtonClass() {
    static rt::ClassRef c = toggleClass("GTOGGLEBUTTON", 6, [](const rt::Args&) { return gtk_toggle_button_new(); }, buttonClass());
    return c;
}

void registerButtons() {
    rt::defineClass(xButtonClass());
    // New(cText, bAction, bValid, oFont, lMnemonic, lActive, <placement>)
    rt::defineClass(toggleButtonClass());
    rt::defineClass(toggleClass("GCHECKBOX", 6, [](const rt::Args&) { return gtk_check_button_new(); },
                                toggleButtonClass()));
    // New(cText, bAction, bValid, oFont, lMnemonic, lActive, oGroup, <placement>): oGroup is
    // a radio button of the group to join.
    rt::defineClass(toggleClass("GRADIOBUTTON", 7, [](const rt::Args& a) {
        GtkWidget* other = widgetOf(arg(a, 6));
        if (other && GTK_IS_RADIO_BUTTON(other)) return gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(other));
        return gtk_radio_button_new(nullptr);
    }, toggleButtonClass()));
}

const rt::SurfaceRegistrar registrar(&registerButtons);

}  // namespace

}  // namespace kit::obj
