// The kit's function over libglade: loading an interface file.
#include <glade/glade.h>

#include <string>

#include "kit/fn_args.h"
#include "kit/glade_file.h"
#include "kit/kit.h"
#include "rt/registry.h"

namespace kit::fn {

namespace {

using rt::Args;
using rt::Value;

// An optional text argument as GTK takes it: no value is null.
bool optionalText(const Value& v, std::string& out) {
    if (v.isNil()) return true;
    if (!v.isText()) return false;
    out = std::string(v.text());
    return true;
}

void registerGladeFunctions() {
    // (file [, root [, translation domain]]): the GladeXML object that holds the widgets built
    // from the file (all of them, or the tree under the widget named root), or no value when
    // the file cannot be read or built or has no widget named root.
    define("GLADE_XML_NEW", [](Args& a) -> Value {
        std::string root, domain;
        if (!arg(a, 0).isText() || !optionalText(arg(a, 1), root) || !optionalText(arg(a, 2), domain)) {
            return fail("GLADE_XML_NEW", a);
        }
        if (!kit::started()) return {};
        GladeXML* xml = loadGladeFile(std::string(arg(a, 0).text()), arg(a, 1).isNil() ? nullptr : root.c_str(),
                                      arg(a, 2).isNil() ? nullptr : domain.c_str());
        return xml ? objectPointer(xml) : Value();
    });
}

const rt::SurfaceRegistrar registrar(registerGladeFunctions);

}  // namespace

}  // namespace kit::fn
