/*
 * Each added GObject gets one reference and, for a GtkObject, a "destroy" handler that sets a heap
 * flag read by destroyed(); the destructor disconnects and unrefs them.
 */
#include "kit/hold.h"

#include <gtk/gtk.h>

namespace kit {

void Hold::add(gpointer instance) {
    if (!instance || !G_IS_OBJECT(instance)) return;
    // A repeated add takes no second reference, so each object is unreffed once.
    for (const Held& h : held_)
        if (h.object == instance) return;
    // The flag lives on the heap, so its address survives vector growth.
    Held h{G_OBJECT(g_object_ref(instance)), 0, std::make_unique<bool>(false)};
    if (GTK_IS_OBJECT(instance)) {
        h.watch = g_signal_connect(instance, "destroy", G_CALLBACK(+[](GtkObject*, gpointer gone) {
            *static_cast<bool*>(gone) = true;
        }), h.gone.get());
    }
    held_.push_back(std::move(h));
}

bool Hold::destroyed(gpointer instance) const {
    for (const Held& h : held_)
        if (h.object == instance) return *h.gone;
    return false;
}

Hold::~Hold() {
    // Last held first: a child before the container that was added before it.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        // The handler is disconnected before its flag is freed.
        if (it->watch && g_signal_handler_is_connected(it->object, it->watch))
            g_signal_handler_disconnect(it->object, it->watch);
        g_object_unref(it->object);
    }
}

}  // namespace kit
