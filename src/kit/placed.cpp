/*
 * Turns a Place into the constructor's placement tail, in the slots addChild and finishWidget
 * read, and makes the widget through rt::newWithTail.
 */
#include "kit/placed.h"

#include "kit/obj.h"
#include "rt/registry.h"

namespace kit::obj {

rt::Args placementTail(const Place& p) {
    rt::Args tail(kPlacementArgs + 2);
    tail[0] = p.parent;
    tail[1] = p.expand;
    tail[2] = p.fill;
    // Unset fields stay nil, so logArg, uintArg and intArg apply their defaults.
    if (p.padding > 0) tail[3] = p.padding;
    if (p.container) tail[4] = true;
    tail[5] = p.x;
    tail[6] = p.y;
    if (p.atEnd) tail[8] = true;
    if (p.width > 0 || p.height > 0) {
        tail[kPlacementArgs] = p.width;
        tail[kPlacementArgs + 1] = p.height;
    }
    return tail;
}

rt::ObjectRef newPlaced(std::string_view cls, rt::Args own, const Place& place) {
    // Nothing to place and no size: no tail (a window's New takes none).
    const bool none = place.parent.isNil() && place.width <= 0 && place.height <= 0;
    // A nil result, with the error already raised, becomes a null reference.
    rt::Value obj = rt::newWithTail(cls, std::move(own), none ? rt::Args{} : placementTail(place));
    return obj.isObject() ? obj.object() : nullptr;
}

}  // namespace kit::obj
