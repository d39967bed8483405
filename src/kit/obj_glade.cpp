// GGLADE: a user-interface file read with libglade; its widgets are found by name and may be
// taken by any kit class's constructor (the cId and uGlade arguments).
#include <glade/glade.h>
#include <gtk/gtk.h>

#include "kit/glade_file.h"
#include "kit/obj.h"
#include "kit/pointers.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

GladeXML* gladeOf(const rt::ObjectRef& self) {
    GObject* o = gobjectOf(rt::Value(self));
    return o && GLADE_IS_XML(o) ? GLADE_XML(o) : nullptr;
}

rt::ClassRef gladeClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("GGLADE", objectClass());
        size_t fileSlot = c->addMember("cFile", "");
        // New(cFile, cRoot): reads the file (the widget tree under cRoot only, when given); a
        // file that cannot be read, or that has no widget named cRoot, is an open error.
        method(c, "New", [fileSlot](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            std::string file = textArg(a, 0);
            std::string root = textArg(a, 1);
            GladeXML* xml = loadGladeFile(file, root.empty() ? nullptr : root.c_str(), nullptr);
            if (!xml) {
                rt::ErrorSpec e;
                e.genCode = rt::EG_OPEN;
                e.subCode = 2020;
                e.description = "Open error";
                e.operation = "GLADE_XML_NEW";
                e.filename = file;
                e.canDefault = true;
                rt::raise(e);
                return rt::Value(self);
            }
            self->slot(fileSlot) = rt::Value(file);
            bindGObject(self, G_OBJECT(xml));
            g_object_unref(xml);  // the object keeps its own reference
            return rt::Value(self);
        });
        // GetWidget(cName): the GTK widget of that name as a pointer, nothing when none.
        method(c, "GetWidget", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GladeXML* xml = gladeOf(self);
            GtkWidget* w = xml ? glade_xml_get_widget(xml, textArg(a, 0).c_str()) : nullptr;
            return w ? objectPointer(w) : rt::Value();
        });
        return c;
    }();
    return cls;
}

void registerGlade() { rt::defineClass(gladeClass()); }

const rt::SurfaceRegistrar registrar(&registerGlade);

}  // namespace

}  // namespace kit::obj
