// The kit's function over libglade: loading an interface file.
#include <glade/glade.h>

#include <string>

#include "kit/fn_args.h"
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
    // the file cannot be read or built.
    rt::defineFunction("GLADE_XML_NEW", [](Args& a) -> Value {
        std::string root, domain;
        if (!arg(a, 0).isText() || !optionalText(arg(a, 1), root) || !optionalText(arg(a, 2), domain)) {
            return fail("GLADE_XML_NEW", a);
        }
        if (!kit::started()) return {};
        std::string file(arg(a, 0).text());
        // A missing file is answered here, without libglade's warning on the console.
        if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) return {};
        GladeXML* xml = glade_xml_new(file.c_str(), arg(a, 1).isNil() ? nullptr : root.c_str(),
                                      arg(a, 2).isNil() ? nullptr : domain.c_str());
        return xml ? Value(static_cast<void*>(xml)) : Value();
    });
}

const rt::SurfaceRegistrar registrar(registerGladeFunctions);

}  // namespace

}  // namespace kit::fn
