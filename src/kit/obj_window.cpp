// GWINDOW and GDIALOG: top-level windows by name, with their nested loop, end check, Escape
// closing, modality, position, decoration and the window manager's hints.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "kit/kit.h"
#include "kit/obj.h"
#include "kit/obj_classes.h"
#include "kit/pointers.h"
#include "kit/window.h"
#include "kit/x_limits.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// These slot numbers are filled when windowClass is first built. endAllowed, onKeyPress and
// GDIALOG's New rely on them, and dialogClass builds windowClass first through its parent.
size_t gTitleSlot, gEndSlot, gEscapeSlot;

GtkWidget* winOf(const rt::ObjectRef& self) {
    KitObject* k = kitObject(self);
    // Null unless the widget is a GtkWindow, so window methods on any other widget do nothing.
    return k && k->widget && GTK_IS_WINDOW(k->widget) ? k->widget : nullptr;
}

// The end check asks bEnd (with the window); only a logical false keeps the window open.
bool endAllowed(const std::weak_ptr<rt::Object>& weak) {
    // The weak reference keeps the end check from holding the object alive. If the object is
    // already gone, closing is allowed.
    rt::ObjectRef self = weak.lock();
    if (!self) return true;
    rt::Value r = runBlock(self, gEndSlot);
    // Only a block that returns logical false keeps the window open. Nil, true or any other value
    // lets it close.
    return !(r.isLogical() && !r.logical());
}

gboolean onKeyPress(GtkWidget* w, GdkEventKey* ev, gpointer) {
    if (ev->keyval != GDK_Escape) return FALSE;
    rt::ObjectRef self = objectFor(w);
    // FALSE lets other handlers see the key: any non-Escape key, or Escape while lEscape is false.
    if (!self || !self->slot(gEscapeSlot).logical()) return FALSE;
    // close runs the end check, so bEnd may still keep the window open. TRUE stops the key either
    // way.
    guard([&] { Window(w).close(); });
    return TRUE;
}

// Makes the window's widget the object's and sets up what every kit window has.
void setUpWindow(const rt::ObjectRef& self, GtkWidget* w, const rt::Args& a) {
    // Binding first lets objectFor(w) in onKeyPress find this object.
    bindWidget(self, w);
    std::weak_ptr<rt::Object> weak = self;
    Window(w).setEndCheck([weak] { return endAllowed(weak); });
    g_signal_connect(w, "key-press-event", G_CALLBACK(onKeyPress), nullptr);
    // A title that is not text leaves cTitle at its default, "".
    if (a.size() > 0 && a[0].isText()) {
        self->slot(gTitleSlot) = a[0];
        gtk_window_set_title(GTK_WINDOW(w), gtkText(a[0].text()).c_str());
    }
    // A size error stops here, after the title, and leaves the default size unset.
    if (!sizeFits(numArg(a, 1)) || !sizeFits(numArg(a, 2))) {
        rt::argError(3012, "NEW", {arg(a, 1), arg(a, 2)});
        return;
    }
    int wd = intArg(a, 1), ht = intArg(a, 2);
    // The default size is set only if a side is positive. For example, (0, 300) asks for -1 by
    // 300.
    if (wd > 0 || ht > 0) gtk_window_set_default_size(GTK_WINDOW(w), wd > 0 ? wd : -1, ht > 0 ? ht : -1);
}

using WinFn = void (*)(GtkWindow*);
void winMethod(const rt::ClassRef& c, const char* name, WinFn fn) {
    method(c, name, [fn](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
        if (GtkWidget* w = winOf(self)) fn(GTK_WINDOW(w));
        return {};
    });
}

using WinFlagFn = void (*)(GtkWindow*, gboolean);
void winFlag(const rt::ClassRef& c, const char* name, WinFlagFn fn) {
    method(c, name, [fn](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        // Called with no argument, the flag is set to true.
        if (GtkWidget* w = winOf(self)) fn(GTK_WINDOW(w), logArg(a, 0, true));
        return {};
    });
}

// Backs both SetTitle and _cTitle, the assignment to cTitle. The slot is updated even when no
// window is bound.
rt::Value setTitle(const rt::ObjectRef& self, rt::Args& a) {
    rt::Value title = arg(a, 0);
    self->slot(gTitleSlot) = title;
    if (GtkWidget* w = winOf(self)) gtk_window_set_title(GTK_WINDOW(w), gtkText(title.text()).c_str());
    return title;
}

}  // namespace

