// The host's own windows built from the kit's classes by name, the way run-time modules build
// theirs, so that the objects a module may see (buttons held in variables, windows in oWnd)
// are ordinary kit objects.
#pragma once

#include <string_view>

#include "kit/placed.h"
#include "rt/object.h"
#include "rt/value.h"

typedef struct _GtkWidget GtkWidget;

namespace shell {

using Place = kit::obj::Place;

// A new object of a kit widget class: `cls`'s New with its own arguments (padded to the
// class's count), then the placement (kit::obj::newPlaced).
inline rt::ObjectRef kitNew(std::string_view cls, rt::Args own, const Place& place = {}) {
    return kit::obj::newPlaced(cls, std::move(own), place);
}

// The window object (or a pointer value) of a kit or module window, as a GtkWidget*; null when
// the value holds no live top-level window. Objects without a kit binding are read through
// their member pWidget.
GtkWidget* windowWidgetOf(const rt::Value& v);

}  // namespace shell
