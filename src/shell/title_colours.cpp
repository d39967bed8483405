// LABELTITLE, a coloured title label in an event box, and SETCOLORS, the block that gives an
// entry field its colours and font for one of two modes.
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "rt/registry.h"
#include "shell/kit_build.h"
#include "shell/module_windows.h"

namespace shell {

namespace {

// Any missing argument reads as one shared static empty value, so callers can ask past the end.
const rt::Value& argAt(const rt::Args& a, size_t i) {
    static const rt::Value none;
    return i < a.size() ? a[i] : none;
}

}  // namespace

// LABELTITLE takes these arguments: 0 the text, 1 the foreground colour, 2 the background colour,
// 3 the parent, 4 and 5 the size, and 6 an optional font.
rt::Value labelTitle(rt::Args& a) {
    const rt::Value& parent = argAt(a, 3);
    Place inParent{parent};
    inParent.container = true;
    rt::ObjectRef box = kitNew("GEVENTBOX", {rt::Value()}, inParent);
    // The background goes on the event box, since a GTK label has no window of its own to paint.
    rt::send(box, "SetBgColor", {argAt(a, 2), rt::Value(int(GTK_STATE_NORMAL))});
    rt::ObjectRef label = kitNew("GLABEL", {argAt(a, 0), rt::Value(false)}, {rt::Value(box)});
    if (!argAt(a, 6).isNil()) rt::send(label, "SetFont", {argAt(a, 6)});
    rt::send(label, "SetFgColor", {argAt(a, 1), rt::Value(int(GTK_STATE_NORMAL))});
    // The label's cargo records its event box and its parent, followed by an empty cell.
    label->slot(kit::obj::kACargo) = rt::newArray({rt::Value(box), parent, rt::Value()});
    rt::send(label, "SetSize", {argAt(a, 4), argAt(a, 5)});
    return rt::Value(label);
}

rt::Value setColors(rt::Args& a) {
    rt::Value widget = argAt(a, 0);
    rt::Value mode = argAt(a, 2);
    const char* base;
    const char* text;
    rt::Value font;
    // Mode 1 takes the font from argument 3, and mode 2 from argument 1. Any other mode, or a
    // value that is not a number, returns no block.
    if (mode.isNumber() && mode.num() == 1) {
        base = "#FFFFC1";
        text = "#000000";
        font = argAt(a, 3);
    } else if (mode.isNumber() && mode.num() == 2) {
        base = "#6EE3E1";
        text = "#FF0000";
        font = argAt(a, 1);
    } else {
        return {};
    }
    // The block captures the widget, the colours and the font now. It applies them each time it is
    // evaluated, ignores its own arguments and answers true.
    return rt::newBlock([widget, base, text, font](rt::Args&) -> rt::Value {
        rt::send(widget, "SetBaseColor", {rt::Value(base), rt::Value(int(GTK_STATE_NORMAL))});
        rt::send(widget, "SetTextColor", {rt::Value(text), rt::Value(int(GTK_STATE_NORMAL))});
        rt::send(widget, "SetFont", {font});
        return rt::Value(true);
    });
}

namespace {

const rt::SurfaceRegistrar registrar(+[] {
    rt::defineFunction("LABELTITLE", labelTitle);
    rt::defineFunction("SETCOLORS", setColors);
});

}  // namespace

}  // namespace shell
