// Images read from a file named by a module: only a regular file reaches GTK's loaders, which
// would wait for ever on a FIFO or read a device without end. Anything else shows, or fails,
// as a file that does not load.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace kit {

// gtk_image_set_from_file / gtk_image_new_from_file: the missing-image icon for a name that
// is there but is no regular file.
void setImageFile(GtkImage* image, const std::string& file);
GtkWidget* newImageFromFile(const std::string& file);

// gdk_pixbuf_new_from_file: null (and `error` set) for a name that is there but is no regular
// file.
GdkPixbuf* pixbufFromFile(const std::string& file, GError** error);

}  // namespace kit
