#include "kit/image_file.h"

#include <cerrno>

#include "rt/regular_file.h"

namespace kit {

namespace {

// A regular file, or no file at all: GTK's loaders then report the missing file themselves.
bool loadable(const std::string& file) {
    return rt::isRegularFile(file) || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

void setImageFile(GtkImage* image, const std::string& file) {
    if (loadable(file)) gtk_image_set_from_file(image, file.c_str());
    else gtk_image_set_from_stock(image, GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_BUTTON);
}

GtkWidget* newImageFromFile(const std::string& file) {
    GtkWidget* image = gtk_image_new();
    setImageFile(GTK_IMAGE(image), file);
    return image;
}

GdkPixbuf* pixbufFromFile(const std::string& file, GError** error) {
    if (loadable(file)) return gdk_pixbuf_new_from_file(file.c_str(), error);
    int err = errno;
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(err), "Not a regular file: %s",
                g_strerror(err));
    return nullptr;
}

}  // namespace kit
