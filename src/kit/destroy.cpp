#include "kit/destroy.h"

#include <gtk/gtk.h>

namespace kit {

namespace {

// True when GTK is in the midst of its own work on the widget: a signal of the widget is being
// emitted (other than an event, which GTK's dispatch of events guards, and "destroy" itself),
// or the widget or one of its containers is being unrealized.
bool busy(GtkWidget* w) {
    static const guint unrealize = g_signal_lookup("unrealize", GTK_TYPE_WIDGET);
    static const guint destroy = g_signal_lookup("destroy", GTK_TYPE_OBJECT);
    for (GtkWidget* x = w; x; x = gtk_widget_get_parent(x)) {
        GSignalInvocationHint* hint = g_signal_get_invocation_hint(x);
        if (hint && hint->signal_id == unrealize) return true;
    }
    GSignalInvocationHint* hint = g_signal_get_invocation_hint(w);
    if (!hint || hint->signal_id == destroy) return false;
    GSignalQuery q;
    g_signal_query(hint->signal_id, &q);
    const bool event = q.n_params > 0 && (q.param_types[0] & ~G_SIGNAL_TYPE_STATIC_SCOPE) == GDK_TYPE_EVENT;
    return !event;
}

// A destruction put off until the loop runs again; the widget is held meanwhile.
struct Deferred {
    GtkWidget* w;
    gulong watch;
    bool destroyed = false;
};

gboolean destroyDeferred(gpointer p) {
    auto* d = static_cast<Deferred*>(p);
    if (!d->destroyed) {
        g_signal_handler_disconnect(d->w, d->watch);
        gtk_widget_destroy(d->w);
    }
    g_object_unref(d->w);
    delete d;
    return G_SOURCE_REMOVE;
}

}  // namespace

void destroyWidget(GtkWidget* w) {
    if (!w) return;
    if (!busy(w)) {
        gtk_widget_destroy(w);
        return;
    }
    auto* d = new Deferred{GTK_WIDGET(g_object_ref(w)), 0};
    d->watch = g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
        static_cast<Deferred*>(p)->destroyed = true;
    }), d);
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, destroyDeferred, d, nullptr);
}

}  // namespace kit
