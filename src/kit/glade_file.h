// Interface files read with libglade, for GLADE_XML_NEW and GGLADE.
#pragma once

#include <glade/glade.h>

#include <string>

namespace kit {

// Builds the widgets of an interface file: all of them, or the tree under the widget named
// `root` (null: all). Null when the file is missing, cannot be parsed, or has no widget named
// `root`; these are found out before libglade builds anything, so it reports nothing itself.
GladeXML* loadGladeFile(const std::string& file, const char* root, const char* domain);

}  // namespace kit
