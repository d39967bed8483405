#include "kit/kit.h"

#include <gtk/gtk.h>

namespace kit {

bool start(int& argc, char**& argv) { return gtk_init_check(&argc, &argv) != FALSE; }

}  // namespace kit
