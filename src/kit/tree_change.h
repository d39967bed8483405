// Handlers that run while GTK changes a widget tree. GTK emits "parent-set",
// "hierarchy-changed" and "notify" while it takes a widget out of its parent (a destroy does)
// or puts it in, before the container's own records agree again; running the GUI's events
// then (a repaint, a size pass over the half-changed container) trips GTK's assertions. While
// a module's handler for one of them runs, the kit's event dispatch (SYSREFRESH, and the
// network waits that run it between their slices) runs no events: the events wait for the
// handler's end.
#pragma once

#include <glib-object.h>

namespace kit {

// Marks a module's handler of `signalId` on `instance` as running inside a tree change, when
// it is one of those signals on a widget.
class TreeChangeHandler {
public:
    TreeChangeHandler(gpointer instance, guint signalId);
    ~TreeChangeHandler();
    TreeChangeHandler(const TreeChangeHandler&) = delete;
    TreeChangeHandler& operator=(const TreeChangeHandler&) = delete;

private:
    bool counted_ = false;
};

// True while such a handler runs: the event dispatch then dispatches nothing.
bool insideTreeChange();

}  // namespace kit
