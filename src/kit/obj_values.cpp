// Widgets of a value in a range, by name: GADJUSTMENT (the range itself, shared by the
// widgets), GSPINBUTTON, GSCALEVH, GPROGRESSBAR and GSPINNER. bAction runs (with the object)
// when the value changes.
#include <gtk/gtk.h>

#include <algorithm>

#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// Connected by GSPINBUTTON and GSCALEVH. The kBAction block runs with the object and no other
// arguments, inside guard.
void onValueChanged(GObject* instance, gpointer) {
    if (rt::ObjectRef self = objectFor(instance)) guard([&] { runBlock(self, kBAction); });
}

// The adjustment given as a GADJUSTMENT object (or pointer), or a new one from (value, lower,
// upper, step) at `first`.
GtkAdjustment* adjustmentArg(const rt::Args& a, size_t objectArg, size_t first) {
    // A GADJUSTMENT object passed in is used as it is. The number arguments are read only when
    // none is given.
    GObject* o = gobjectOf(arg(a, objectArg));
    if (o && GTK_IS_ADJUSTMENT(o)) return GTK_ADJUSTMENT(o);
    double lower = numArg(a, first + 1, 0), upper = numArg(a, first + 2, 100);
    // std::clamp needs its low bound to be no greater than its high bound, hence std::max. With
    // lower 0 and upper 100, a value of 150 becomes 100. With lower 10 and upper 5, the value
    // becomes 10. A missing value defaults to lower.
    double value = std::clamp(numArg(a, first, lower), lower, std::max(lower, upper));
    double step = numArg(a, first + 3, 1);
    // The page increment is ten steps and the page size 0.
    return GTK_ADJUSTMENT(gtk_adjustment_new(value, lower, upper, step, step * 10, 0));
}

rt::ClassRef adjustmentClass() {
    auto c = std::make_shared<rt::Class>("GADJUSTMENT", objectClass());
    c->addMember("bAction");
    // The index of the member just added is found by name, then captured by New.
    size_t action = c->findMember("bAction");
    // New(nValue, nLower, nUpper, nStepIncrement, nPageIncrement, nPageSize, bAction)
    method(c, "New", [action](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        double lower = numArg(a, 1, 0), upper = numArg(a, 2, 100), step = numArg(a, 3, 1);
        // The value defaults to lower, and the page increment to ten steps unless nPageIncrement
        // is given.
        GtkObject* adj = gtk_adjustment_new(numArg(a, 0, lower), lower, upper, step, numArg(a, 4, step * 10), numArg(a, 5, 0));
        bindGObject(self, G_OBJECT(adj));
        self->slot(action) = arg(a, 6);
        // The unary + turns the capture-free lambda into a function pointer for G_CALLBACK. The
        // slot index travels as the signal's user data.
        g_signal_connect(adj, "value-changed", G_CALLBACK(+[](GtkAdjustment* adj, gpointer p) {
            size_t slot = GPOINTER_TO_SIZE(p);
            if (rt::ObjectRef self = objectFor(adj)) guard([&] { runBlock(self, slot); });
        }), GSIZE_TO_POINTER(action));
        return rt::Value(self);
    });
    auto adj = [](const rt::ObjectRef& self) {
        GObject* o = gobjectOf(rt::Value(self));
        return o && GTK_IS_ADJUSTMENT(o) ? GTK_ADJUSTMENT(o) : nullptr;
    };
    method(c, "GetValue", [adj](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkAdjustment* a = adj(self);
        // 0.0 when self is not bound to an adjustment.
        return a ? gtk_adjustment_get_value(a) : 0.0;
    });
    method(c, "SetValue", [adj](const rt::ObjectRef& self, rt::Args& args) -> rt::Value {
        if (GtkAdjustment* a = adj(self)) gtk_adjustment_set_value(a, numArg(args, 0));
        return {};
    });
    method(c, "GetLower", [adj](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkAdjustment* a = adj(self);
        return a ? gtk_adjustment_get_lower(a) : 0.0;
    });
    method(c, "GetUpper", [adj](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkAdjustment* a = adj(self);
        return a ? gtk_adjustment_get_upper(a) : 0.0;
    });
    return c;
}

// Plain function pointers are taken here. The capture-free lambdas at the two call sites convert
// to them.
void rangeMethods(const rt::ClassRef& c, double (*get)(GtkWidget*), void (*set)(GtkWidget*, double)) {
    method(c, "GetValue", [get](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        return w ? get(w) : 0.0;
    });
    method(c, "SetValue", [set](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) set(w, numArg(a, 0));
        return {};
    });
}

