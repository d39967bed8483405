// Text widgets by name: GTEXTVIEW, GGET (an entry bound to a variable through a GET edit
// buffer), GCOMBOBOX and GCOMBOBOXENTRY. Item positions count from 0 as GTK counts them (-1:
// none).
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace kit::obj {

namespace {

// GTK keeps ownership of the buffer returned here; w must be a GtkTextView.
GtkTextBuffer* bufferOf(GtkWidget* w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)); }

void setViewText(GtkWidget* w, std::string_view text) {
    std::string t = gtkText(text);
    // The length is passed in bytes, so the converted text needs no terminating zero.
    gtk_text_buffer_set_text(bufferOf(w), t.data(), gint(t.size()));
}

rt::ClassRef textViewClass() {
    // New(cText, lEditable, <placement>)
    auto c = defineWidgetClass("GTEXTVIEW", nullptr, 2, [](const rt::ObjectRef&, rt::Args& a, GtkWidget* w) {
        // A widget that is handed in is used as it is. Editable defaults to true when lEditable is
        // not a logical.
        if (!w) w = gtk_text_view_new();
        if (arg(a, 0).isText()) setViewText(w, arg(a, 0).text());
        gtk_text_view_set_editable(GTK_TEXT_VIEW(w), logArg(a, 1, true));
        return w;
    });
    on(c, "SetText", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        setViewText(w, textArg(a, 0));
        return {};
    });
    on(c, "GetText", [](GtkWidget* w, rt::Args&) -> rt::Value {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(bufferOf(w), &start, &end);
        // TRUE includes hidden characters, so the whole buffer is returned. A null result becomes
        // "".
        gchar* t = gtk_text_buffer_get_text(bufferOf(w), &start, &end, TRUE);
        rt::Value out(t ? t : "");
        g_free(t);
        return out;
    });
    // Insert(cText): at the cursor.
    on(c, "Insert", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        std::string t = gtkText(textArg(a, 0));
        gtk_text_buffer_insert_at_cursor(bufferOf(w), t.data(), gint(t.size()));
        return {};
    });
    on(c, "SetEditable", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_text_view_set_editable(GTK_TEXT_VIEW(w), logArg(a, 0, true));
        return {};
    });
    // SetWrap(nMode): GTK's wrap modes (0 none, 1 char, 2 word, 3 word or char).
    on(c, "SetWrap", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w), enumArg(a, 0, GtkWrapMode(GTK_WRAP_WORD), GTK_WRAP_WORD_CHAR));
        return {};
    });
    return c;
}

// GGET: the entry shows the Get's buffer; leaving it stores the text back through the Get,
// and a false bValid keeps the focus.
size_t gGetSlot;

// This runs after the entry's own focus-out handling. Without an object or a Get it answers FALSE
// and leaves the event alone. Otherwise it writes the entry text into the Get's buffer, has Assign
// store it in the variable, and then lets bValid decide through refusedOnLeaving. A refusal grabs
// the focus back and answers TRUE.
gboolean getFocusOut(GtkWidget* w, GdkEvent*, gpointer) {
    rt::ObjectRef self = objectFor(w);
    if (!self) return FALSE;
    gboolean stop = FALSE;
    guard([&] {
        rt::Value get = self->slot(gGetSlot);
        if (!get.isObject()) return;
        rt::send(get, "_Buffer", {rt::Value(gtk_entry_get_text(GTK_ENTRY(w)))});
        rt::send(get, "Assign");
        stop = refusedOnLeaving(self, w);
    });
    return stop;
}

void showBuffer(GtkWidget* w, const rt::Value& get) {
    rt::Value buffer = rt::send(get, "Buffer");
    // The buffer is trimmed before it is shown, and gtkText converts it for GTK.
    gtk_entry_set_text(GTK_ENTRY(w), gtkText(rt::trim(buffer.text())).c_str());
}

rt::ClassRef getEntryClass() {
    // New(bSetGet, cPicture, bValid, lPassword, <placement>): cPicture is kept in the Get.
    auto c = defineWidgetClass("GGET", nullptr, 4, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_entry_new();
        // The Get is made with -1 for both coordinates, the setter block from bSetGet, an empty
        // name and cPicture.
        rt::Value get = rt::send(rt::call("GET"), "New", {-1, -1, arg(a, 0), "", arg(a, 1)});
        self->slot(gGetSlot) = get;
        self->slot(kBValid) = arg(a, 2);
        // SetFocus is sent before showBuffer reads the buffer.
        rt::send(get, "SetFocus");
        showBuffer(w, get);
        // A Get of type "N" is aligned to the right edge (1.0).
        if (rt::send(get, "Type").text() == "N") gtk_entry_set_alignment(GTK_ENTRY(w), 1.0f);
        // lPassword defaults to false, which keeps the text visible.
        gtk_entry_set_visibility(GTK_ENTRY(w), !logArg(a, 3));
        g_signal_connect_after(w, "focus-out-event", G_CALLBACK(getFocusOut), nullptr);
        return w;
    });
    // The member is added when the class is built. The constructor lambda only reads gGetSlot when
    // New runs, and by then it holds this slot.
    gGetSlot = c->addMember("oGet");
    on(c, "GetText", [](GtkWidget* w, rt::Args&) -> rt::Value { return gtk_entry_get_text(GTK_ENTRY(w)); });
    on(c, "SetText", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_entry_set_text(GTK_ENTRY(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    // Refresh(): shows the variable's value again.
    method(c, "Refresh", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        // Without a widget or a Get object this does nothing. Otherwise UpdateBuffer reloads the
        // buffer before it is shown.
        GtkWidget* w = w_of(self);
        rt::Value get = self->slot(gGetSlot);
        if (!w || !get.isObject()) return {};
        rt::send(get, "UpdateBuffer");
        showBuffer(w, get);
        return {};
    });
    on(c, "SetVisible", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_entry_set_visibility(GTK_ENTRY(w), logArg(a, 0, true));
        return {};
    });
    return c;
}

