// GWIDGET: what every kit widget answers (show and hide, sensitivity, size request, font,
// colours by state, focus, destroy, signals), the child placement AddChild, and the common
// constructor tail of the widget classes.
#include <gtk/gtk.h>
#include <glade/glade.h>

#include "kit/child_check.h"
#include "kit/destroy.h"
#include "kit/kit.h"
#include "kit/obj.h"
#include "kit/obj_kinds.h"
#include "kit/x_limits.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// Every method below starts here. A value without a kit object, or an object not yet bound to a
// widget, gives null, so the method does nothing.
GtkWidget* self_w(const rt::ObjectRef& self) {
    KitObject* k = kitObject(self);
    return k ? k->widget : nullptr;
}

GtkStateType stateArg(const rt::Args& a, size_t i) {
    // Only GTK_STATE_NORMAL through GTK_STATE_INSENSITIVE pass. Any other number, such as 9, falls
    // back to the normal state.
    int s = intArg(a, i, GTK_STATE_NORMAL);
    return s >= GTK_STATE_NORMAL && s <= GTK_STATE_INSENSITIVE ? GtkStateType(s) : GTK_STATE_NORMAL;
}

// Colour setters: (nState, cColour) in GTK's order, or (cColour, [nState]) with the colour
// first as modules have long written them; a number first is the state. False when the text
// names no colour.
using ColourFn = void (*)(GtkWidget*, GtkStateType, const GdkColor*);
void colourMethod(const rt::ClassRef& c, const char* name, ColourFn fn) {
    method(c, name, [fn](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* w = self_w(self);
        // ("red", 2) reads the colour at 0 and the state at 1, while (2, "red") swaps them. A
        // missing state means GTK_STATE_NORMAL.
        bool stateFirst = a.size() && a[0].isNumber();
        const rt::Value& text = arg(a, stateFirst ? 1 : 0);
        GtkStateType state = stateArg(a, stateFirst ? 0 : 1);
        GdkColor colour;
        // gdk_color_parse needs a NUL-terminated string, hence the copy. Unknown colour text
        // leaves the widget untouched.
        if (!w || !text.isText() || !gdk_color_parse(std::string(text.text()).c_str(), &colour))
            return false;
        fn(w, state, &colour);
        // A button's caption is a label of its own: its text colour follows the button's.
        if (fn == ColourFn(gtk_widget_modify_fg) && GTK_IS_BUTTON(w)) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
            if (child && GTK_IS_LABEL(child)) fn(child, state, &colour);
        }
        return true;
    });
}

// A widget that cannot scroll by itself goes into a scrolled window through a viewport.
bool scrollsNatively(GtkWidget* child) {
    // A class with a set-scroll-adjustments signal takes the scrolled window's adjustments itself.
    // Any other class needs a viewport in between.
    return GTK_WIDGET_GET_CLASS(child)->set_scroll_adjustments_signal != 0;
}

}  // namespace

// Reads AddChild's arguments from offset f: parent, expand, fill, padding, plain add, fixed x and
// y, notebook tab, pack at end, second pane, resize, shrink, table edges (f+12 to f+15) and table
// options (f+16, f+17). The parent's type picks which of these apply; the rest are ignored. With
// no widget on either side it returns silently.
void addChild(const rt::ObjectRef& self, const rt::Args& a, size_t f) {
    GtkWidget* child = self_w(self);
    const rt::Value& parentValue = arg(a, f);
    GtkWidget* parent = widgetOf(parentValue);
    if (!child || !parent) return;
    const rt::Value& tab = arg(a, f + 7);
    // A text tab becomes a new label further down, so only a non-text tab must carry a widget of
    // its own.
    GtkWidget* tabWidget = GTK_IS_NOTEBOOK(parent) && !tab.isText() ? widgetOf(tab) : nullptr;
    // Everything is checked before anything is packed, including a tab that is the child itself. A
    // refusal raises the error with the parent value and leaves both widgets as they were.
    if (!canHold(parent, child) || (tabWidget && (tabWidget == child || !canHold(parent, tabWidget)))) {
        rt::argError(3012, "ADDCHILD", {parentValue});
        return;
    }
    // Only an object parent is recorded. A parent given as a raw widget pointer places the child
    // but leaves oParent unchanged.
    if (parentValue.isObject()) self->slot(kOParent) = parentValue;
    bool expand = logArg(a, f + 1), fill = logArg(a, f + 2);
    guint padding = uintArg(a, f + 3);
    bool plainAdd = logArg(a, f + 4);
    if (GTK_IS_PANED(parent)) {
        bool resize = logArg(a, f + 10), shrink = logArg(a, f + 11);
        if (logArg(a, f + 9)) gtk_paned_pack2(GTK_PANED(parent), child, resize, shrink);
        else gtk_paned_pack1(GTK_PANED(parent), child, resize, shrink);
    } else if (GTK_IS_TABLE(parent)) {
        auto at = [&](size_t i) { return uintArg(a, f + i); };
        // A nil x option means attach with the table defaults. Otherwise both options are cast
        // from the numbers given, with no padding.
        if (arg(a, f + 16).isNil()) {
            gtk_table_attach_defaults(GTK_TABLE(parent), child, at(12), at(13), at(14), at(15));
        } else {
            gtk_table_attach(GTK_TABLE(parent), child, at(12), at(13), at(14), at(15),
                             GtkAttachOptions(at(16)), GtkAttachOptions(at(17)), 0, 0);
        }
    } else if (GTK_IS_FIXED(parent)) {
        // A missing x or y defaults to 1.
        gtk_fixed_put(GTK_FIXED(parent), child, intArg(a, f + 5, 1),
                      intArg(a, f + 6, 1));
    } else if (GTK_IS_NOTEBOOK(parent)) {
        GtkWidget* label = tab.isText() ? gtk_label_new(gtkText(tab.text()).c_str()) : tabWidget;
        gtk_notebook_append_page(GTK_NOTEBOOK(parent), child, label);
    } else if (plainAdd || !GTK_IS_BOX(parent)) {
        if (GTK_IS_SCROLLED_WINDOW(parent) && !scrollsNatively(child))
            gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(parent), child);
        else
            gtk_container_add(GTK_CONTAINER(parent), child);
    } else if (logArg(a, f + 8)) {
        gtk_box_pack_end(GTK_BOX(parent), child, expand, fill, padding);
    } else {
        gtk_box_pack_start(GTK_BOX(parent), child, expand, fill, padding);
    }
}

