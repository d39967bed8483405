/*
 * Wraps C++ callbacks as GObject signal handlers. Each connect function moves the callback onto
 * the heap and passes it as user data to g_signal_connect_data, together with the freeCallback of
 * the same type. It also picks a trampoline whose parameters match the signal's handler signature.
 * The trampolines cast the user data back and run it through guard, or through guardAlways for
 * destroy.
 */
#include "kit/signals.h"

#include <gdk/gdk.h>

#include "kit/kit.h"

namespace kit::detail {

namespace {

// Registered as the handler's destroy notify, so GLib deletes the heap callback when the handler
// goes. F must be the type allocated in the matching connect call, Plain or Answer.
template <class F>
void freeCallback(gpointer data, GClosure*) {
    delete static_cast<F*>(data);
}

void onSignal(gpointer, gpointer data) { guard(*static_cast<std::function<void()>*>(data)); }

void onDestroy(gpointer, gpointer data) { guardAlways(*static_cast<std::function<void()>*>(data)); }

void onNotify(gpointer, GParamSpec*, gpointer data) {
    guard(*static_cast<std::function<void()>*>(data));
}

gboolean onEvent(gpointer, GdkEvent*, gpointer data) {
    auto& fn = *static_cast<std::function<bool()>*>(data);
    // Starts true and stays true when fn never returns, so the event is stopped in that case.
    bool stop = true;
    guard([&] { stop = fn(); });
    return stop ? TRUE : FALSE;
}

using Plain = std::function<void()>;
using Answer = std::function<bool()>;

}  // namespace

gulong connect(gpointer instance, const char* signal, std::function<void()> fn) {
    return g_signal_connect_data(instance, signal, G_CALLBACK(onSignal), new Plain(std::move(fn)),
                                 freeCallback<Plain>, GConnectFlags(0));
}

gulong connectDestroy(gpointer instance, std::function<void()> fn) {
    return g_signal_connect_data(instance, "destroy", G_CALLBACK(onDestroy), new Plain(std::move(fn)),
                                 freeCallback<Plain>, GConnectFlags(0));
}

gulong connectNotify(gpointer instance, const char* signal, std::function<void()> fn) {
    return g_signal_connect_data(instance, signal, G_CALLBACK(onNotify), new Plain(std::move(fn)),
                                 freeCallback<Plain>, GConnectFlags(0));
}

gulong connectEvent(gpointer instance, const char* signal, std::function<bool()> fn) {
    return g_signal_connect_data(instance, signal, G_CALLBACK(onEvent), new Answer(std::move(fn)),
                                 freeCallback<Answer>, GConnectFlags(0));
}

}  // namespace kit::detail
