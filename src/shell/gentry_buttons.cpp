// GENTRY's side buttons: the calendar button beside a date entry and the "..." button of a
// touch entry, each in a fixed container of its own added to the entry's parent, at the
// entry's right edge (x + width, y).
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/placed.h"
#include "rt/registry.h"
#include "shell/gentry.h"

namespace shell::entry {

namespace {

using kit::obj::arg;
using kit::obj::numArg;

constexpr size_t kArgParent = 5, kArgX = 10, kArgY = 11;
constexpr int kButtonWidth = 25, kButtonHeight = 21, kArrowSize = 20;

using kit::obj::newPlaced;

// A block that sends `message` without arguments to the entry while it lives.
rt::Value toEntry(const rt::ObjectRef& self, std::string message) {
    std::weak_ptr<rt::Object> weak = self;
    return rt::newBlock([weak, message](rt::Args&) -> rt::Value {
        rt::ObjectRef entry = weak.lock();
        return entry ? rt::send(entry, message) : rt::Value(true);
    });
}

void placeMembers(const rt::ObjectRef& self, const rt::Value& parent, double x, double y, int w) {
    const Slots& s = slots();
    self->slot(s.nX) = x - (w - 13);
    self->slot(s.nY) = y + 21;
    self->slot(kit::obj::kOParent) = parent;
}

}  // namespace

void makeSideButtons(const rt::ObjectRef& self, const rt::Args& a, int w) {
    const Slots& s = slots();
    bool date = getType(self) == 'D';
    bool touch = self->slot(s.touch).logical();
    if (!date && !touch) return;
    const rt::Value& parent = arg(a, kArgParent);
    double x = numArg(a, kArgX, 1), y = numArg(a, kArgY, 1);
    rt::Value arrow;

    if (date) {
        self->slot(s.nLeft) = x + w;
        self->slot(s.nTop) = y;
        rt::Value fixed = newPlaced("GFIXED", {}, {parent});
        self->slot(s.oBoxed) = fixed;
        // The click hands the button and the box inside it to ShowCalendar; the box is made
        // after the button, so the block finds it through the button.
        std::weak_ptr<rt::Object> weak = self;
        rt::Value click = rt::newBlock([weak](rt::Args& b) -> rt::Value {
            rt::ObjectRef entry = weak.lock();
            if (!entry) return {};
            rt::Value button = kit::obj::arg(b, 0);
            rt::Value inside;
            if (GtkWidget* bw = kit::obj::widgetOf(button))
                if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(bw))) inside = kit::obj::objectFor(child);
            return rt::send(entry, "ShowCalendar", {button, inside});
        });
        kit::obj::Place at{fixed};
        at.x = x + w;
        at.y = y;
        at.width = kButtonWidth;
        at.height = kButtonHeight;
        rt::Value button = newPlaced("GBUTTON", {rt::Value(), click, toEntry(self, "HideCalendar")}, at);
        rt::Value box = newPlaced("GBOXVH", {false, true, 0}, {button});
        arrow = newPlaced("GARROW", {int(GTK_ARROW_DOWN), int(GTK_SHADOW_OUT)},
                          {box, false, false, kArrowSize, kArrowSize});
        placeMembers(self, parent, x, y, w);
        self->slot(s.oArrow) = arrow;
        self->slot(s.oBtnCalendar) = button;
    }

    if (touch) {
        self->slot(s.nLeft) = x + w;
        self->slot(s.nTop) = y;
        rt::Value fixed = newPlaced("GFIXED", {}, {parent});
        self->slot(s.oBoxed) = fixed;
        kit::obj::Place at{fixed};
        at.x = x + w;
        at.y = y;
        at.width = kButtonWidth;
        at.height = kButtonHeight;
        rt::Value button = newPlaced("GBUTTON", {"...", toEntry(self, "VKeyBoard")}, at);
        // The button never keeps the focus: the entry takes it straight back.
        std::weak_ptr<rt::Object> weak = self;
        rt::send(button, "Connect", {"focus-in-event", rt::newBlock([weak](rt::Args&) -> rt::Value {
                                         if (rt::ObjectRef entry = weak.lock())
                                             if (GtkWidget* ew = entryWidget(entry)) gtk_widget_grab_focus(ew);
                                         return false;
                                     })});
        placeMembers(self, parent, x, y, w);
        self->slot(s.oArrow) = arrow;
        self->slot(s.oBtnCalendar) = button;
    }
}

}  // namespace shell::entry