// The interface-file id sits two slots after the placement arguments, and the GladeXML one slot
// after that. A missing or empty id means no interface-file widget and no error. A missing
// GladeXML or an unknown name raises the error and returns null, so the caller makes a new widget.
GtkWidget* gladeWidget(const rt::Args& a, size_t own) {
    const rt::Value& id = arg(a, own + kPlacementArgs + 2);
    if (!id.isText() || id.text().empty()) return nullptr;
    GObject* glade = gobjectOf(arg(a, own + kPlacementArgs + 3));
    if (!glade || !GLADE_IS_XML(glade)) {
        rt::argError(3012, "GLADE_XML_GET_WIDGET", {id});
        return nullptr;
    }
    GtkWidget* w = glade_xml_get_widget(GLADE_XML(glade), std::string(id.text()).c_str());
    if (!w) rt::argError(3012, "GLADE_XML_GET_WIDGET", {id});
    return w;
}

rt::Value finishWidget(const rt::ObjectRef& self, GtkWidget* w, const rt::Args& a, size_t own) {
    // When make gave nothing, the object is returned unbound, unplaced and unsized.
    if (!w) return rt::Value(self);
    // Binding comes first, so that addChild's self_w finds the widget.
    bindWidget(self, w);
    const rt::Value& width = arg(a, own + kPlacementArgs);
    const rt::Value& height = arg(a, own + kPlacementArgs + 1);
    // An oversized side raises the error and skips the size request, but the widget is still
    // placed and shown.
    if ((width.isNumber() && !sizeFits(width.num())) || (height.isNumber() && !sizeFits(height.num()))) {
        rt::argError(3012, "NEW", {width, height});
    } else if (width.isNumber() || height.isNumber()) {
        int wd = static_cast<int>(width.num()), ht = static_cast<int>(height.num());
        // A side of 0 or less keeps its natural size. For example, (0, 40) requests -1 by 40.
        gtk_widget_set_size_request(w, wd > 0 ? wd : -1, ht > 0 ? ht : -1);
    }
    // A top-level window is neither placed nor shown here. Any other widget is placed and shown,
    // but not its children.
    if (!GTK_IS_WINDOW(w)) {
        addChild(self, a, own);
        gtk_widget_show(w);
    }
    return rt::Value(self);
}

// own is the count of class-specific arguments, so the placement tail starts at index own. A null
// parent class derives from GWIDGET.
rt::ClassRef defineWidgetClass(std::string_view name, const rt::ClassRef& parent, size_t own,
                               MakeWidget make) {
    auto c = std::make_shared<rt::Class>(std::string(name), parent ? parent : widgetClass());
    c->setOwnArgCount(static_cast<long>(own));
    // G_TYPE_INVALID switches off the type check on interface-file widgets.
    GType kind = widgetKindOf(name);
    method(c, "New", [own, make, kind](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* existing = gladeWidget(a, own);
        // An interface-file widget of another type is refused; a new one is made instead,
        // as for a cId that names no widget.
        if (existing && kind != G_TYPE_INVALID && !G_TYPE_CHECK_INSTANCE_TYPE(existing, kind)) {
            // The error reports the id, and New carries on as if no widget had been found.
            rt::argError(3012, "GLADE_XML_GET_WIDGET", {arg(a, own + kPlacementArgs + 2)});
            existing = nullptr;
        }
        GtkWidget* w = make(self, a, existing);
        return finishWidget(self, w, a, own);
    });
    return c;
}

