// Menus by name: GMENUBAR, GMENU, GMENUITEM, GMENUITEMCHECK, GMENUITEMIMAGE, GMENUSEPARATOR,
// GMENUTEAROFF, and GACCELGROUP for keyboard shortcuts. Items go into a menu bar or a menu by
// the usual placement (their parent is the menu); bAction runs when an item is activated.
#include <gtk/gtk.h>

#include "kit/child_check.h"
#include "kit/image_file.h"
#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// Picks one of the three constructors from the arguments. A non-text first argument gives the
// plain item with no label. Text goes through gtkText, then takes the mnemonic constructor when
// the logical at mnemonicArg is true, else the plain-label one. For example, "_File" with true
// underlines F as the item's mnemonic.
GtkWidget* labelled(GtkWidget* (*plain)(), GtkWidget* (*withLabel)(const gchar*),
                    GtkWidget* (*withMnemonic)(const gchar*), const rt::Args& a, size_t mnemonicArg) {
    if (!arg(a, 0).isText()) return plain();
    std::string text = gtkText(textArg(a, 0));
    return logArg(a, mnemonicArg) ? withMnemonic(text.c_str()) : withLabel(text.c_str());
}

// A stock id is tried first, so a file named like a stock id is never loaded; stock images use the
// menu icon size.
GtkWidget* imageFrom(const std::string& source) {
    GtkStockItem item;
    if (gtk_stock_lookup(source.c_str(), &item)) return gtk_image_new_from_stock(source.c_str(), GTK_ICON_SIZE_MENU);
    return newImageFromFile(source);
}

// Built only once, through menuItemClass(); GMENUITEMCHECK and GMENUITEMIMAGE derive from this
// class, so SetText, GetText, Activate and SetSubmenu serve them too.
rt::ClassRef menuItemClassDef() {
    // New(cText, bAction, lMnemonic, <placement>)
    auto c = defineWidgetClass("GMENUITEM", nullptr, 3, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        // A widget handed in is kept as it is; only when none is given is a new item built from
        // the label arguments.
        if (!w) w = labelled(gtk_menu_item_new, gtk_menu_item_new_with_label, gtk_menu_item_new_with_mnemonic, a, 2);
        // bAction is kept in kBAction, and connectAction hooks the item's activate signal.
        self->slot(kBAction) = arg(a, 1);
        connectAction(w, "activate");
        return w;
    });
    method(c, "SetText", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_menu_item_set_label(GTK_MENU_ITEM(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    method(c, "GetText", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        const char* t = w ? gtk_menu_item_get_label(GTK_MENU_ITEM(w)) : nullptr;
        // An unbound item, or one without a label, reads as "".
        return t ? t : "";
    });
    method(c, "Activate", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_menu_item_activate(GTK_MENU_ITEM(w));
        return {};
    });
    // SetSubmenu(oMenu)
    method(c, "SetSubmenu", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* w = w_of(self);
        GtkWidget* menu = widgetOf(arg(a, 0));
        if (!w || !menu) return {};
        // A menu that canAttachMenu refuses is not attached; the call returns an argument error
        // 3012 instead.
        if (!canAttachMenu(w, menu)) return rt::argError(3012, "SETSUBMENU", a);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), menu);
        return {};
    });
    return c;
}

rt::ClassRef menuClass() {
    // Derived straight from the widget class without placement arguments, so each New builds a
    // fresh GtkMenu.
    auto c = std::make_shared<rt::Class>("GMENU", widgetClass());
    // New(oMenuItem): a menu, the submenu of the item when one is given.
    method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* menu = gtk_menu_new();
        GtkWidget* item = widgetOf(arg(a, 0));
        // The menu is bound before the item is checked, so even the error return below leaves self
        // holding the menu.
        bindWidget(self, menu);
        if (item && GTK_IS_MENU_ITEM(item)) {
            if (!canAttachMenu(item, menu)) return rt::argError(3012, "GMENU", a);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        }
        return rt::Value(self);
    });
    // Popup(): shows the menu at the pointer.
    method(c, "Popup", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) {
            gtk_widget_show_all(w);
            // There is no parent shell and no position function, and button 0 marks a popup not
            // tied to a button press. The current event's time lets it open from inside a signal
            // handler.
            gtk_menu_popup(GTK_MENU(w), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
        }
        return {};
    });
    return c;
}

