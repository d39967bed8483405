// Tool bars by name: GTOOLBAR, GTOOLBUTTON, GTOOLTOGGLE, GTOOLRADIO, GTOOLSEPARATOR, GTOOLMENU,
// and GTOOLTIP (a widget's tooltip text). Tool items go into a tool bar by the usual placement;
// bAction runs when a tool button is clicked.
#include <gtk/gtk.h>

#include "kit/child_check.h"
#include "kit/image_file.h"
#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// cText and cImage (a stock id, or an image file) of a tool button.
void dress(GtkWidget* w, const rt::Args& a, size_t imageArg) {
    // The label is set only when cText is text. A nil cText leaves the label the button was
    // created with, which is nullptr for every button made in this file.
    if (arg(a, 0).isText()) gtk_tool_button_set_label(GTK_TOOL_BUTTON(w), gtkText(textArg(a, 0)).c_str());
    // A non-text cImage gives the button no icon. The image argument's position comes from the
    // caller; every caller here passes 2.
    if (!arg(a, imageArg).isText()) return;
    std::string image = textArg(a, imageArg);
    GtkStockItem item;
    // gtk_stock_lookup picks between the two forms. A registered stock id such as "gtk-open" is
    // set as the stock id; any other text is taken as an image file name.
    if (gtk_stock_lookup(image.c_str(), &item)) {
        gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(w), image.c_str());
    } else {
        GtkWidget* img = newImageFromFile(image);
        // The image is shown before it is handed to the button as its icon widget.
        gtk_widget_show(img);
        gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(w), img);
    }
}

// Builds GTOOLBUTTON. It is reached only through toolItemClass's function-local static, so the
// class is built once and shared as the base of GTOOLTOGGLE and GTOOLMENU.
rt::ClassRef toolItemClassDef() {
    // New(cText, bAction, cImage, <placement>)
    auto c = defineWidgetClass("GTOOLBUTTON", nullptr, 3, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        // A widget passed in is reused and only dressed. Otherwise a tool button with no label or
        // icon is made, and dress fills it in.
        if (!w) w = GTK_WIDGET(gtk_tool_button_new(nullptr, nullptr));
        dress(w, a, 2);
        self->slot(kBAction) = arg(a, 1);
        connectAction(w, "clicked");
        return w;
    });
    method(c, "SetText", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_tool_button_set_label(GTK_TOOL_BUTTON(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    method(c, "GetText", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        const char* t = w ? gtk_tool_button_get_label(GTK_TOOL_BUTTON(w)) : nullptr;
        // The result is "" both when the object has no widget and when the button has no label.
        return t ? t : "";
    });
    // Emitting "clicked" goes through the same handlers that connectAction attached for a user's
    // click.
    method(c, "Click", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) g_signal_emit_by_name(w, "clicked");
        return {};
    });
    return c;
}

// These methods are added to GTOOLTOGGLE. GTOOLRADIO is defined on that class as its base.
void activeMethods(const rt::ClassRef& c) {
    method(c, "GetActive", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        return w && gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(w));
    });
    method(c, "SetActive", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        // With no argument the default is true, so SetActive() turns the button on.
        if (GtkWidget* w = w_of(self)) gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(w), logArg(a, 0, true));
        return {};
    });
}

// The static matters because registerTools calls this twice: once to define the class and once as
// GTOOLRADIO's base. Both calls must yield the same class object.
rt::ClassRef toggleToolClass() {
    // New(cText, bAction, cImage, lActive, <placement>)
    static rt::ClassRef c = [] {
        // The count 4 matches the four arguments before <placement>. The other classes follow the
        // same pattern: 3 for GTOOLBUTTON, 5 for GTOOLRADIO and 0 for GTOOLSEPARATOR.
        auto k = defineWidgetClass("GTOOLTOGGLE", toolItemClass(), 4, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
            if (!w) w = GTK_WIDGET(gtk_toggle_tool_button_new());
            dress(w, a, 2);
            gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(w), logArg(a, 3));
            self->slot(kBAction) = arg(a, 1);
            connectAction(w, "clicked");
            return w;
        });
        activeMethods(k);
        return k;
    }();
    return c;
}

