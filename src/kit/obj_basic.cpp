// The plain widgets by name: GBOXVH, GFIXED, GBUTTON, GARROW, GLABEL, GCALENDAR, GEVENTBOX.
#include <gtk/gtk.h>

#include "kit/child_check.h"
#include "kit/kit.h"
#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// bValid on focus-out: a false answer keeps the focus on the widget; then bLostFocus runs.
gboolean validOnFocusOut(GtkWidget* w, GdkEvent*, gpointer) {
    // With no object bound to the widget, FALSE lets GTK pass the focus-out event on to its other
    // handlers as usual.
    rt::ObjectRef self = objectFor(w);
    if (!self) return FALSE;
    // stop stays FALSE unless refusedOnLeaving answers, so GTK carries on with the event if the
    // guarded block ends without setting it.
    gboolean stop = FALSE;
    guard([&] {
        stop = refusedOnLeaving(self, w);
    });
    return stop;
}

// Runs whatever is held in the kBAction slot and hands back its value; onClicked drops that value,
// while onPress reads it to decide whether the press is consumed.
rt::Value runAction(const rt::ObjectRef& self) { return runBlock(self, kBAction); }

// One handler serves every widget: no user data is passed, and the object is found again from the
// widget on each signal. It is wired to "clicked" through connectAction and to a calendar's
// "day-selected".
void onClicked(GtkWidget* w, gpointer) {
    if (rt::ObjectRef self = objectFor(w)) guard([&] { runAction(self); });
}

rt::ClassRef boxClassDef() {
    // New(lVertical, lHomogeneous, nSpacing, <placement>)
    auto c = defineWidgetClass("GBOXVH", nullptr, 3, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // A widget that is already made is returned unchanged, so lVertical, lHomogeneous and
        // nSpacing have no effect on it.
        if (w) return w;
        bool homogeneous = logArg(a, 1);
        gint spacing = intArg(a, 2);
        // The first argument picks the orientation; for example New(.T., .F., 4) gives a vertical,
        // non-homogeneous box with 4 pixels between children.
        return logArg(a, 0) ? gtk_vbox_new(homogeneous, spacing) : gtk_hbox_new(homogeneous, spacing);
    });
    method(c, "SetSpacing", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_box_set_spacing(GTK_BOX(w), intArg(a, 0));
        return {};
    });
    method(c, "SetHomogeneous", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        // Called without an argument, SetHomogeneous passes true, so the box becomes homogeneous.
        if (GtkWidget* w = w_of(self)) gtk_box_set_homogeneous(GTK_BOX(w), logArg(a, 0, true));
        return {};
    });
    return c;
}

rt::ClassRef fixedClass() {
    // New(<placement>)
    auto c = defineWidgetClass("GFIXED", nullptr, 0, [](const rt::ObjectRef&, rt::Args&, GtkWidget* w) {
        return w ? w : gtk_fixed_new();
    });
    // Put(oChild, nX, nY) and Move(oChild, nX, nY)
    method(c, "Put", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* w = w_of(self);
        GtkWidget* child = widgetOf(arg(a, 0));
        if (!w || !child) return {};
        // A missing container or child is skipped silently, but a child that canHold rejects is
        // answered with argument error 3012, naming PUT and carrying the arguments.
        if (!canHold(w, child)) return rt::argError(3012, "PUT", a);
        gtk_fixed_put(GTK_FIXED(w), child, intArg(a, 1), intArg(a, 2));
        return {};
    });
    method(c, "Move", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* w = w_of(self);
        GtkWidget* child = widgetOf(arg(a, 0));
        // Move uses the same nX, nY arguments as Put but makes no canHold check.
        if (w && child) gtk_fixed_move(GTK_FIXED(w), child, intArg(a, 1), intArg(a, 2));
        return {};
    });
    return c;
}

rt::ClassRef buttonClassDef() {
    // New(cText, bAction, bValid, oFont, lMnemonic, <placement>)
    auto c = defineWidgetClass("GBUTTON", nullptr, 5, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        // The argument handling lives in setUpButton so that GXBUTTON and the toggle classes can
        // run it on the buttons they make.
        return setUpButton(self, a, w);
    });
    method(c, "SetText", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_button_set_label(GTK_BUTTON(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    method(c, "GetText", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        // A missing widget, or a button made without text, has no label; GetText then answers with
        // an empty string.
        const char* t = w ? gtk_button_get_label(GTK_BUTTON(w)) : nullptr;
        return t ? t : "";
    });
    method(c, "Click", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_button_clicked(GTK_BUTTON(w));
        return {};
    });
    method(c, "SetRelief", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_button_set_relief(GTK_BUTTON(w), enumArg(a, 0, GtkReliefStyle(0), GTK_RELIEF_NONE));
        return {};
    });
    return c;
}

