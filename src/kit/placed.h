// A kit widget made by its class name the way run-time modules make them: the class's own
// arguments, then the placement tail (AddChild's arguments and the size request) built from a
// Place. The own arguments are padded to the class's own count (rt::newWithTail), so a short
// list never shifts the placement into the own slots, and a list longer than the class takes
// is refused.
#pragma once

#include <string_view>

#include "rt/object.h"
#include "rt/value.h"

namespace kit::obj {

// Where a new widget goes.
struct Place {
    rt::Value parent;
    bool expand = false;  // packing into a box
    bool fill = false;
    int width = 0;  // size request; 0 keeps the natural size
    int height = 0;
    bool container = false;  // added plainly, as a container's content, even to a box
    int padding = 0;
    rt::Value x{}, y{};  // position in a fixed container (1, 1 when not given)
    bool atEnd = false;  // packed at the end of a box
};

// The constructor tail for `place`: the 18 placement arguments, then nWidth, nHeight.
rt::Args placementTail(const Place& place);

// A new object of the widget class `cls`: its New with `own` (padded to the class's count),
// then the tail of `place` (no tail at all for a Place without parent and size, as a window
// takes). Null when nothing was made (the error has been raised).
rt::ObjectRef newPlaced(std::string_view cls, rt::Args own, const Place& place = {});

}  // namespace kit::obj
