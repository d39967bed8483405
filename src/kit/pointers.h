// The pointers the kit hands to run-time modules, each made with its kind, and the checks of
// the pointers that come back. A pointer is taken back only as the kind it was given as: a GTK
// or GDK object only when it was given as one (and then its GType is checked as well), a tree
// path only as a path, a pixbuf's pixels only as pixels. A pointer of another kind, or of none
// (made outside the kit), is refused before anything reads through it.
//
// Each pointer handed out is also kept in a register of live pointers for as long as what it
// points to lives: an object until it is destroyed or finalized (a weak reference clears it),
// a pixbuf's pixels as long as their pixbuf, an event or other signal argument while its
// handler runs. A pointer no longer in the register is refused like one of another kind.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-object.h>

#include <vector>

#include "rt/value.h"

namespace kit {

// A GObject: a widget, a pixbuf, a GDK window or GC, a tree model or selection, a GladeXML.
extern const rt::PointerKind kObjectPointer;
// A tree path that the kit keeps for the program's life (the tree functions check a path
// pointer against the paths they keep).
extern const rt::PointerKind kPathPointer;
// The pixel bytes of a pixbuf.
extern const rt::PointerKind kPixelsPointer;
// A GDK event handed to a signal handler (alive while the handler runs).
extern const rt::PointerKind kEventPointer;
// Any other argument of a signal (a tree iterator, a boxed or plain pointer).
extern const rt::PointerKind kSignalArgPointer;

// A GObject as a pointer value, live until the object is destroyed or finalized (a null
// pointer stays a null pointer value). The module holds no reference through it.
rt::Value objectPointer(gpointer o);
// A GObject together with one reference the module now holds (a pixbuf just made): the module
// may drop it once with dropHandedReference.
rt::Value handedReference(gpointer o);
// Takes back one reference handed to the module; false when the module holds none of `o`.
bool dropHandedReference(gpointer o);
// The pixel bytes of `pixbuf`, live as long as the pixbuf.
rt::Value pixelsPointer(GdkPixbuf* pixbuf);
// The live pixbuf whose pixels the value carries, or null.
GdkPixbuf* pixbufOfPixels(const rt::Value& v);

// Pointers lent to a module for a scope: an event or signal argument while its handler runs.
class LentPointers {
public:
    LentPointers() = default;
    LentPointers(const LentPointers&) = delete;
    LentPointers& operator=(const LentPointers&) = delete;
    ~LentPointers();
    rt::Value lend(void* p, const rt::PointerKind& kind);

private:
    std::vector<std::pair<void*, const rt::PointerKind*>> lent_;
};

// The pointer a value carries when it is of `kind` and still live: a pointer value, or a kit
// object's member `pWidget`. Null otherwise.
void* pointerOf(const rt::Value& v, const rt::PointerKind& kind);

// The GObject instance of `type` (or a subtype) that the value carries, or null.
gpointer instanceOf(const rt::Value& v, GType type);

}  // namespace kit
