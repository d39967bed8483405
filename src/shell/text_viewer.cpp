// INFOWIN: a read-only viewer of a long text, sized and set in type by the main window's scale
// factors, that only Escape closes.
#include <gtk/gtk.h>

#include <cmath>
#include <optional>

#include "kit/kit.h"
#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/kit_build.h"
#include "shell/module_windows.h"

namespace shell {

namespace {

// A scale factor: cell 5 (horizontal) or 6 (vertical) of oWnd's _aCargo. Anything but a
// number there is a run-time error; a substitute number from the handler is taken, anything
// else gives nothing.
std::optional<double> scaleFactor(const rt::Value& cargo, size_t cell) {
    if (!cargo.isArray() || !cargo.array()) {
        rt::argError(1068, "array access", {cargo, rt::Value(static_cast<int>(cell))});
        return std::nullopt;
    }
    rt::Value v = cargo.array()->at(cell);
    if (!v.isNumber()) v = rt::argError(1081, "*", {v, rt::Value(10)});
    if (!v.isNumber()) return std::nullopt;
    return v.num();
}

// The runtime's rounding to a whole number: halves away from zero.
long long roundHalfAway(double d) { return static_cast<long long>(std::llround(d)); }

}  // namespace

std::string infoWinText(std::string_view utf8) {
    // The view shows the text as it was given. (Handing it over as ISO-8859-1 would lose the
    // whole text, leaving an empty view, as soon as it held one character that set lacks, such
    // as the euro sign.) Bytes that are not UTF-8 are taken as ISO-8859-1, as every kit text.
    return kit::utf8("\r\n" + std::string(utf8));
}

std::string infoWinFont(double vertical) {
    return "Courier New " + std::to_string(roundHalfAway(10 * vertical));
}

void infoWin(const rt::Value& text) {
    rt::Value wnd = rt::readPublic("oWnd");
    rt::Value cargo = rt::send(wnd, "_aCargo");  // no window object: the runtime's error
    if (!wnd.isObject()) return;
    std::optional<double> hs = scaleFactor(cargo, 5);
    if (!hs) return;
    std::optional<double> vs = scaleFactor(cargo, 6);
    if (!vs) return;
    const double h = *hs, v = *vs;

    rt::ObjectRef win = kitNew("GWINDOW", {rt::Value("")});
    rt::send(win, "SetDecorated", {rt::Value(false)});
    rt::send(win, "SkipTaskbar", {rt::Value(true)});
    rt::send(win, "SetTypeHint", {rt::Value(int(GDK_WINDOW_TYPE_HINT_SPLASHSCREEN))});
    gtk_widget_set_size_request(kit::obj::widgetOf(rt::Value(win)), -1, -1);
    rt::send(win, "SetEscape", {rt::Value(true)});

    rt::ObjectRef column = kitNew("GBOXVH", {rt::Value(true), rt::Value(false), rt::Value(10)},
                                  {rt::Value(win), true, true});
    rt::ObjectRef row = kitNew("GBOXVH", {rt::Value(false), rt::Value(false), rt::Value(10)},
                               {rt::Value(column), true, true});
    rt::ObjectRef scrolled =
        kitNew("GSCROLLEDWINDOW",
               {rt::Value(int(GTK_POLICY_AUTOMATIC)), rt::Value(int(GTK_POLICY_AUTOMATIC))},
               {rt::Value(row), true, true});
    Place place{rt::Value(scrolled), true, true, static_cast<int>(350 * h),
                static_cast<int>(400 * v)};
    rt::ObjectRef view = kitNew(
        "GTEXTVIEW", {rt::Value(infoWinText(text.isText() ? text.text() : "")), rt::Value(false)},
        place);
    GtkWidget* tv = kit::obj::widgetOf(rt::Value(view));
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(tv), 15);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(tv), 5);
    // The font object goes once the view has it.
    {
        rt::Value font = rt::send(rt::call("GFONT"), "New", {rt::Value(infoWinFont(v))});
        rt::send(view, "SetFont", {font});
        view->slot(kit::obj::kOFont) = rt::Value();
    }

    rt::send(win, "Center");
    rt::send(win, "SetModal", {rt::Value(true)});
    rt::send(win, "Run");
}

namespace {

const rt::SurfaceRegistrar registrar(+[] {
    rt::defineFunction("INFOWIN", [](rt::Args& a) -> rt::Value {
        infoWin(a.empty() ? rt::Value() : a[0]);
        return {};
    });
});

}  // namespace

}  // namespace shell
