// The GTK type each widget class by name stands for: a class built over an interface-file
// widget takes it only when the widget is of that type (its methods work on it as one).
#pragma once

#include <glib-object.h>

#include <string_view>

namespace kit::obj {

// The GTK type of the widget class `cls` ("GLABEL": GtkLabel); G_TYPE_INVALID for a class
// the kit does not define.
GType widgetKindOf(std::string_view cls);

}  // namespace kit::obj
