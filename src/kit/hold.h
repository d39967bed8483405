// A scope's hold on the GTK objects a kit call works on. A call may make GTK run handlers at
// once (a page switched, a value set, a menu shown), and a handler may destroy the very widget
// the call is working on: the hold keeps a reference on each object until the scope ends, so
// that neither GTK nor the kit frees it under the call, and tells whether a widget was
// destroyed meanwhile, so that the call does not go on using it.
#pragma once

#include <glib-object.h>

#include <memory>
#include <vector>

namespace kit {

class Hold {
public:
    Hold() = default;
    explicit Hold(gpointer instance) { add(instance); }
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Holds a GObject (anything else, and null, is ignored) until the hold ends.
    void add(gpointer instance);
    // True when `instance`, held here, was destroyed since it was added.
    bool destroyed(gpointer instance) const;

private:
    struct Held {
        GObject* object;
        gulong watch;                // the "destroy" handler that notes it (0: not a GtkObject)
        std::unique_ptr<bool> gone;  // set by that handler
    };
    std::vector<Held> held_;
};

}  // namespace kit
