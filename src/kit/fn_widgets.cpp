// The kit's functions over GTK widgets in general: destroy, state, size request, colours and
// font, alignment, border, viewport, notebook tab labels, entry icons.
#include <gtk/gtk.h>

#include "kit/child_check.h"
#include "kit/destroy.h"
#include "kit/fn_args.h"
#include "kit/kit.h"
#include "kit/x_limits.h"
#include "rt/registry.h"

namespace kit::fn {

namespace {

using rt::Args;
using rt::Fn;
using rt::Value;

// A widget state for the colour functions: GTK_STATE_NORMAL (0) to GTK_STATE_INSENSITIVE (4).
std::optional<GtkStateType> stateArg(const Args& a, size_t i) {
    std::optional<int> s = intArg(a, i);
    if (!s || *s < GTK_STATE_NORMAL || *s > GTK_STATE_INSENSITIVE) return std::nullopt;
    return static_cast<GtkStateType>(*s);
}

// A colour text as GTK reads it ("red", "#ff0000"); no value undoes the change.
using ModifyColour = void (*)(GtkWidget*, GtkStateType, const GdkColor*);

Fn modifyColour(const char* name, ModifyColour modify) {
    return [name, modify](Args& a) -> Value {
        auto* w = objectArg<GtkWidget>(a, 0, GTK_TYPE_WIDGET);
        std::optional<GtkStateType> state = stateArg(a, 1);
        const Value& colour = arg(a, 2);
        if (!w || !state || !(colour.isNil() || colour.isText())) return fail(name, a);
        if (colour.isNil()) {
            modify(w, *state, nullptr);
            return {};
        }
        GdkColor c;
        if (!gdk_color_parse(std::string(colour.text()).c_str(), &c)) return fail(name, a);
        modify(w, *state, &c);
        return {};
    };
}

Value sizePair(Args& a, int width, int height) {
    setOut(a, 1, Value(width));
    setOut(a, 2, Value(height));
    return Value(rt::newArray({Value(width), Value(height)}));
}

void registerWidgetFunctions() {
    define("GTK_WIDGET_DESTROY", [](Args& a) -> Value {
        auto* w = objectArg<GtkWidget>(a, 0, GTK_TYPE_WIDGET);
        if (!w) return fail("GTK_WIDGET_DESTROY", a);
        destroyWidget(w);
        return {};
    });
    define("GTK_WIDGET_GET_STATE", [](Args& a) -> Value {
        auto* w = objectArg<GtkWidget>(a, 0, GTK_TYPE_WIDGET);
        if (!w) return fail("GTK_WIDGET_GET_STATE", a);
        return Value(static_cast<int>(gtk_widget_get_state(w)));
    });
    define("GTK_WIDGET_SET_SIZE_REQUEST", [](Args& a) -> Value {
        auto* w = objectArg<GtkWidget>(a, 0, GTK_TYPE_WIDGET);
        std::optional<int> width = intArg(a, 1), height = intArg(a, 2);
        // -1 leaves a dimension to the widget's own request.
        if (!w || !width || !height || *width < -1 || *height < -1 || !sizeFits(*width) || !sizeFits(*height)) {
            return fail("GTK_WIDGET_SET_SIZE_REQUEST", a);
        }
        gtk_widget_set_size_request(w, *width, *height);
        return {};
    });
    // The width and height go into the second and third arguments when passed by reference,
    // and come back as the array {width, height}.
    define("GTK_WIDGET_GET_SIZE_REQUEST", [](Args& a) -> Value {
        auto* w = objectArg<GtkWidget>(a, 0, GTK_TYPE_WIDGET);
        if (!w) return fail("GTK_WIDGET_GET_SIZE_REQUEST", a);
        gint width = -1, height = -1;
        gtk_widget_get_size_request(w, &width, &height);
        return sizePair(a, width, height);
    });
    define("GTK_WIDGET_MODIFY_BASE", modifyColour("GTK_WIDGET_MODIFY_BASE", gtk_widget_modify_base));
    define("GTK_WIDGET_MODIFY_TEXT", modifyColour("GTK_WIDGET_MODIFY_TEXT", gtk_widget_modify_text));
    define("HB_GTK_WIDGET_MODIFY_BG", modifyColour("HB_GTK_WIDGET_MODIFY_BG", gtk_widget_modify_bg));
    define("GTK_WIDGET_MODIFY_FG", modifyColour("GTK_WIDGET_MODIFY_FG", gtk_widget_modify_fg));
    // A Pango font description text, "Sans Bold 12"; no value undoes the change.
    define("GTK_WIDGET_MODIFY_FONT", [](Args& a) -> Value {
        auto* w = objectArg<GtkWidget>(a, 0, GTK_TYPE_WIDGET);
        const Value& font = arg(a, 1);
        if (!w || !(font.isNil() || font.isText())) return fail("GTK_WIDGET_MODIFY_FONT", a);
        if (font.isNil()) {
            gtk_widget_modify_font(w, nullptr);
            return {};
        }
        PangoFontDescription* desc = pango_font_description_from_string(utf8(font.text()).c_str());
        gtk_widget_modify_font(w, desc);
        pango_font_description_free(desc);
        return {};
    });
    define("GTK_MISC_SET_ALIGNMENT", [](Args& a) -> Value {
        auto* m = objectArg<GtkMisc>(a, 0, GTK_TYPE_MISC);
        std::optional<double> x = numberArg(a, 1), y = numberArg(a, 2);
        if (!m || !x || !y || *x < 0 || *x > 1 || *y < 0 || *y > 1) return fail("GTK_MISC_SET_ALIGNMENT", a);
        gtk_misc_set_alignment(m, static_cast<gfloat>(*x), static_cast<gfloat>(*y));
        return {};
    });
    define("GTK_CONTAINER_SET_BORDER_WIDTH", [](Args& a) -> Value {
        auto* c = objectArg<GtkContainer>(a, 0, GTK_TYPE_CONTAINER);
        std::optional<int> width = intArg(a, 1);
        if (!c || !width || *width < 0 || *width > 65535) return fail("GTK_CONTAINER_SET_BORDER_WIDTH", a);
        gtk_container_set_border_width(c, static_cast<guint>(*width));
        return {};
    });
    define("GTK_SCROLLED_WINDOW_ADD_WITH_VIEWPORT", [](Args& a) -> Value {
        auto* s = objectArg<GtkScrolledWindow>(a, 0, GTK_TYPE_SCROLLED_WINDOW);
        auto* child = objectArg<GtkWidget>(a, 1, GTK_TYPE_WIDGET);
        // The scrolled window holds one child.
        if (!s || !child || !canHold(GTK_WIDGET(s), child) || gtk_bin_get_child(GTK_BIN(s))) {
            return fail("GTK_SCROLLED_WINDOW_ADD_WITH_VIEWPORT", a);
        }
        gtk_scrolled_window_add_with_viewport(s, child);
        return {};
    });
    // The child must be one of the notebook's pages.
    define("GTK_NOTEBOOK_SET_TAB_LABEL_TEXT", [](Args& a) -> Value {
        auto* nb = objectArg<GtkNotebook>(a, 0, GTK_TYPE_NOTEBOOK);
        auto* child = objectArg<GtkWidget>(a, 1, GTK_TYPE_WIDGET);
        const Value& text = arg(a, 2);
        if (!nb || !child || !text.isText() || gtk_notebook_page_num(nb, child) < 0) {
            return fail("GTK_NOTEBOOK_SET_TAB_LABEL_TEXT", a);
        }
        gtk_notebook_set_tab_label_text(nb, child, utf8(text.text()).c_str());
        return {};
    });
    // The tab's text, or the empty text when the tab label is not a plain label.
    define("GTK_NOTEBOOK_GET_TAB_LABEL_TEXT", [](Args& a) -> Value {
        auto* nb = objectArg<GtkNotebook>(a, 0, GTK_TYPE_NOTEBOOK);
        auto* child = objectArg<GtkWidget>(a, 1, GTK_TYPE_WIDGET);
        if (!nb || !child || gtk_notebook_page_num(nb, child) < 0) {
            return fail("GTK_NOTEBOOK_GET_TAB_LABEL_TEXT", a);
        }
        const gchar* text = gtk_notebook_get_tab_label_text(nb, child);
        return Value(text ? text : "");
    });
    // Position 0 is the primary (start) icon, 1 the secondary; no value as name removes it.
    define("GTK_ENTRY_SET_ICON_FROM_ICON_NAME", [](Args& a) -> Value {
        auto* e = objectArg<GtkEntry>(a, 0, GTK_TYPE_ENTRY);
        std::optional<int> pos = intArg(a, 1);
        const Value& name = arg(a, 2);
        if (!e || !pos || (*pos != GTK_ENTRY_ICON_PRIMARY && *pos != GTK_ENTRY_ICON_SECONDARY) ||
            !(name.isNil() || name.isText())) {
            return fail("GTK_ENTRY_SET_ICON_FROM_ICON_NAME", a);
        }
        gtk_entry_set_icon_from_icon_name(e, static_cast<GtkEntryIconPosition>(*pos),
                                          name.isNil() ? nullptr : std::string(name.text()).c_str());
        return {};
    });
}

const rt::SurfaceRegistrar registrar(registerWidgetFunctions);

}  // namespace

}  // namespace kit::fn
