// The GUI kit over GTK+ 2: start, nested loops, event dispatch, and the boundary that keeps
// C++ exceptions from crossing GTK and GLib callbacks.
#pragma once

#include <functional>

namespace kit {

// Starts the toolkit from the command line; false when it cannot (no display).
bool start(int& argc, char**& argv);

}  // namespace kit
