// GENTRY's handlers: the key filter (connected before GTK's own handler), focus-out storing the
// text into the variable and validating, focus-in running the entry's hooks; Refresh and the
// completion list.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "kit/obj.h"
#include "kit/pointers.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/text.h"
#include "shell/gentry.h"

namespace shell::entry {

namespace {

using kit::obj::arg;

bool isFalse(const rt::Value& v) { return v.isLogical() && !v.logical(); }

// A key value found among the numeric keypad's pairs of aKeyPad.
bool onKeyPad(const rt::ObjectRef& self, unsigned keyval) {
    const rt::Value& pad = self->slot(slots().aKeyPad);
    if (!pad.isArray()) return false;
    for (const rt::Value& pair : pad.array()->items)
        if (pair.isArray() && pair.array()->size() >= 2 && pair.array()->items[1].isNumber() &&
            pair.array()->items[1].num() == keyval)
            return true;
    return false;
}

// Puts the entry's cursor where the Get's 1-based position says.
void cursorToGet(const rt::ObjectRef& self, const rt::Value& get) {
    if (GtkWidget* w = entryWidget(self))
        gtk_editable_set_position(GTK_EDITABLE(w), int(rt::send(get, "Pos").num()) - 1);
}

void keepFocus(const rt::ObjectRef& self) {
    if (GtkWidget* w = entryWidget(self)) gtk_widget_grab_focus(w);
}

}  // namespace

// OnKey_Press_event(oEntry, pEvent): true stops the key (GTK does not insert it).
rt::Value onKeyPress(const rt::ObjectRef& self, rt::Args& a) {
    const rt::Value& event = arg(a, 1);
    const rt::Value& custom = self->slot(slots().bKeyPress);
    if (custom.isBlock()) return rt::eval(custom, {rt::Value(self), event});
    if (!event.isPointer() || !event.pointer()) return false;
    // Only a key event the kit handed out is read as one; any other pointer is refused.
    auto* ev = static_cast<GdkEventKey*>(kit::pointerOf(event, kit::kEventPointer));
    if (!ev || (ev->type != GDK_KEY_PRESS && ev->type != GDK_KEY_RELEASE))
        return rt::argError(3012, "OnKey_Press_event", a);
    unsigned key = ev->keyval;
    rt::Value get = self->slot(slots().oGet);

    if (key == GDK_Return || key == GDK_KP_Enter || key == GDK_Tab) {
        if (self->slot(slots().lCompletion).logical()) return false;
        if (GtkWidget* w = entryWidget(self))
            gtk_widget_child_focus(gtk_widget_get_toplevel(w), GTK_DIR_TAB_FORWARD);
        return true;
    }
    if (key == GDK_Home || key == GDK_End) {
        // Without a Get (the combo box's entry) GTK's own Home and End alone apply.
        if (get.isObject()) {
            rt::send(get, key == GDK_Home ? "Home" : "End");
            cursorToGet(self, get);
        }
        return false;
    }
    if (onKeyPad(self, key) || key >= 255) return false;
    // A character: number entries take digits, date entries digits and "/"; the combo box's
    // entry, without a Get, takes every character.
    std::string_view allowed;
    switch (getType(self)) {
    case 'N': allowed = "0123456789"; break;
    case 'D': allowed = "0123456789/"; break;
    default: return false;
    }
    return allowed.find(char(key)) == std::string_view::npos;
}

// OnFocus_out_event(oEntry): the text goes into the variable, then the validation.
rt::Value onFocusOut(const rt::ObjectRef& self, rt::Args&) {
    rt::Value get = self->slot(slots().oGet);
    if (!get.isObject()) return false;
    std::string shown = text(self);
    if (rt::send(get, "Buffer").text() != shown) rt::send(get, "_Buffer", {shown});
    rt::send(get, "Assign");
    if (isFalse(kit::obj::runBlock(self, kit::obj::kBValid))) {
        keepFocus(self);
        return true;
    }
    self->slot(slots().oBoxed) = rt::Value();
    if (self->slot(kit::obj::kBLostFocus).isBlock()) {
        kit::obj::runBlock(self, kit::obj::kBLostFocus);
        return false;
    }
    if (getType(self) == 'D' && rt::ctod(rt::send(get, "Buffer").text()).empty()) {
        keepFocus(self);
        return true;
    }
    return false;
}

// OnFocus_in_event(oEntry): the entry's date format, then bLeave (with the entry) and bIntro.
rt::Value onFocusIn(const rt::ObjectRef& self, rt::Args&) {
    useOwnDateFormat(self);
    self->slot(slots().edited) = false;
    kit::obj::runBlock(self, kit::obj::kBLeave);
    rt::eval(self->slot(slots().bIntro));
    return false;
}

// Refresh(): the text shown again from the variable (the buffer as it stands, not trimmed).
rt::Value refresh(const rt::ObjectRef& self, rt::Args&) {
    useOwnDateFormat(self);
    rt::Value get = self->slot(slots().oGet);
    if (!get.isObject()) return {};
    rt::send(get, "UpdateBuffer");
    setText(self, rt::send(get, "Buffer").text());
    return {};
}

// Create_Completion(aList): a completion over a one-column list store of the texts, in list
// order; the completion is given back (the entry holds it).
rt::Value createCompletion(const rt::ObjectRef& self, rt::Args& a) {
    GtkWidget* w = entryWidget(self);
    if (!w) return {};
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    const rt::Value& list = arg(a, 0);
    if (list.isArray()) {
        for (const rt::Value& item : list.array()->items) {
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            gtk_list_store_set(store, &it, 0, kit::obj::gtkText(item.isText() ? item.text() : "").c_str(), -1);
        }
    }
    GtkEntryCompletion* completion = gtk_entry_completion_new();
    gtk_entry_set_completion(GTK_ENTRY(w), completion);
    gtk_entry_completion_set_model(completion, GTK_TREE_MODEL(store));
    gtk_entry_completion_set_text_column(completion, 0);
    g_object_unref(store);
    g_object_unref(completion);
    return kit::objectPointer(completion);
}

}  // namespace shell::entry
