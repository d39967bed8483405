// What the entry's two popups (the touch keypad and the calendar) share: the process-wide slot
// of each popup's window, the small undecorated window placed near the mouse pointer, the
// entry's owner window and its modal flag, and the modal run of the popup.
#pragma once

#include <gtk/gtk.h>

#include "rt/value.h"

namespace shell::entry {

// The process-wide slots: the open popup window of each kind (or nothing) and the calendar
// widget of the latest calendar popup (never cleared once set).
rt::Value& keypadWindowSlot();
rt::Value& calendarWindowSlot();
rt::Value& calendarSlot();

// Ends the window held in a slot, if any, and empties the slot.
void endSlot(rt::Value& slot);

// The entry's owner window: the GTK window of the kit window object in its Get's Cargo.
GtkWindow* ownerWindow(const rt::ObjectRef& entry);

// A new popup window (toplevel, dialog hint, natural size, undecorated, not in the task bar),
// put into `slot`; the slot is emptied when the window is destroyed, however that happens.
rt::Value makePopupWindow(rt::Value& slot);
// The popup's content box, added to the window.
rt::Value popupBox(const rt::Value& window, bool vertical);
// Fixed size, unmaximized, empty title, at the mouse pointer, kept above; then moved from the
// position GTK gives for the pointer to left = x - `back` when x > 110, else x + 100, and top
// = y + `down`. Gives that place.
GdkPoint placeNearPointer(const rt::Value& window, int back, int down);
int popupLeft(int x, int back);
// Once the popup's content is built: moves the window from `at` by what its natural size
// overhangs the monitor that holds the pointer (up or left at the bottom or right edge, down
// or right at the top or left edge), so that the whole popup can be touched. A popup that fits
// stays where it is.
void keepOnPointerMonitor(const rt::Value& window, GdkPoint at);
// Connects the window's focus-out to the public closer `closer` (TEST or TEST1) with the entry.
void closeOnFocusOut(const rt::Value& window, const char* closer, const rt::ObjectRef& entry);
// Switches Escape on and runs the window modally until it is destroyed.
void runModal(const rt::Value& window);

}  // namespace shell::entry