rt::ClassRef windowClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("GWINDOW", widgetClass());
        gTitleSlot = c->addMember("cTitle", "");
        gEndSlot = c->addMember("bEnd");
        gEscapeSlot = c->addMember("lEscape", false);
        // New(cTitle, nWidth, nHeight, nType, cId, uGlade): nType 1 makes a popup window.
        method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GtkWidget* w = nullptr;
            // The id and GladeXML are moved behind kPlacementArgs + 2 nils, which puts them where
            // gladeWidget(tail, 0) looks for them.
            if (arg(a, 4).isText()) {
                rt::Args tail(kPlacementArgs + 2);
                tail.push_back(arg(a, 4));
                tail.push_back(arg(a, 5));
                w = gladeWidget(tail, 0);
                // A widget of another type raises the error, and a new window is made instead.
                if (w && !GTK_IS_WINDOW(w)) {
                    rt::argError(3012, "GLADE_XML_GET_WIDGET", {arg(a, 4)});
                    w = nullptr;
                }
            }
            // Any nType other than 1 gives a top-level window.
            if (!w) w = gtk_window_new(numArg(a, 3) == 1 ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
            setUpWindow(self, w, a);
            return rt::Value(self);
        });
        method(c, "_cTitle", setTitle);
        method(c, "SetTitle", setTitle);
        // Run(): shows the window and its children (unless it is shown already, with what
        // the module hid) and waits in a nested loop until the window is destroyed.
        method(c, "Run", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            // This strong reference keeps the object alive through whatever closes the window in
            // the nested loop.
            rt::ObjectRef keep = self;
            if (GtkWidget* w = winOf(self)) {
                // An already visible window is not shown again with show_all, so children the
                // module hid stay hidden.
                if (!gtk_widget_get_visible(w)) gtk_widget_show_all(w);
                Window(w).runModal();
            }
            return {};
        });
        method(c, "Show", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            if (GtkWidget* w = winOf(self)) gtk_widget_show_all(w);
            return {};
        });
        // End(): closes the window unless bEnd refuses; true when it was closed.
        method(c, "End", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            GtkWidget* w = winOf(self);
            // With no window bound, End reports the window as closed.
            return w ? Window(w).close() : true;
        });
        method(c, "Center", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (GtkWidget* w = winOf(self)) Window(w).centre(logArg(a, 0));
            return {};
        });
        method(c, "SetPosition", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (GtkWidget* w = winOf(self))
                gtk_window_set_position(GTK_WINDOW(w), enumArg(a, 0, GtkWindowPosition(0), GTK_WIN_POS_CENTER_ON_PARENT));
            return {};
        });
        method(c, "Move", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (GtkWidget* w = winOf(self))
                gtk_window_move(GTK_WINDOW(w), intArg(a, 0), intArg(a, 1));
            return {};
        });
        method(c, "Resize", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (!sizeFits(numArg(a, 0)) || !sizeFits(numArg(a, 1))) return rt::argError(3012, "RESIZE", a);
            if (GtkWidget* w = winOf(self))
                gtk_window_resize(GTK_WINDOW(w), std::max(1, intArg(a, 0)), std::max(1, intArg(a, 1)));
            return {};
        });
        method(c, "SetTypeHint", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (GtkWidget* w = winOf(self))
                gtk_window_set_type_hint(GTK_WINDOW(w), enumArg(a, 0, GdkWindowTypeHint(0), GDK_WINDOW_TYPE_HINT_DND));
            return {};
        });
        method(c, "SetTransient", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GtkWidget* w = winOf(self);
            GtkWidget* parent = widgetOf(arg(a, 0));
            // A parent that is not a window clears the transient parent.
            if (w) gtk_window_set_transient_for(GTK_WINDOW(w), parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr);
            return {};
        });
        method(c, "SetEscape", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            // Only the flag is set here; onKeyPress reads it on each key press.
            self->slot(gEscapeSlot) = logArg(a, 0, true);
            return {};
        });
        winFlag(c, "SetModal", gtk_window_set_modal);
        winFlag(c, "SetDecorated", gtk_window_set_decorated);
        winFlag(c, "SetResizable", gtk_window_set_resizable);
        winFlag(c, "KeepAbove", gtk_window_set_keep_above);
        winFlag(c, "SkipTaskbar", gtk_window_set_skip_taskbar_hint);
        winMethod(c, "Maximize", gtk_window_maximize);
        winMethod(c, "Unmaximize", gtk_window_unmaximize);
        winMethod(c, "Fullscreen", gtk_window_fullscreen);
        winMethod(c, "Unfullscreen", gtk_window_unfullscreen);
        winMethod(c, "Iconify", gtk_window_iconify);
        winMethod(c, "Present", gtk_window_present);
        method(c, "IsModal", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            GtkWidget* w = winOf(self);
            return w && gtk_window_get_modal(GTK_WINDOW(w));
        });
        return c;
    }();
    return cls;
}