rt::ClassRef widgetClass() {
    // Built once, on the first call, so every later call and every subclass shares the same class.
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("GWIDGET", objectClass());
        c->addMember("oFont");
        c->addMember("oParent");
        c->addMember("bAction");
        // Wraps a one-argument GTK call. It returns nil and does nothing on an unbound object.
        auto simple = [&c](const char* name, void (*fn)(GtkWidget*)) {
            method(c, name, [fn](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
                if (GtkWidget* w = self_w(self)) fn(w);
                return {};
            });
        };
        simple("Show", gtk_widget_show);
        simple("ShowAll", gtk_widget_show_all);
        simple("Hide", gtk_widget_hide);
        simple("SetFocus", gtk_widget_grab_focus);
        simple("Refresh", gtk_widget_queue_draw);
        simple("Destroy", destroyWidget);
        // End behaves like Destroy here; GWINDOW gives End its own version.
        simple("End", destroyWidget);
        method(c, "IsVisible", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            GtkWidget* w = self_w(self);
            return w && gtk_widget_get_visible(w);
        });
        method(c, "Enable", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            if (GtkWidget* w = self_w(self)) gtk_widget_set_sensitive(w, TRUE);
            return {};
        });
        method(c, "Disable", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            if (GtkWidget* w = self_w(self)) gtk_widget_set_sensitive(w, FALSE);
            return {};
        });
        method(c, "SetSensitive", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            // Called with no argument, SetSensitive enables the widget.
            if (GtkWidget* w = self_w(self)) gtk_widget_set_sensitive(w, logArg(a, 0, true));
            return {};
        });
        method(c, "IsEnabled", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            GtkWidget* w = self_w(self);
            return w && gtk_widget_get_sensitive(w);
        });
        method(c, "HasFocus", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            GtkWidget* w = self_w(self);
            return w && gtk_widget_has_focus(w);
        });
        // SetSize(nWidth, nHeight): the size request; 0 or nothing keeps the natural size.
        method(c, "SetSize", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (GtkWidget* w = self_w(self)) {
                // Both sides are checked before anything changes, and the argument error's value
                // is returned.
                if (!sizeFits(numArg(a, 0)) || !sizeFits(numArg(a, 1))) return rt::argError(3012, "SETSIZE", a);
                int wd = intArg(a, 0), ht = intArg(a, 1);
                gtk_widget_set_size_request(w, wd > 0 ? wd : -1, ht > 0 ? ht : -1);
            }
            return {};
        });
        // GetSize(): {width, height} as allocated (the request before the first show).
        method(c, "GetSize", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            GtkWidget* w = self_w(self);
            if (!w) return rt::newArray({0, 0});
            GtkAllocation al;
            gtk_widget_get_allocation(w, &al);
            // An unrealized widget's allocation is not yet laid out, so its request is used. A
            // button requested at 80 by 30 and not yet shown gives {80, 30}.
            if (!gtk_widget_get_realized(w)) {
                GtkRequisition r;
                gtk_widget_size_request(w, &r);
                al.width = r.width;
                al.height = r.height;
            }
            return rt::newArray({al.width, al.height});
        });
        // SetFont(oFont | cPangoDescription)
        method(c, "SetFont", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GtkWidget* w = self_w(self);
            // The description comes back owned here and is freed once it is applied. A null one
            // changes nothing, and oFont keeps its old value.
            PangoFontDescription* font = newFontOf(arg(a, 0));
            if (!w || !font) return {};
            gtk_widget_modify_font(w, font);
            // A button or a frame shows its text in a child label.
            if (GTK_IS_BIN(w) && !GTK_IS_WINDOW(w)) {
                GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
                if (child && GTK_IS_LABEL(child)) gtk_widget_modify_font(child, font);
            }
            pango_font_description_free(font);
            // oFont keeps the argument as given, either the font object or the text, not the
            // parsed description.
            self->slot(kOFont) = arg(a, 0);
            return {};
        });
        colourMethod(c, "SetBgColor", gtk_widget_modify_bg);
        colourMethod(c, "SetFgColor", gtk_widget_modify_fg);
        colourMethod(c, "SetBaseColor", gtk_widget_modify_base);
        colourMethod(c, "SetTextColor", gtk_widget_modify_text);
        method(c, "SetBorder", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GtkWidget* w = self_w(self);
            // Non-containers ignore SetBorder.
            if (w && GTK_IS_CONTAINER(w))
                gtk_container_set_border_width(GTK_CONTAINER(w), uintArg(a, 0));
            return {};
        });
        method(c, "SetName", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (GtkWidget* w = self_w(self)) gtk_widget_set_name(w, textArg(a, 0).c_str());
            return {};
        });
        method(c, "AddChild", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            addChild(self, a, 0);
            return {};
        });
        return c;
    }();
    return cls;
}

namespace {

void registerBase() {
    // Both classes are defined when the registrar object below runs registerBase.
    rt::defineClass(objectClass());
    rt::defineClass(widgetClass());
}

const rt::SurfaceRegistrar registrar(&registerBase);

}  // namespace

}  // namespace kit::obj
