/*
 * Holds one optional dispatch function; dispatchEvents calls it when set and does nothing
 * otherwise.
 */
#include "rt/event_dispatch.h"

namespace rt {

namespace {
void (*gDispatch)() = nullptr;
}  // namespace

void setEventDispatch(void (*dispatch)()) { gDispatch = dispatch; }

void dispatchEvents() {
    if (gDispatch) gDispatch();
}

}  // namespace rt
