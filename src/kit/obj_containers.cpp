// Containers by name: GEXPANDER, GTABLE, GFRAME, GNOTEBOOK, GSCROLLEDWINDOW, GVIEWPORT, GPANED,
// GALIGNMENT, and the plain GSEPARATOR and GSTATUSBAR. Children reach them by the usual
// placement (a notebook takes each child as a new page with its tab text).
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

rt::ClassRef expanderClass() {
    // New(cLabel, lExpanded, lMarkup, <placement>)
    auto c = defineWidgetClass("GEXPANDER", nullptr, 3, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // The expander starts without a label; the label is set below only when cLabel is text.
        if (!w) w = gtk_expander_new(nullptr);
        // Markup is switched on before the label is set, so a cLabel given with lMarkup is parsed
        // as markup.
        gtk_expander_set_use_markup(GTK_EXPANDER(w), logArg(a, 2));
        if (arg(a, 0).isText()) gtk_expander_set_label(GTK_EXPANDER(w), gtkText(textArg(a, 0)).c_str());
        gtk_expander_set_expanded(GTK_EXPANDER(w), logArg(a, 1));
        return w;
    });
    // The != FALSE turns GTK's integer gboolean into a bool, so the answer is a logical.
    on(c, "GetExpanded", [](GtkWidget* w, rt::Args&) -> rt::Value { return gtk_expander_get_expanded(GTK_EXPANDER(w)) != FALSE; });
    on(c, "SetExpanded", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        // SetExpanded() with no argument opens the expander.
        gtk_expander_set_expanded(GTK_EXPANDER(w), logArg(a, 0, true));
        return {};
    });
    return c;
}

// The largest row or column count that the constructor accepts.
constexpr guint kMaxTableCells = 65535;

rt::ClassRef tableClass() {
    // New(nRows, nColumns, lHomogeneous, <placement>)
    auto c = defineWidgetClass("GTABLE", nullptr, 3, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // Rows and columns as GTK's table can hold them (it keeps an array of each); more
        // than kMaxTableCells counts as not given.
        auto count = [&](size_t i) { guint n = uintArg(a, i, 1); return n < 1 || n > kMaxTableCells ? 1 : n; };
        guint rows = count(0), cols = count(1);
        // lHomogeneous is used only for a new table; a handed-in one is resized to rows by cols
        // and keeps its homogeneity.
        if (!w) return gtk_table_new(rows, cols, logArg(a, 2));
        gtk_table_resize(GTK_TABLE(w), rows, cols);
        return w;
    });
    on(c, "SetRowSpacings", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        // One spacing, in pixels, applies between every pair of rows; SetColSpacings does the same
        // for columns.
        gtk_table_set_row_spacings(GTK_TABLE(w), uintArg(a, 0));
        return {};
    });
    on(c, "SetColSpacings", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_table_set_col_spacings(GTK_TABLE(w), uintArg(a, 0));
        return {};
    });
    return c;
}

