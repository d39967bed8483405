// Arguments of the kit's functions by name. A widget argument is a kit object (whose member
// `pWidget` holds the GtkWidget as a pointer value) or the pointer value itself; other GTK and
// GDK objects come as pointer values (kit/pointers.h: a pointer is taken only as the kind the
// kit gave it as). An argument of the wrong kind is the runtime's argument error, whose
// substitute value (when the error block gives one) becomes the function's result.
#pragma once

#include <glib-object.h>

#include <optional>
#include <string>
#include <string_view>

#include "kit/pointers.h"
#include "rt/error.h"
#include "rt/value.h"

namespace kit::fn {

// Sub-code of the argument error raised by a kit function called with a wrong argument.
inline constexpr int kArgErrorSubCode = 3012;

inline const rt::Value& arg(const rt::Args& a, size_t i) {
    static const rt::Value none;
    return i < a.size() ? a[i] : none;
}

// Registers a kit function by name. A handler that GTK runs during the function throws out of
// it (kit::carrying); the GTK objects among the arguments are held until it returns.
void define(std::string_view name, rt::Fn fn);

inline rt::Value fail(std::string_view function, const rt::Args& a) {
    return rt::argError(kArgErrorSubCode, function, a);
}

template <class T>
T* objectArg(const rt::Args& a, size_t i, GType type) {
    return static_cast<T*>(kit::instanceOf(arg(a, i), type));
}

// A whole number that fits an int; absent or of another type gives nothing.
std::optional<int> intArg(const rt::Args& a, size_t i);
// A number; absent or of another type gives nothing.
std::optional<double> numberArg(const rt::Args& a, size_t i);
// A logical; absent or no value gives `otherwise`, another type gives nothing.
std::optional<bool> logicalArg(const rt::Args& a, size_t i, bool otherwise);

// Writes a result into an argument the caller may have passed by reference.
inline void setOut(rt::Args& a, size_t i, rt::Value v) {
    if (i < a.size()) a[i] = std::move(v);
}

}  // namespace kit::fn
