// GENTRY: the host's one-line entry bound to a caller's variable through a GET edit buffer,
// built on the kit's GWIDGET and offered to run-time modules by name. It filters keys for
// number and date values, moves the focus on Enter and Tab, can attach a completion list, puts
// a calendar button beside a date entry and, with the touch flag, a "..." button that opens the
// on-screen keypad.
#pragma once

#include "kit/obj.h"
#include "rt/object.h"
#include "rt/value.h"

namespace shell::entry {

// The entry's own members, in declaration order after GWIDGET's (bAction and oParent are
// GWIDGET's own and keep their slots there).
struct Slots {
    size_t oGet, bSetGet, char_iso, lCompletion, cFormat, oBoxed, nMaxLength, edited, oCalendar,
        oBtnCalendar, oArrow, bIntro, nKey, nX, nY, oBar, bKeyPress, nSpin, touch, cMessage, iValue,
        aKeyPad, nLeft, nTop;
};
const Slots& slots();

// The class GENTRY (made and registered once).
rt::ClassRef entryClass();

// The GTK entry of an entry object, or null once it is destroyed.
GtkWidget* entryWidget(const rt::ObjectRef& self);
// The entry's text as GTK holds it (UTF-8), and setting it.
std::string text(const rt::ObjectRef& self);
void setText(const rt::ObjectRef& self, std::string_view t);

// The Get's one-letter type ('C', 'N', 'D', 'L'), 0 when the entry has no Get.
char getType(const rt::ObjectRef& self);
// Puts the entry's date format (cFormat) in force.
void useOwnDateFormat(const rt::ObjectRef& self);

// The methods in their own files (the class declares them in its own order).
rt::Value refresh(const rt::ObjectRef& self, rt::Args& a);
rt::Value createCompletion(const rt::ObjectRef& self, rt::Args& a);
rt::Value onFocusOut(const rt::ObjectRef& self, rt::Args& a);
rt::Value onFocusIn(const rt::ObjectRef& self, rt::Args& a);
rt::Value onKeyPress(const rt::ObjectRef& self, rt::Args& a);
rt::Value setDate(const rt::ObjectRef& self, rt::Args& a);
rt::Value showCalendar(const rt::ObjectRef& self, rt::Args& a);
rt::Value hideCalendar(const rt::ObjectRef& self, rt::Args& a);
rt::Value vKeyBoard(const rt::ObjectRef& self, rt::Args& a);
rt::Value insertKey(const rt::ObjectRef& self, rt::Args& a);

// The side buttons of the constructor: the calendar button of a date entry and the "..."
// button of a touch entry. `a` are the constructor's arguments, `width` the entry's width
// (0 when none was given).
void makeSideButtons(const rt::ObjectRef& self, const rt::Args& a, int width);

}  // namespace shell::entry