rt::ClassRef arrowClass() {
    // New(nArrowType, nShadowType, <placement>): GTK's numbers (0 up, 1 down, 2 left, 3 right;
    // shadow 0 none, 1 in, 2 out, 3 etched in, 4 etched out).
    auto c = defineWidgetClass("GARROW", nullptr, 2, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // Type and shadow are read before the branch, so a new arrow and one handed in both get
        // them, unlike GBOXVH, which leaves a handed-in box as it is.
        auto type = enumArg(a, 0, GtkArrowType(GTK_ARROW_RIGHT), GTK_ARROW_NONE);
        auto shadow = enumArg(a, 1, GtkShadowType(GTK_SHADOW_OUT), GTK_SHADOW_ETCHED_OUT);
        if (!w) return gtk_arrow_new(type, shadow);
        gtk_arrow_set(GTK_ARROW(w), type, shadow);
        return w;
    });
    method(c, "Set", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self))
            gtk_arrow_set(GTK_ARROW(w), enumArg(a, 0, GtkArrowType(GTK_ARROW_RIGHT), GTK_ARROW_NONE),
                          enumArg(a, 1, GtkShadowType(GTK_SHADOW_OUT), GTK_SHADOW_ETCHED_OUT));
        return {};
    });
    return c;
}

rt::ClassRef labelClass() {
    // New(cText, lMarkup, <placement>)
    auto c = defineWidgetClass("GLABEL", nullptr, 2, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // The label starts with no text; a handed-in label keeps its text unless one of the
        // branches below replaces it.
        if (!w) w = gtk_label_new(nullptr);
        std::string text = gtkText(textArg(a, 0));
        // With lMarkup the text is parsed as Pango markup; otherwise it is set only when cText
        // really is text, so New() leaves the label empty.
        if (logArg(a, 1)) gtk_label_set_markup(GTK_LABEL(w), text.c_str());
        else if (arg(a, 0).isText()) gtk_label_set_text(GTK_LABEL(w), text.c_str());
        return w;
    });
    method(c, "SetText", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_label_set_text(GTK_LABEL(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    method(c, "SetMarkup", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_label_set_markup(GTK_LABEL(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    method(c, "GetText", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        return w ? gtk_label_get_text(GTK_LABEL(w)) : "";
    });
    method(c, "SetJustify", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) gtk_label_set_justify(GTK_LABEL(w), enumArg(a, 0, GtkJustification(0), GTK_JUSTIFY_FILL));
        return {};
    });
    // SetAlign(nX, nY): 0 left/top to 1 right/bottom.
    method(c, "SetAlign", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        // Each omitted fraction is 0.5; for example SetAlign(0) puts the text at the left edge,
        // centred vertically.
        if (GtkWidget* w = w_of(self)) gtk_misc_set_alignment(GTK_MISC(w), float(numArg(a, 0, 0.5)), float(numArg(a, 1, 0.5)));
        return {};
    });
    method(c, "SetWrap", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        // SetWrap() with no argument turns line wrapping on.
        if (GtkWidget* w = w_of(self)) gtk_label_set_line_wrap(GTK_LABEL(w), logArg(a, 0, true));
        return {};
    });
    return c;
}

rt::Value calendarDate(GtkWidget* w) {
    guint y = 0, m = 0, d = 0;
    // GtkCalendar reports the month from 0 to 11.
    gtk_calendar_get_date(GTK_CALENDAR(w), &y, &m, &d);
    // The +1 turns GTK's month into 1 to 12 for makeDate; a day in March comes back as m = 2 and
    // is stored as month 3.
    return rt::Value(rt::makeDate(int(y), int(m) + 1, int(d)));
}

void setCalendarDate(GtkWidget* w, const rt::Value& v) {
    // A value that is not a date, or an empty date, leaves the calendar on its current day.
    if (!v.isDate() || v.date().empty()) return;
    int y, m, d;
    rt::dateParts(v.date(), y, m, d);
    // The month goes back to GTK's 0-based count, and it is chosen before the day, so the day is
    // set in the month just shown.
    gtk_calendar_select_month(GTK_CALENDAR(w), guint(m - 1), guint(y));
    gtk_calendar_select_day(GTK_CALENDAR(w), guint(d));
}

