#include "kit/glade_file.h"

// The parser's header names a member "requires", a keyword of C++20.
#define requires requires_
#include <glade/glade-parser.h>
#undef requires

#include "rt/regular_file.h"

namespace kit {

GladeXML* loadGladeFile(const std::string& file, const char* root, const char* domain) {
    if (!rt::isRegularFile(file)) return nullptr;
    if (root) {
        // libglade builds nothing useful for a root it does not know, and says so on the
        // console; its parser's table of widget names answers first.
        GladeInterface* parsed = glade_parser_parse_file(file.c_str(), domain);
        if (!parsed) return nullptr;
        bool known = g_hash_table_lookup(parsed->names, root) != nullptr;
        glade_interface_destroy(parsed);
        if (!known) return nullptr;
    }
    return glade_xml_new(file.c_str(), root, domain);
}

}  // namespace kit
