// The pointers the kit hands to run-time modules, each made with its kind, and the checks of
// the pointers that come back. A pointer is taken back only as the kind it was given as: a GTK
// or GDK object only when it was given as one (and then its GType is checked as well), a tree
// path only as a path, a pixbuf's pixels only as pixels. A pointer of another kind, or of none
// (made outside the kit), is refused before anything reads through it: the kit checks the kind
// of what a pointer points to, not whether it still lives.
#pragma once

#include <glib-object.h>

#include "rt/value.h"

namespace kit {

// A GObject: a widget, a pixbuf, a GDK window or GC, a tree model or selection, a GladeXML.
extern const rt::PointerKind kObjectPointer;
// A tree path that the kit keeps for the program's life.
extern const rt::PointerKind kPathPointer;
// The pixel bytes of a pixbuf.
extern const rt::PointerKind kPixelsPointer;
// A GDK event handed to a signal handler (alive while the handler runs).
extern const rt::PointerKind kEventPointer;
// Any other argument of a signal (a tree iterator, a boxed or plain pointer).
extern const rt::PointerKind kSignalArgPointer;

// A GObject as a pointer value (a null pointer stays a null pointer value).
inline rt::Value objectPointer(gpointer o) { return rt::Value(o, kObjectPointer); }

// The pointer a value carries when it is of `kind`: a pointer value, or a kit object's member
// `pWidget`. Null otherwise.
void* pointerOf(const rt::Value& v, const rt::PointerKind& kind);

// The GObject instance of `type` (or a subtype) that the value carries, or null.
gpointer instanceOf(const rt::Value& v, GType type);

}  // namespace kit