namespace {

// Wraps a box that the dialog owns in a new object of boxClass, so modules can add children to it.
rt::ObjectRef wrapBox(GtkWidget* box) {
    rt::ObjectRef o = boxClass()->instantiate();
    bindWidget(o, box);
    return o;
}

rt::ClassRef dialogClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("GDIALOG", windowClass());
        // The slot numbers are captured by New, since they belong to GDIALOG alone.
        size_t vbox = c->addMember("oVBox");
        size_t actions = c->addMember("oActionArea");
        // New(cTitle, nWidth, nHeight, oParentWindow, cId, uGlade): a dialog with its box for
        // the content (oVBox) and its row of buttons (oActionArea).
        method(c, "New", [vbox, actions](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GtkWidget* w = nullptr;
            if (arg(a, 4).isText()) {
                rt::Args tail(kPlacementArgs + 2);
                tail.push_back(arg(a, 4));
                tail.push_back(arg(a, 5));
                w = gladeWidget(tail, 0);
                if (w && !GTK_IS_DIALOG(w)) {
                    rt::argError(3012, "GLADE_XML_GET_WIDGET", {arg(a, 4)});
                    w = nullptr;
                }
            }
            if (!w) w = gtk_dialog_new();
            setUpWindow(self, w, a);
            // Dialogs close on Escape by default, while GWINDOW starts with lEscape false.
            self->slot(gEscapeSlot) = true;
            GtkWidget* parent = widgetOf(arg(a, 3));
            if (parent && GTK_IS_WINDOW(parent)) gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(parent));
            // These are the dialog's own GTK 2 fields, wrapped once per New.
            self->slot(vbox) = rt::Value(wrapBox(GTK_DIALOG(w)->vbox));
            self->slot(actions) = rt::Value(wrapBox(GTK_DIALOG(w)->action_area));
            return rt::Value(self);
        });
        // AddButton(cText, nResponse): a button in the action area that answers nResponse.
        method(c, "AddButton", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GtkWidget* w = winOf(self);
            if (!w) return {};
            GtkWidget* b = gtk_dialog_add_button(GTK_DIALOG(w), gtkText(textArg(a, 0)).c_str(),
                                                 intArg(a, 1));
            // The button comes back as a pointer value; the module holds no reference through it.
            return objectPointer(b);
        });
        method(c, "Response", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            if (GtkWidget* w = winOf(self)) gtk_dialog_response(GTK_DIALOG(w), intArg(a, 0));
            return {};
        });
        // Run(): shows the dialog and waits in a nested loop for a response; gives its number
        // (GTK_RESPONSE_DELETE_EVENT, -4, when it was closed; GTK_RESPONSE_NONE, -1, when it
        // was hidden). The dialog stays open.
        method(c, "Run", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            rt::ObjectRef keep = self;
            GtkWidget* w = winOf(self);
            // A missing dialog, or one being destroyed, answers as if it had been closed, with -4.
            if (!w || inDestruction(w)) return -4;
            struct Wait {
                int level;
                int response = GTK_RESPONSE_NONE;
                bool done = false;
                bool hidden = false;
            } wait{loopLevel() + 1};
            auto onResponse = +[](GtkDialog*, gint r, gpointer p) {
                auto* wt = static_cast<Wait*>(p);
                // Only the first answer counts. A later response, unmap or destroy cannot change a
                // finished wait, except the destroy that follows an unmap.
                if (wt->done) return;
                wt->done = true;
                wt->response = r;
                quitLoop(wt->level);
            };
            // Hidden, nothing answers any more: the wait ends as gtk_dialog_run's does. A
            // dialog destroyed is hidden first; the destruction that follows at once answers -4.
            auto onUnmap = +[](GtkWidget*, gpointer p) {
                auto* wt = static_cast<Wait*>(p);
                if (wt->done) return;
                // hidden marks that the unmap ended the wait, so the destroy right after it can
                // still turn -1 into -4.
                wt->done = wt->hidden = true;
                wt->response = GTK_RESPONSE_NONE;
                quitLoop(wt->level);
            };
            auto onDestroy = +[](GtkWidget*, gpointer p) {
                auto* wt = static_cast<Wait*>(p);
                // After a real response, a destroy changes nothing. After an unmap, it sets -4
                // without quitting a loop a second time.
                if (wt->done && !wt->hidden) return;
                wt->response = GTK_RESPONSE_DELETE_EVENT;
                if (wt->done) return;
                wt->done = true;
                quitLoop(wt->level);
            };
            // The extra reference keeps w valid for Cleanup even if the dialog is destroyed inside
            // the loop.
            g_object_ref(w);
            gulong h1 = g_signal_connect(w, "response", G_CALLBACK(onResponse), &wait);
            gulong h2 = g_signal_connect(w, "destroy", G_CALLBACK(onDestroy), &wait);
            gulong h3 = g_signal_connect(w, "unmap", G_CALLBACK(onUnmap), &wait);
            struct Cleanup {
                GtkWidget* w;
                gulong h1, h2, h3;
                ~Cleanup() {
                    for (gulong h : {h1, h2, h3})
                        if (g_signal_handler_is_connected(w, h)) g_signal_handler_disconnect(w, h);
                    g_object_unref(w);
                }
            } cleanup{w, h1, h2, h3};
            gtk_widget_show_all(w);
            // Showing the dialog may already end the wait, in which case no loop is entered.
            if (!wait.done) runLoop();
            return wait.response;
        });
        return c;
    }();
    return cls;
}

void registerWindows() {
    // Both classes are defined when the registrar below runs registerWindows.
    rt::defineClass(windowClass());
    rt::defineClass(dialogClass());
}

const rt::SurfaceRegistrar registrar(&registerWindows);

}  // namespace

}  // namespace kit::obj