// A non-text item is added as an empty text, so item positions stay aligned with the array's
// positions.
void appendItems(GtkWidget* combo, const rt::Value& items) {
    if (!items.isArray()) return;
    for (const rt::Value& item : items.array()->items)
        gtk_combo_box_append_text(GTK_COMBO_BOX(combo), gtkText(item.isText() ? item.text() : "").c_str());
}

void comboMethods(const rt::ClassRef& c) {
    on(c, "AppendText", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_combo_box_append_text(GTK_COMBO_BOX(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    on(c, "PrependText", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_combo_box_prepend_text(GTK_COMBO_BOX(w), gtkText(textArg(a, 0)).c_str());
        return {};
    });
    on(c, "InsertText", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_combo_box_insert_text(GTK_COMBO_BOX(w), intArg(a, 0), gtkText(textArg(a, 1)).c_str());
        return {};
    });
    on(c, "RemoveText", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_combo_box_remove_text(GTK_COMBO_BOX(w), intArg(a, 0));
        return {};
    });
    on(c, "GetActive", [](GtkWidget* w, rt::Args&) -> rt::Value { return gtk_combo_box_get_active(GTK_COMBO_BOX(w)); });
    on(c, "SetActive", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        // When no number is given, -1 is passed, and GTK then leaves no item active.
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), intArg(a, 0, -1));
        return {};
    });
    on(c, "GetActiveText", [](GtkWidget* w, rt::Args&) -> rt::Value {
        // GTK answers null when nothing is active, and that becomes "".
        gchar* t = gtk_combo_box_get_active_text(GTK_COMBO_BOX(w));
        rt::Value out(t ? t : "");
        g_free(t);
        return out;
    });
    on(c, "Count", [](GtkWidget* w, rt::Args&) -> rt::Value {
        GtkTreeModel* m = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
        // Only the top-level rows of the combo's model are counted. A combo without a model counts
        // 0.
        return m ? gtk_tree_model_iter_n_children(m, nullptr) : 0;
    });
}

rt::ClassRef comboClass() {
    // New(aItems, nActive, bAction, <placement>): bAction runs when the choice changes.
    auto c = defineWidgetClass("GCOMBOBOX", nullptr, 3, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_combo_box_new_text();
        appendItems(w, arg(a, 0));
        // nActive is only applied when it is a number; otherwise GTK's default of no active item
        // stays.
        if (arg(a, 1).isNumber()) gtk_combo_box_set_active(GTK_COMBO_BOX(w), intArg(a, 1));
        self->slot(kBAction) = arg(a, 2);
        connectAction(w, "changed");
        return w;
    });
    comboMethods(c);
    return c;
}

rt::ClassRef comboEntryClass() {
    // New(aItems, cText, bAction, <placement>): the entry is oEntry, a GENTRY object (the
    // host's entry class, without a bound variable) whose key handling moves the focus on Enter.
    auto c = defineWidgetClass("GCOMBOBOXENTRY", nullptr, 3, [](const rt::ObjectRef& self, rt::Args& a, GtkWidget* w) {
        if (!w) w = gtk_combo_box_entry_new_text();
        appendItems(w, arg(a, 0));
        GtkWidget* entry = gtk_bin_get_child(GTK_BIN(w));
        if (entry && arg(a, 1).isText()) gtk_entry_set_text(GTK_ENTRY(entry), gtkText(textArg(a, 1)).c_str());
        self->slot(kBAction) = arg(a, 2);
        connectAction(w, "changed");
        if (entry) {
            // The entry child is wrapped in a GENTRY object when that class exists, and otherwise
            // in a plain widget-class object. Either way bindWidget ties it to the child.
            rt::ClassRef entryClass = rt::findClass("GENTRY");
            rt::ObjectRef o = (entryClass ? entryClass : widgetClass())->instantiate();
            bindWidget(o, entry);
            // The key-press handler is connected only when GENTRY defines OnKey_Press_event. The
            // method is named explicitly rather than through connect's derived default.
            if (entryClass && entryClass->findMethod("OnKey_Press_event"))
                connect(o, "key-press-event", rt::Value("OnKey_Press_event"));
            self->slot(self->cls()->findMember("oEntry")) = rt::Value(o);
        }
        return w;
    });
    c->addMember("oEntry");
    comboMethods(c);
    // The combo's entry; none once the module destroyed oEntry (or put another child there).
    auto entryOf = [](GtkWidget* w) -> GtkEntry* {
        GtkWidget* entry = gtk_bin_get_child(GTK_BIN(w));
        return entry && GTK_IS_ENTRY(entry) ? GTK_ENTRY(entry) : nullptr;
    };
    on(c, "GetText", [entryOf](GtkWidget* w, rt::Args&) -> rt::Value {
        GtkEntry* entry = entryOf(w);
        // "" when the combo no longer has an entry.
        return entry ? gtk_entry_get_text(entry) : "";
    });
    on(c, "SetText", [entryOf](GtkWidget* w, rt::Args& a) -> rt::Value {
        if (GtkEntry* entry = entryOf(w)) gtk_entry_set_text(entry, gtkText(textArg(a, 0)).c_str());
        return {};
    });
    return c;
}

void registerText() {
    // Each class is built and then defined with the runtime.
    for (const auto& c : {textViewClass(), getEntryClass(), comboClass(), comboEntryClass()}) rt::defineClass(c);
}

const rt::SurfaceRegistrar registrar(&registerText);

}  // namespace

}  // namespace kit::obj