rt::ClassRef spinClass() {
    // New(nValue, nMin, nMax, nStep, nDigits, oAdjustment, bAction, <placement>)
    auto c = defineWidgetClass("GSPINBUTTON", nullptr, 7, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        // The adjustment is argument 5. Otherwise the numbers start at argument 0 (nValue, nMin,
        // nMax, nStep).
        GtkAdjustment* adj = adjustmentArg(a, 5, 0);
        guint digits = uintArg(a, 4, 0);
        // A widget passed in is reconfigured with the adjustment. In both paths the climb rate is
        // 1.
        if (!w) w = gtk_spin_button_new(adj, 1, digits);
        else gtk_spin_button_configure(GTK_SPIN_BUTTON(w), adj, 1, digits);
        self->slot(kBAction) = arg(a, 6);
        g_signal_connect(w, "value-changed", G_CALLBACK(onValueChanged), nullptr);
        return w;
    });
    rangeMethods(c, [](GtkWidget* w) { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)); },
                 [](GtkWidget* w, double v) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), v); });
    method(c, "GetValueAsInt", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        return w ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0;
    });
    return c;
}

rt::ClassRef scaleClass() {
    // New(lVertical, nValue, nMin, nMax, nStep, oAdjustment, bAction, nDigits, <placement>)
    auto c = defineWidgetClass("GSCALEVH", nullptr, 8, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        // The numbers start at argument 1, because argument 0 is lVertical.
        GtkAdjustment* adj = adjustmentArg(a, 5, 1);
        if (!w) w = logArg(a, 0) ? gtk_vscale_new(adj) : gtk_hscale_new(adj);
        else gtk_range_set_adjustment(GTK_RANGE(w), adj);
        // nDigits defaults to 0, so the scale shows whole numbers.
        gtk_scale_set_digits(GTK_SCALE(w), intArg(a, 7, 0));
        self->slot(kBAction) = arg(a, 6);
        g_signal_connect(w, "value-changed", G_CALLBACK(onValueChanged), nullptr);
        return w;
    });
    rangeMethods(c, [](GtkWidget* w) { return gtk_range_get_value(GTK_RANGE(w)); },
                 [](GtkWidget* w, double v) { gtk_range_set_value(GTK_RANGE(w), v); });
    return c;
}

rt::ClassRef progressClass() {
    // New(nFraction, cText, <placement>): the fraction from 0 to 1.
    auto c = defineWidgetClass("GPROGRESSBAR", nullptr, 2, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_progress_bar_new();
        // The fraction is clamped into 0..1, so 1.5 is shown as 1.
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), std::clamp(numArg(a, 0), 0.0, 1.0));
        // The text is set only when cText is text. Otherwise the bar's text is left as it is.
        if (arg(a, 1).isText()) gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w), gtkText(textArg(a, 1)).c_str());
        return w;
    });
    method(c, "SetFraction", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), std::clamp(numArg(a, 0), 0.0, 1.0));
        return {};
    });
    method(c, "GetFraction", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        return w ? gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w)) : 0.0;
    });
    method(c, "SetText", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    method(c, "GetText", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        const char* t = w ? gtk_progress_bar_get_text(GTK_PROGRESS_BAR(w)) : nullptr;
        return t ? t : "";
    });
    method(c, "Pulse", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_progress_bar_pulse(GTK_PROGRESS_BAR(w));
        return {};
    });
    return c;
}

rt::ClassRef spinnerClass() {
    // New(lActive, <placement>)
    auto c = defineWidgetClass("GSPINNER", nullptr, 1, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_spinner_new();
        if (logArg(a, 0)) gtk_spinner_start(GTK_SPINNER(w));
        return w;
    });
    method(c, "Start", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_spinner_start(GTK_SPINNER(w));
        return {};
    });
    method(c, "Stop", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_spinner_stop(GTK_SPINNER(w));
        return {};
    });
    method(c, "IsActive", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        gboolean active = FALSE;
        // The "active" property is read into a gboolean, which stays FALSE when there is no
        // widget.
        if (w) g_object_get(w, "active", &active, nullptr);
        return active != FALSE;
    });
    return c;
}

void registerValues() {
    // The five classes are built in this order and each one is defined.
    for (const auto& c : {adjustmentClass(), spinClass(), scaleClass(), progressClass(), spinnerClass()})
        rt::defineClass(c);
}

const rt::SurfaceRegistrar registrar(&registerValues);

}  // namespace

}  // namespace kit::obj
