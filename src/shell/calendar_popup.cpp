// The calendar popup of a date entry: a calendar near the pointer on the variable's date; a
// double click on a day takes that day (SetDate). However it closes (double click, losing the
// focus through TEST, Escape), the date goes into the variable, the entry shows it again and
// the validation block runs.
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/placed.h"
#include "rt/registry.h"
#include "rt/date.h"
#include "shell/gentry.h"
#include "shell/popup.h"

namespace shell::entry {

namespace {

// What the double click's call of SetDate writes back: its flag and date, by reference.
struct Choice {
    rt::Value flag = false;
    rt::Value date = rt::Value(rt::Date{});
};

rt::Value makeCalendar(const rt::Value& box, const rt::Value& date) {
    rt::Value calendar = kit::obj::newPlaced("GCALENDAR", {date}, {box});
    if (GtkWidget* w = kit::obj::widgetOf(calendar)) {
        if (date.isDate() && !date.date().empty()) {
            int y, m, d;
            rt::dateParts(date.date(), y, m, d);
            gtk_calendar_mark_day(GTK_CALENDAR(w), guint(d));
        } else {
            gtk_calendar_select_day(GTK_CALENDAR(w), 0);  // an empty date selects no day
        }
    }
    return calendar;
}

}  // namespace

// ShowCalendar(oButton, oBox): opens the calendar and returns once it has closed.
rt::Value showCalendar(const rt::ObjectRef& self, rt::Args&) {
    useOwnDateFormat(self);
    endSlot(calendarWindowSlot());
    GtkWindow* owner = ownerWindow(self);
    bool ownerModal = owner && gtk_window_get_modal(owner);
    if (owner) gtk_window_set_modal(owner, FALSE);

    rt::Value get = self->slot(slots().oGet);
    rt::Value window = makePopupWindow(calendarWindowSlot());
    rt::Value box = popupBox(window, true);
    rt::Value calendar = makeCalendar(box, get.isObject() ? rt::send(get, "VarGet") : rt::Value());
    calendarSlot() = calendar;
    auto choice = std::make_shared<Choice>();
    std::weak_ptr<rt::Object> weak = self;
    rt::send(calendar, "Connect", {"day-selected-double-click", rt::newBlock([choice, weak](rt::Args&) -> rt::Value {
                                       rt::ObjectRef entry = weak.lock();
                                       if (!entry) return {};
                                       rt::Args refs = {choice->flag, choice->date};
                                       if (const rt::Method* m = entry->cls()->findMethod("SetDate")) (*m)(entry, refs);
                                       choice->flag = refs[0];
                                       choice->date = refs[1];
                                       return {};
                                   })});
    keepOnPointerMonitor(window, placeNearPointer(window, 100, 110));
    closeOnFocusOut(window, "TEST", self);
    rt::send(window, "Present");
    choice->date = rt::send(calendar, "GetDate");
    if (owner && ownerWindow(self) == owner) gtk_window_set_modal(owner, ownerModal);
    runModal(window);

    useOwnDateFormat(self);
    if (get.isObject()) rt::send(get, "VarPut", {choice->date});
    rt::send(self, "Refresh");
    rt::eval(self->slot(kit::obj::kBValid));
    return true;
}

// SetDate(@lFlag, @dDate): the calendar's day, then the calendar closes.
rt::Value setDate(const rt::ObjectRef& self, rt::Args& a) {
    useOwnDateFormat(self);
    if (a.size() < 2) a.resize(2);
    rt::Value calendar = calendarSlot();
    a[1] = calendar.isObject() ? rt::send(calendar, "GetDate") : rt::Value(rt::Date{});
    a[0] = true;
    endSlot(calendarWindowSlot());
    return true;
}

// HideCalendar(): the calendar button's validation; from the first calendar opening on it
// runs the entry's lost-focus and validation blocks. Never keeps the focus.
rt::Value hideCalendar(const rt::ObjectRef& self, rt::Args&) {
    if (calendarSlot().isObject()) {
        kit::obj::runBlock(self, kit::obj::kBLostFocus);
        rt::eval(self->slot(kit::obj::kBValid));
    }
    return true;
}

}  // namespace shell::entry
