/*
 * Counts the module handlers now running for parent-set, hierarchy-changed or notify on a GTK
 * widget. Each qualifying TreeChangeHandler adds one while it lives, and nested handlers stack.
 */
#include "kit/tree_change.h"

#include <gtk/gtk.h>

#include <cstring>

namespace kit {

namespace {

int gDepth = 0;

bool changesTree(guint signalId) {
    // A null name, from an unknown signal id, counts as no tree change.
    const char* name = g_signal_name(signalId);
    return name && (std::strcmp(name, "parent-set") == 0 || std::strcmp(name, "hierarchy-changed") == 0 ||
                    std::strcmp(name, "notify") == 0);
}

}  // namespace

TreeChangeHandler::TreeChangeHandler(gpointer instance, guint signalId) {
    if (instance && GTK_IS_WIDGET(instance) && changesTree(signalId)) {
        counted_ = true;
        ++gDepth;
    }
}

TreeChangeHandler::~TreeChangeHandler() {
    if (counted_) --gDepth;
}

bool insideTreeChange() { return gDepth > 0; }

}  // namespace kit