rt::ClassRef calendarClass() {
    // New(dDate, bAction, <placement>): bAction runs (with the calendar) when a day is
    // selected.
    auto c = defineWidgetClass("GCALENDAR", nullptr, 2, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_calendar_new();
        // The date is set before bAction is stored and before the signal is connected, so setting
        // it on a new calendar does not run the action.
        setCalendarDate(w, arg(a, 0));
        self->slot(kBAction) = arg(a, 1);
        g_signal_connect(w, "day-selected", G_CALLBACK(onClicked), nullptr);
        return w;
    });
    method(c, "GetDate", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        GtkWidget* w = w_of(self);
        // Without a widget GetDate answers with an empty Date.
        return w ? calendarDate(w) : rt::Value(rt::Date{});
    });
    method(c, "SetDate", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        if (GtkWidget* w = w_of(self)) setCalendarDate(w, arg(a, 0));
        return {};
    });
    return c;
}

gboolean onPress(GtkWidget* w, GdkEventButton*, gpointer) {
    rt::ObjectRef self = objectFor(w);
    // Without a block in kBAction, FALSE lets the press go on to other handlers and parent
    // widgets.
    if (!self || !self->slot(kBAction).isBlock()) return FALSE;
    // stop starts at TRUE, so the press is consumed unless the block answers .F.; a nil or numeric
    // answer, or a guarded run that never sets stop, still consumes it.
    gboolean stop = TRUE;
    guard([&] {
        rt::Value r = runAction(self);
        stop = r.isLogical() ? r.logical() : TRUE;
    });
    return stop;
}

rt::ClassRef eventBoxClass() {
    // New(bAction, <placement>): bAction runs (with the box) when it is pressed.
    return defineWidgetClass("GEVENTBOX", nullptr, 1, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_event_box_new();
        self->slot(kBAction) = arg(a, 0);
        g_signal_connect(w, "button-press-event", G_CALLBACK(onPress), nullptr);
        return w;
    });
}

}  // namespace

// The function-local static builds the class once, on the first call, so every caller gets the
// same ClassRef. That includes registerBasic and the classes that other files derive from GBOXVH.
rt::ClassRef boxClass() {
    static rt::ClassRef c = boxClassDef();
    return c;
}

rt::ClassRef buttonClass() {
    static rt::ClassRef c = buttonClassDef();
    return c;
}

// Without a widget, non-text cText gives an empty button, lMnemonic gives a label in which an
// underscore marks the mnemonic, and otherwise a plain label. A handed-in button gets its label
// and underline setting only when cText is text.
GtkWidget* setUpButton(const rt::ObjectRef& self, const rt::Args& a, GtkWidget* w) {
    std::string text = gtkText(textArg(a, 0));
    if (!w) {
        if (!arg(a, 0).isText()) w = gtk_button_new();
        else if (logArg(a, 4)) w = gtk_button_new_with_mnemonic(text.c_str());
        else w = gtk_button_new_with_label(text.c_str());
    } else if (arg(a, 0).isText()) {
        gtk_button_set_label(GTK_BUTTON(w), text.c_str());
        gtk_button_set_use_underline(GTK_BUTTON(w), logArg(a, 4));
    }
    // Whatever is in arguments 1 and 2 is stored even when it is nil. The toggle classes rely on
    // this and pass a nil action here, storing the real one afterwards.
    self->slot(kBAction) = arg(a, 1);
    self->slot(kBValid) = arg(a, 2);
    // Each call connects fresh "clicked" and focus-out handlers to w.
    connectAction(w, "clicked");
    connectValid(w);
    // newFontOf gives a description or null; the description is applied to the button's child,
    // freed here, and oFont is stored only when a font was made.
    if (PangoFontDescription* font = newFontOf(arg(a, 3))) {
        if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(w))) gtk_widget_modify_font(label, font);
        pango_font_description_free(font);
        self->slot(kOFont) = arg(a, 3);
    }
    return w;
}

void connectValid(GtkWidget* w) { g_signal_connect(w, "focus-out-event", G_CALLBACK(validOnFocusOut), nullptr); }
void connectAction(GtkWidget* w, const char* signal) { g_signal_connect(w, signal, G_CALLBACK(onClicked), nullptr); }

namespace {

// Seven classes are defined. GBOXVH and GBUTTON come from their cached statics, and the others are
// built on this call.
void registerBasic() {
    for (const auto& c : {boxClass(), fixedClass(), buttonClass(), arrowClass(), labelClass(),
                          calendarClass(), eventBoxClass()})
        rt::defineClass(c);
}

// A namespace-scope object, built during static initialisation, which hands registerBasic to
// rt::SurfaceRegistrar.
const rt::SurfaceRegistrar registrar(&registerBasic);

}  // namespace

}  // namespace kit::obj
