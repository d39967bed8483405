// The GUI's pending-event dispatch as the runtime reaches it. Runtime code that waits on the
// network (an HTTP request) runs it between short slices of its wait, so that the GUI's timers
// and repaints go on meanwhile. The kit installs its dispatch (SYSREFRESH) when the toolkit
// starts; until then, and without a toolkit, dispatchEvents does nothing.
#pragma once

namespace rt {

void setEventDispatch(void (*dispatch)());

// Runs every ready GUI event once without waiting. An error raised by a handler it ran comes
// out of it as it comes out of SYSREFRESH.
void dispatchEvents();

}  // namespace rt
