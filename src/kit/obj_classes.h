// The kit's classes as C++ values, for the kit's own files that derive one from another.
#pragma once

#include "rt/object.h"

typedef struct _GtkWidget GtkWidget;

namespace kit::obj {

rt::ClassRef boxClass();     // GBOXVH
rt::ClassRef buttonClass();  // GBUTTON
rt::ClassRef windowClass();  // GWINDOW
rt::ClassRef menuItemClass();  // GMENUITEM
rt::ClassRef toolItemClass();  // GTOOLBUTTON

// What a GBUTTON constructor does with its arguments cText, bAction, bValid, oFont, lMnemonic
// on a button made by the caller (or, when `w` is null, a new plain button).
GtkWidget* setUpButton(const rt::ObjectRef& self, const rt::Args& a, GtkWidget* w);

// bValid on focus-out, and the widget's action block on a signal without arguments.
void connectValid(GtkWidget* w);
void connectAction(GtkWidget* w, const char* signal);

}  // namespace kit::obj
