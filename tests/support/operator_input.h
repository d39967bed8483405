// Presses buttons and keys as an operator does: real pointer and key events made by the X
// server's XTEST extension, at the widget's place in its mapped window. Before a press the
// widget must be mapped, lie wholly inside its top-level window, and be what the X server (its
// top-level window, not another one over it) and GDK (its own input window) find under the
// pointer there; a button that is in no window cannot be pressed.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <initializer_list>
#include <string>

namespace support {

// Clicks the first pointer button in the middle of `w`, then runs the GUI loop until the
// release has been handled (the click's action has run, nested loops it opened included).
::testing::AssertionResult pointerClick(GtkWidget* w);
// The same at (x, y) of `w`'s allocation, `clicks` times in a row (2: a double click).
::testing::AssertionResult pointerClickAt(GtkWidget* w, int x, int y, int clicks = 1);

// Gives the top-level window the X keyboard focus and waits until GTK knows it.
::testing::AssertionResult focusWindow(GtkWidget* toplevel);
// Keys to the window with the X focus: the key symbols of `chord` pressed in order, then
// released in the reverse order ({XK_Alt_L, XK_a} is Alt+A); then the GUI loop runs until
// what they caused has been handled.
void pressKeys(std::initializer_list<unsigned long> chord);
// Types printable ASCII text key by key, with Shift where a character needs it.
void typeKeys(const std::string& text);

}  // namespace support
