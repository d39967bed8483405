// Pictures by name: GIMAGE, GDRAWINGAREA (drawn by a block on every expose), GICONVIEW (a grid
// of icons with texts) and GFILECHOOSERBUTTON.
#include <gtk/gtk.h>

#include "kit/image_file.h"
#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "kit/pointers.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// An image from a stock id ("gtk-ok"), a file, or a GdkPixbuf pointer.
void setImage(GtkWidget* w, const rt::Value& source, GtkIconSize size) {
    if (gpointer pixbuf = instanceOf(source, GDK_TYPE_PIXBUF)) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(w), GDK_PIXBUF(pixbuf));
        return;
    }
    if (!source.isText()) return;
    std::string s(source.text());
    GtkStockItem item;
    if (gtk_stock_lookup(s.c_str(), &item)) gtk_image_set_from_stock(GTK_IMAGE(w), s.c_str(), size);
    else setImageFile(GTK_IMAGE(w), s);
}

GtkIconSize sizeArg(const rt::Args& a, size_t i) { return enumArg(a, i, GtkIconSize(GTK_ICON_SIZE_BUTTON), GTK_ICON_SIZE_DIALOG); }

rt::ClassRef imageClass() {
    // New(uSource, nIconSize, <placement>): uSource a file, a stock id or a GdkPixbuf pointer.
    auto c = defineWidgetClass("GIMAGE", nullptr, 2, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_image_new();
        setImage(w, arg(a, 0), sizeArg(a, 1));
        return w;
    });
    on(c, "SetFile", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        setImageFile(GTK_IMAGE(w), textArg(a, 0));
        return {};
    });
    on(c, "SetImage", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        setImage(w, arg(a, 0), sizeArg(a, 1));
        return {};
    });
    // GetPixbuf(): the picture shown, as a pointer (nothing when none). The image keeps its
    // reference: the module is handed none, so GDK_PIXBUF_UNREF refuses this pointer.
    on(c, "GetPixbuf", [](GtkWidget* w, rt::Args&) -> rt::Value {
        if (gtk_image_get_storage_type(GTK_IMAGE(w)) != GTK_IMAGE_PIXBUF) return {};
        return objectPointer(gtk_image_get_pixbuf(GTK_IMAGE(w)));
    });
    return c;
}

rt::ClassRef drawingAreaClass() {
    // New(bExpose, <placement>): bExpose runs with the area and the expose event (a pointer)
    // whenever the area is to be drawn; its logical result is handed back to GTK.
    return defineWidgetClass("GDRAWINGAREA", nullptr, 1, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_drawing_area_new();
        self->slot(kBAction) = arg(a, 0);
        bindWidget(self, w);
        if (arg(a, 0).isBlock()) connect(self, "expose-event", arg(a, 0));
        return w;
    });
}

enum IconColumn { kIconText, kIconPixbuf };

GtkListStore* iconStore(GtkWidget* w) {
    GtkTreeModel* m = gtk_icon_view_get_model(GTK_ICON_VIEW(w));
    return m && GTK_IS_LIST_STORE(m) ? GTK_LIST_STORE(m) : nullptr;
}

void appendIcon(GtkListStore* store, const std::string& text, const std::string& image) {
    GdkPixbuf* pix = image.empty() ? nullptr : pixbufFromFile(image, nullptr);
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, kIconText, gtkText(text).c_str(), kIconPixbuf, pix, -1);
    if (pix) g_object_unref(pix);
}

rt::ClassRef iconViewClass() {
    // New(aItems, nColumns, bAction, <placement>): aItems holds {cText, cImageFile} pairs;
    // bAction runs with the view and the 0-based number of an activated item.
    auto c = defineWidgetClass("GICONVIEW", nullptr, 3, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, GDK_TYPE_PIXBUF);
        if (!w) w = gtk_icon_view_new();
        gtk_icon_view_set_model(GTK_ICON_VIEW(w), GTK_TREE_MODEL(store));
        g_object_unref(store);
        gtk_icon_view_set_text_column(GTK_ICON_VIEW(w), kIconText);
        gtk_icon_view_set_pixbuf_column(GTK_ICON_VIEW(w), kIconPixbuf);
        if (arg(a, 1).isNumber()) gtk_icon_view_set_columns(GTK_ICON_VIEW(w), intArg(a, 1));
        if (arg(a, 0).isArray()) {
            for (const rt::Value& item : arg(a, 0).array()->items) {
                if (item.isText()) appendIcon(store, std::string(item.text()), "");
                else if (item.isArray()) appendIcon(store, textArg(item.array()->items, 0), textArg(item.array()->items, 1));
            }
        }
        self->slot(kBAction) = arg(a, 2);
        g_signal_connect(w, "item-activated", G_CALLBACK(+[](GtkIconView* v, GtkTreePath* path, gpointer) {
            rt::ObjectRef self = objectFor(v);
            if (!self) return;
            int index = gtk_tree_path_get_indices(path)[0];
            guard([&] { runBlock(self, kBAction, {index}); });
        }), nullptr);
        return w;
    });
    on(c, "Append", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        if (GtkListStore* store = iconStore(w)) appendIcon(store, textArg(a, 0), textArg(a, 1));
        return {};
    });
    on(c, "Count", [](GtkWidget* w, rt::Args&) -> rt::Value {
        GtkListStore* store = iconStore(w);
        return store ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr) : 0;
    });
    // Select(n) and GetSelected(): 0-based item numbers.
    on(c, "Select", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        GtkTreePath* path = gtk_tree_path_new_from_indices(intArg(a, 0), -1);
        gtk_icon_view_unselect_all(GTK_ICON_VIEW(w));
        gtk_icon_view_select_path(GTK_ICON_VIEW(w), path);
        gtk_tree_path_free(path);
        return {};
    });
    on(c, "GetSelected", [](GtkWidget* w, rt::Args&) -> rt::Value {
        rt::ArrayRef out = rt::newArray();
        GList* paths = gtk_icon_view_get_selected_items(GTK_ICON_VIEW(w));
        for (GList* p = paths; p; p = p->next) {
            out->add(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(p->data))[0]);
            gtk_tree_path_free(static_cast<GtkTreePath*>(p->data));
        }
        g_list_free(paths);
        return out;
    });
    return c;
}

rt::ClassRef fileChooserClass() {
    // New(cTitle, nAction, cFolder, bAction, <placement>): nAction GTK's (0 open a file, 2
    // choose a folder); bAction runs when a choice is made.
    auto c = defineWidgetClass("GFILECHOOSERBUTTON", nullptr, 4, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        int action = intArg(a, 1, GTK_FILE_CHOOSER_ACTION_OPEN);
        if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) action = GTK_FILE_CHOOSER_ACTION_OPEN;
        if (!w) w = gtk_file_chooser_button_new(gtkText(textArg(a, 0)).c_str(), GtkFileChooserAction(action));
        if (arg(a, 2).isText()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), textArg(a, 2).c_str());
        self->slot(kBAction) = arg(a, 3);
        connectAction(w, "selection-changed");
        return w;
    });
    on(c, "GetFilename", [](GtkWidget* w, rt::Args&) -> rt::Value {
        gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
        rt::Value out(f ? f : "");
        g_free(f);
        return out;
    });
    on(c, "SetFilename", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        return gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w), textArg(a, 0).c_str()) != FALSE;
    });
    return c;
}

void registerImages() {
    for (const auto& c : {imageClass(), drawingAreaClass(), iconViewClass(), fileChooserClass()}) rt::defineClass(c);
}

const rt::SurfaceRegistrar registrar(&registerImages);

}  // namespace

}  // namespace kit::obj
