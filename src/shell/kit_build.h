// The host's own windows built from the kit's classes by name, the way run-time modules build
// theirs, so that the objects a module may see (buttons held in variables, windows in oWnd)
// are ordinary kit objects.
#pragma once

#include <string_view>

#include "rt/object.h"
#include "rt/value.h"

typedef struct _GtkWidget GtkWidget;

namespace shell {

// Where a new widget goes: its parent, and how a box packs it.
struct Place {
    rt::Value parent;
    bool expand = false;
    bool fill = false;
    int width = 0;   // size request; 0 keeps the natural size
    int height = 0;
    bool container = false;  // added plainly, as a container's content, even to a box
};

// A new object of a kit widget class: `cls`'s New with its own arguments, then the placement.
rt::ObjectRef kitNew(std::string_view cls, rt::Args own, const Place& place = {});

// The window object (or a pointer value) of a kit or module window, as a GtkWidget*; null when
// the value holds no live top-level window. Objects without a kit binding are read through
// their member pWidget.
GtkWidget* windowWidgetOf(const rt::Value& v);

}  // namespace shell