rt::ClassRef frameClass() {
    // New(cLabel, nShadowType, <placement>)
    auto c = defineWidgetClass("GFRAME", nullptr, 2, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_frame_new(nullptr);
        // Label and shadow are changed only when given as text and number, so otherwise GTK's
        // defaults, or a handed-in frame's settings, stay.
        if (arg(a, 0).isText()) gtk_frame_set_label(GTK_FRAME(w), gtkText(textArg(a, 0)).c_str());
        if (arg(a, 1).isNumber()) gtk_frame_set_shadow_type(GTK_FRAME(w), enumArg(a, 1, GtkShadowType(0), GTK_SHADOW_ETCHED_OUT));
        return w;
    });
    on(c, "SetLabel", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_frame_set_label(GTK_FRAME(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    on(c, "GetLabel", [](GtkWidget* w, rt::Args&) -> rt::Value {
        const char* t = gtk_frame_get_label(GTK_FRAME(w));
        // A frame without a label answers with an empty string.
        return t ? t : "";
    });
    on(c, "SetShadow", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_frame_set_shadow_type(GTK_FRAME(w), enumArg(a, 0, GtkShadowType(0), GTK_SHADOW_ETCHED_OUT));
        return {};
    });
    return c;
}

rt::ClassRef notebookClass() {
    // New(nTabPosition, <placement>): GTK's positions (0 left, 1 right, 2 top, 3 bottom).
    auto c = defineWidgetClass("GNOTEBOOK", nullptr, 1, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_notebook_new();
        // Without a number the tabs stay where GTK puts them by default (top) or where a handed-in
        // notebook had them.
        if (arg(a, 0).isNumber()) gtk_notebook_set_tab_pos(GTK_NOTEBOOK(w), enumArg(a, 0, GtkPositionType(0), GTK_POS_BOTTOM));
        return w;
    });
    // Pages count from 0, as GTK counts them.
    on(c, "SetPage", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        // GTK treats a negative page number as the last page.
        gtk_notebook_set_current_page(GTK_NOTEBOOK(w), intArg(a, 0));
        return {};
    });
    // GTK answers -1 when the notebook has no pages.
    on(c, "GetPage", [](GtkWidget* w, rt::Args&) -> rt::Value { return gtk_notebook_get_current_page(GTK_NOTEBOOK(w)); });
    on(c, "PageCount", [](GtkWidget* w, rt::Args&) -> rt::Value { return gtk_notebook_get_n_pages(GTK_NOTEBOOK(w)); });
    on(c, "NextPage", [](GtkWidget* w, rt::Args&) -> rt::Value {
        gtk_notebook_next_page(GTK_NOTEBOOK(w));
        return {};
    });
    on(c, "PrevPage", [](GtkWidget* w, rt::Args&) -> rt::Value {
        gtk_notebook_prev_page(GTK_NOTEBOOK(w));
        return {};
    });
    on(c, "RemovePage", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        // With no argument the default -1 makes GTK remove the last page.
        gtk_notebook_remove_page(GTK_NOTEBOOK(w), intArg(a, 0, -1));
        return {};
    });
    on(c, "SetShowTabs", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_notebook_set_show_tabs(GTK_NOTEBOOK(w), logArg(a, 0, true));
        return {};
    });
    return c;
}

GtkPolicyType policyArg(const rt::Args& a, size_t i) {
    // Unlike enumArg elsewhere, out-of-range values are not rejected but replaced by automatic:
    // New(5, 0) gives an automatic horizontal policy and an always-shown vertical scrollbar.
    int p = intArg(a, i, GTK_POLICY_AUTOMATIC);
    return p >= GTK_POLICY_ALWAYS && p <= GTK_POLICY_NEVER ? GtkPolicyType(p) : GTK_POLICY_AUTOMATIC;
}

rt::ClassRef scrolledClass() {
    // New(nHPolicy, nVPolicy, <placement>): GTK's policies (0 always, 1 automatic, 2 never).
    auto c = defineWidgetClass("GSCROLLEDWINDOW", nullptr, 2, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // Null adjustments make GTK create the scrollbars' adjustments itself.
        if (!w) w = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w), policyArg(a, 0), policyArg(a, 1));
        return w;
    });
    on(c, "SetPolicy", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w), policyArg(a, 0), policyArg(a, 1));
        return {};
    });
    on(c, "SetShadow", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w), enumArg(a, 0, GtkShadowType(0), GTK_SHADOW_ETCHED_OUT));
        return {};
    });
    return c;
}

rt::ClassRef panedClass() {
    // New(lVertical, nPosition, <placement>): children go to the first pane, or to the second
    // with lSecond of the placement.
    auto c = defineWidgetClass("GPANED", nullptr, 2, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // lVertical is used only for a new pane; a handed-in one keeps its orientation.
        if (!w) w = logArg(a, 0) ? gtk_vpaned_new() : gtk_hpaned_new();
        // The divider is placed only when nPosition is a number; otherwise GTK places it.
        if (arg(a, 1).isNumber()) gtk_paned_set_position(GTK_PANED(w), intArg(a, 1));
        return w;
    });
    on(c, "SetPosition", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_paned_set_position(GTK_PANED(w), intArg(a, 0));
        return {};
    });
    on(c, "GetPosition", [](GtkWidget* w, rt::Args&) -> rt::Value { return gtk_paned_get_position(GTK_PANED(w)); });
    return c;
}