// GTOOLTIP is a plain object, not a widget class. Its one member, cText, records the last text
// given.
rt::ClassRef tooltipClass() {
    auto c = std::make_shared<rt::Class>("GTOOLTIP", objectClass());
    size_t text = c->addMember("cText", "");
    // New(oWidget, cText): the widget's tooltip. Set(oWidget, cText) gives another one.
    auto set = [text](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        self->slot(text) = rt::Value(textArg(a, 1));
        if (GtkWidget* w = widgetOf(arg(a, 0))) gtk_widget_set_tooltip_text(w, gtkText(textArg(a, 1)).c_str());
        return rt::Value(self);
    };
    method(c, "New", set);
    method(c, "Set", set);
    return c;
}

void registerTools() {
    // New(nStyle, <placement>): GTK's style numbers (0 icons, 1 text, 2 both, 3 both beside).
    auto bar = defineWidgetClass("GTOOLBAR", nullptr, 1, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_toolbar_new();
        // nStyle is applied only when it is a number. enumArg is bounded by GtkToolbarStyle(0) and
        // GTK_TOOLBAR_BOTH_HORIZ, which span the four styles listed above.
        if (arg(a, 0).isNumber()) gtk_toolbar_set_style(GTK_TOOLBAR(w), enumArg(a, 0, GtkToolbarStyle(0), GTK_TOOLBAR_BOTH_HORIZ));
        return w;
    });
    rt::defineClass(bar);
    rt::defineClass(toolItemClass());
    rt::defineClass(toggleToolClass());
    // New(cText, bAction, cImage, lActive, oGroup, <placement>): oGroup a radio tool button of
    // the group to join.
    auto radio = defineWidgetClass("GTOOLRADIO", toggleToolClass(), 5, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) {
            // oGroup joins the new button to that group only when it is a radio tool button. In
            // every other case gtk_radio_tool_button_new(nullptr) starts a new group of its own.
            GtkWidget* other = widgetOf(arg(a, 4));
            w = other && GTK_IS_RADIO_TOOL_BUTTON(other)
                    ? GTK_WIDGET(gtk_radio_tool_button_new_from_widget(GTK_RADIO_TOOL_BUTTON(other)))
                    : GTK_WIDGET(gtk_radio_tool_button_new(nullptr));
        }
        dress(w, a, 2);
        gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(w), logArg(a, 3));
        self->slot(kBAction) = arg(a, 1);
        connectAction(w, "clicked");
        return w;
    });
    rt::defineClass(radio);
    // New(<placement>)
    rt::defineClass(defineWidgetClass("GTOOLSEPARATOR", nullptr, 0, [](const rt::ObjectRef&, rt::Args&, GtkWidget* w) {
        return w ? w : GTK_WIDGET(gtk_separator_tool_item_new());
    }));
    // New(cText, bAction, cImage, oMenu, <placement>): a tool button with a drop-down menu.
    rt::defineClass(defineWidgetClass("GTOOLMENU", toolItemClass(), 4, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = GTK_WIDGET(gtk_menu_tool_button_new(nullptr, nullptr));
        dress(w, a, 2);
        GtkWidget* menu = widgetOf(arg(a, 3));
        // An oMenu that is not a GtkMenu is passed over without an error. A menu that
        // canAttachMenu refuses is reported through argError with the offending argument.
        if (menu && GTK_IS_MENU(menu)) {
            if (canAttachMenu(w, menu)) gtk_menu_tool_button_set_menu(GTK_MENU_TOOL_BUTTON(w), menu);
            else rt::argError(3012, "GTOOLMENU", {arg(a, 3)});
        }
        self->slot(kBAction) = arg(a, 1);
        connectAction(w, "clicked");
        return w;
    }));
    rt::defineClass(tooltipClass());
}

const rt::SurfaceRegistrar registrar(&registerTools);

}  // namespace

// Defined outside the anonymous namespace so other files can reach it. The static builds the class
// once, on the first call from any file.
rt::ClassRef toolItemClass() {
    static rt::ClassRef c = toolItemClassDef();
    return c;
}

}  // namespace kit::obj