rt::ClassRef accelGroupClass() {
    auto c = std::make_shared<rt::Class>("GACCELGROUP", objectClass());
    // New(oWindow): a group of shortcuts, attached to the window when one is given.
    method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkAccelGroup* group = gtk_accel_group_new();
        bindGObject(self, G_OBJECT(group));
        g_object_unref(group);
        GtkWidget* win = widgetOf(arg(a, 0));
        if (win && GTK_IS_WINDOW(win)) gtk_window_add_accel_group(GTK_WINDOW(win), group);
        return rt::Value(self);
    });
    // Add(oWidget, cAccelerator, cSignal): "<Control>q" emits cSignal ("activate" when not
    // given) on the widget. False when the accelerator text is not understood.
    method(c, "Add", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GObject* group = gobjectOf(rt::Value(self));
        GtkWidget* w = widgetOf(arg(a, 0));
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        // Parsing runs before the checks; text it cannot read leaves key at 0, which makes Add
        // return false.
        gtk_accelerator_parse(textArg(a, 1).c_str(), &key, &mods);
        if (!group || !w || key == 0) return false;
        std::string signal = textArg(a, 2, "activate");
        // GTK_ACCEL_VISIBLE shows the shortcut beside the item's label in its menu.
        gtk_widget_add_accelerator(w, signal.c_str(), GTK_ACCEL_GROUP(group), key, mods, GTK_ACCEL_VISIBLE);
        return true;
    });
    return c;
}

void registerMenus() {
    // New(<placement>)
    rt::defineClass(defineWidgetClass("GMENUBAR", nullptr, 0, [](const rt::ObjectRef&, rt::Args&, GtkWidget* w) {
        return w ? w : gtk_menu_bar_new();
    }));
    rt::defineClass(menuClass());
    // menuItemClass() returns one shared class, so the GMENUITEM defined here is the same parent
    // the check and image classes name below.
    rt::defineClass(menuItemClass());
    // New(cText, bAction, lMnemonic, lActive, <placement>)
    auto check = defineWidgetClass("GMENUITEMCHECK", menuItemClass(), 4, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = labelled(gtk_check_menu_item_new, gtk_check_menu_item_new_with_label, gtk_check_menu_item_new_with_mnemonic, a, 2);
        // The initial state comes from lActive and is set before bAction is stored and activate is
        // connected.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), logArg(a, 3));
        self->slot(kBAction) = arg(a, 1);
        connectAction(w, "activate");
        return w;
    });
    method(check, "GetActive", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        return w && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w));
    });
    method(check, "SetActive", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        // With no argument the item is checked.
        if (GtkWidget* w = w_of(self)) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), logArg(a, 0, true));
        return {};
    });
    rt::defineClass(check);
    // New(cText, bAction, lMnemonic, cImage, <placement>): cImage a stock id or a file.
    rt::defineClass(defineWidgetClass("GMENUITEMIMAGE", menuItemClass(), 4, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = labelled(gtk_image_menu_item_new, gtk_image_menu_item_new_with_label, gtk_image_menu_item_new_with_mnemonic, a, 2);
        // The image is set only when cImage is text; imageFrom decides between a stock id and a
        // file.
        if (arg(a, 3).isText()) gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(w), imageFrom(textArg(a, 3)));
        self->slot(kBAction) = arg(a, 1);
        connectAction(w, "activate");
        return w;
    }));
    // New(<placement>)
    rt::defineClass(defineWidgetClass("GMENUSEPARATOR", nullptr, 0, [](const rt::ObjectRef&, rt::Args&, GtkWidget* w) {
        return w ? w : gtk_separator_menu_item_new();
    }));
    rt::defineClass(defineWidgetClass("GMENUTEAROFF", nullptr, 0, [](const rt::ObjectRef&, rt::Args&, GtkWidget* w) {
        return w ? w : gtk_tearoff_menu_item_new();
    }));
    rt::defineClass(accelGroupClass());
}

const rt::SurfaceRegistrar registrar(&registerMenus);

}  // namespace

// A function-local static, outside the unnamed namespace so other files can reach it: every caller
// shares the one GMENUITEM class, built on first use.
rt::ClassRef menuItemClass() {
    static rt::ClassRef c = menuItemClassDef();
    return c;
}

}  // namespace kit::obj