rt::ClassRef alignmentClass() {
    // New(nXAlign, nYAlign, nXScale, nYScale, <placement>): fractions from 0 to 1.
    auto c = defineWidgetClass("GALIGNMENT", nullptr, 4, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // The defaults centre the child (0.5) and let it fill the space (scale 1), so New()
        // behaves like a plain container.
        float xa = float(numArg(a, 0, 0.5)), ya = float(numArg(a, 1, 0.5));
        float xs = float(numArg(a, 2, 1)), ys = float(numArg(a, 3, 1));
        if (!w) return gtk_alignment_new(xa, ya, xs, ys);
        // A handed-in alignment gets the same four values as a new one.
        gtk_alignment_set(GTK_ALIGNMENT(w), xa, ya, xs, ys);
        return w;
    });
    on(c, "Set", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_alignment_set(GTK_ALIGNMENT(w), float(numArg(a, 0, 0.5)), float(numArg(a, 1, 0.5)),
                          float(numArg(a, 2, 1)), float(numArg(a, 3, 1)));
        return {};
    });
    on(c, "SetPadding", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        // The arguments go in GTK's order: top, bottom, left, right, in pixels.
        gtk_alignment_set_padding(GTK_ALIGNMENT(w), uintArg(a, 0), uintArg(a, 1), uintArg(a, 2), uintArg(a, 3));
        return {};
    });
    return c;
}

rt::ClassRef statusBarClass() {
    // New(<placement>). Push(cText) shows a message above the others and gives its number;
    // Pop() goes back to the one below; SetText(cText) replaces the top message.
    auto c = defineWidgetClass("GSTATUSBAR", nullptr, 0, [](const rt::ObjectRef&, rt::Args&, GtkWidget* w) {
        return w ? w : gtk_statusbar_new();
    });
    // The slot index is taken after the class is defined and is captured by the methods below.
    size_t text = c->addMember("cText", "");
    // GTK gives back the same id each time for the same description, so Push, Pop and SetText all
    // work on one message stack.
    auto context = [](GtkWidget* w) { return gtk_statusbar_get_context_id(GTK_STATUSBAR(w), "kit"); };
    method(c, "Push", [text, context](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* w = w_of(self);
        // Push answers 0 without a widget, and otherwise the message id from gtk_statusbar_push.
        if (!w) return 0;
        // cText mirrors the last text pushed; Pop leaves it unchanged.
        self->slot(text) = rt::Value(textArg(a, 0));
        return gtk_statusbar_push(GTK_STATUSBAR(w), context(w), gtkText(textArg(a, 0)).c_str());
    });
    method(c, "Pop", [context](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_statusbar_pop(GTK_STATUSBAR(w), context(w));
        return {};
    });
    method(c, "SetText", [text, context](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* w = w_of(self);
        if (!w) return {};
        self->slot(text) = rt::Value(textArg(a, 0));
        // Popping before pushing replaces the top message instead of stacking a new one above it.
        gtk_statusbar_pop(GTK_STATUSBAR(w), context(w));
        gtk_statusbar_push(GTK_STATUSBAR(w), context(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    return c;
}

void registerContainers() {
    // Eight classes come from their builders here, and GVIEWPORT and GSEPARATOR are defined inline
    // below.
    for (const auto& c : {expanderClass(), tableClass(), frameClass(), notebookClass(), scrolledClass(),
                          panedClass(), alignmentClass(), statusBarClass()})
        rt::defineClass(c);
    // New(<placement>)
    rt::defineClass(defineWidgetClass("GVIEWPORT", nullptr, 0, [](const rt::ObjectRef&, rt::Args&, GtkWidget* w) {
        // Null adjustments make GTK create the viewport's own.
        return w ? w : gtk_viewport_new(nullptr, nullptr);
    }));
    // New(lVertical, <placement>)
    rt::defineClass(defineWidgetClass("GSEPARATOR", nullptr, 1, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // A handed-in widget is returned as it is; otherwise New(.T.) gives a vertical separator
        // and New() a horizontal one.
        return w ? w : logArg(a, 0) ? gtk_vseparator_new() : gtk_hseparator_new();
    }));
}

// A namespace-scope object, built during static initialisation, which hands registerContainers to
// rt::SurfaceRegistrar.
const rt::SurfaceRegistrar registrar(&registerContainers);

}  // namespace

}  // namespace kit::obj
