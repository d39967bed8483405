// Connecting C++ callbacks to GTK signals. The callback is owned by the signal handler and freed
// when the handler goes (at the latest when the widget is destroyed); its body runs through
// guard(), so no exception crosses GTK.
#pragma once

#include <glib-object.h>

#include <functional>

namespace kit::detail {

// Signals whose handlers take (instance, user data): "clicked", "destroy", ...
gulong connect(gpointer instance, const char* signal, std::function<void()> fn);
// "destroy", for the host's own bookkeeping: runs even while an exception is held
// (kit::guardAlways), when other callbacks are skipped.
gulong connectDestroy(gpointer instance, std::function<void()> fn);
// Property notifications, "notify::name": (instance, GParamSpec*, user data).
gulong connectNotify(gpointer instance, const char* signal, std::function<void()> fn);
// Event signals, (instance, GdkEvent*, user data) -> gboolean: the callback's answer is the
// handler's (true stops the event). An exception answers true.
gulong connectEvent(gpointer instance, const char* signal, std::function<bool()> fn);

}  // namespace kit::detail
