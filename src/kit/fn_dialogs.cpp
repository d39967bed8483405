// The kit's message dialogs and text conversions by name: GTK's message dialog and its run,
// the information box MSGINFO, and UTF_8 / _UTF_8.
//
// The station's texts are Spanish in ISO-8859-1; GTK shows UTF-8. UTF_8 turns an ISO-8859-1
// text into UTF-8, leaving a text that is valid UTF-8 already as it is (so converting twice does
// no harm); _UTF_8 turns UTF-8 back into ISO-8859-1, with "?" for characters that it lacks, and
// leaves a text that is not valid UTF-8 (already ISO-8859-1) as it is.
#include <gtk/gtk.h>

#include <string>

#include "kit/fn_args.h"
#include "kit/kit.h"
#include "rt/registry.h"

namespace kit::fn {

namespace {

using rt::Args;
using rt::Value;

// Valid UTF-8, NUL bytes allowed (GLib's check refuses them).
bool validUtf8(std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t nul = text.find('\0', start);
        size_t end = nul == std::string_view::npos ? text.size() : nul;
        if (!g_utf8_validate(text.data() + start, static_cast<gssize>(end - start), nullptr)) return false;
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    return true;
}

std::string converted(std::string_view text, const char* to, const char* from) {
    gsize written = 0;
    gchar* out = g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()), to, from, "?",
                                         nullptr, &written, nullptr);
    if (!out) return std::string(text);
    std::string result(out, written);
    g_free(out);
    return result;
}

// What a running GTK_DIALOG_RUN waits for, as gtk_dialog_run does: a response, the dialog
// hidden, closed by the window manager (kept, answered GTK_RESPONSE_DELETE_EVENT) or destroyed.
struct DialogRun {
    int level = 0;
    bool done = false;
    bool destroyed = false;
    gint response = GTK_RESPONSE_NONE;

    void finish() noexcept {
        if (done) return;
        done = true;
        kit::quitLoop(level);
    }
};

gint runDialog(GtkDialog* dialog) {
    if (kit::inDestruction(GTK_WIDGET(dialog))) return GTK_RESPONSE_NONE;  // as gtk_dialog_run ends on destroy
    DialogRun run;
    run.level = kit::loopLevel() + 1;
    GtkWidget* w = GTK_WIDGET(dialog);
    g_object_ref(dialog);
    bool wasModal = gtk_window_get_modal(GTK_WINDOW(dialog));
    if (!wasModal) gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (!gtk_widget_get_visible(w)) gtk_widget_show(w);

    gulong handlers[] = {
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint id, gpointer p) {
            auto* r = static_cast<DialogRun*>(p);
            r->response = id;
            r->finish();
        }), &run),
        g_signal_connect(dialog, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer p) {
            static_cast<DialogRun*>(p)->finish();
        }), &run),
        g_signal_connect(dialog, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
            auto* r = static_cast<DialogRun*>(p);
            r->response = GTK_RESPONSE_DELETE_EVENT;
            r->finish();
            return TRUE;
        }), &run),
        g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
            auto* r = static_cast<DialogRun*>(p);
            r->destroyed = true;
            r->finish();
        }), &run),
    };
    // Whatever way the loop is left (an exception, the program's quit), the dialog is as it was.
    struct Restore {
        GtkDialog* dialog;
        gulong* handlers;
        size_t count;
        bool wasModal;
        const DialogRun& run;
        ~Restore() {
            for (size_t i = 0; i < count; ++i) {
                if (g_signal_handler_is_connected(dialog, handlers[i])) g_signal_handler_disconnect(dialog, handlers[i]);
            }
            if (!wasModal && !run.destroyed) gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
            g_object_unref(dialog);
        }
    } restore{dialog, handlers, G_N_ELEMENTS(handlers), wasModal, run};
    if (!run.done) kit::runLoop();
    return run.response;
}

void registerDialogFunctions() {
    // (parent, flags, type, buttons, message): a new message dialog, not yet shown. The parent
    // is a window or no value; the message is shown as it stands (no format directives).
    define("GTK_MESSAGE_DIALOG_NEW", [](Args& a) -> Value {
        GtkWindow* parent = nullptr;
        if (!arg(a, 0).isNil()) parent = objectArg<GtkWindow>(a, 0, GTK_TYPE_WINDOW);
        std::optional<int> flags = intArg(a, 1), type = intArg(a, 2), buttons = intArg(a, 3);
        const Value& message = arg(a, 4);
        constexpr int allFlags = GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_NO_SEPARATOR;
        if ((!arg(a, 0).isNil() && !parent) || !flags || (*flags & ~allFlags) || *flags < 0 || !type ||
            *type < GTK_MESSAGE_INFO || *type > GTK_MESSAGE_OTHER || !buttons || *buttons < GTK_BUTTONS_NONE ||
            *buttons > GTK_BUTTONS_OK_CANCEL || !(message.isNil() || message.isText())) {
            return fail("GTK_MESSAGE_DIALOG_NEW", a);
        }
        if (!kit::started()) return {};
        GtkWidget* d = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(*flags),
                                              static_cast<GtkMessageType>(*type),
                                              static_cast<GtkButtonsType>(*buttons), "%s",
                                              utf8(message.text()).c_str());
        return objectPointer(d);
    });
    // Shows the dialog modal and waits in a nested loop of the kit for its answer: the response
    // id, GTK_RESPONSE_DELETE_EVENT (-4) when closed by the window manager, GTK_RESPONSE_NONE
    // (-1) when hidden or destroyed meanwhile. The dialog stays; the caller destroys it.
    define("GTK_DIALOG_RUN", [](Args& a) -> Value {
        auto* d = objectArg<GtkDialog>(a, 0, GTK_TYPE_DIALOG);
        if (!d) return fail("GTK_DIALOG_RUN", a);
        return Value(runDialog(d));
    });
    // (text [, title]): the modal information box with one OK button, titled "Info" unless a
    // title is given.
    define("MSGINFO", [](Args& a) -> Value {
        const Value& text = arg(a, 0);
        const Value& title = arg(a, 1);
        if (!(text.isNil() || text.isText()) || !(title.isNil() || title.isText())) return fail("MSGINFO", a);
        kit::infoBox(text.text(), title.isText() ? title.text() : std::string_view("Info"));
        return {};
    });
    define("UTF_8", [](Args& a) -> Value {
        const Value& text = arg(a, 0);
        if (!text.isText()) return fail("UTF_8", a);
        if (validUtf8(text.text())) return text;
        return Value(converted(text.text(), "UTF-8", "ISO-8859-1"));
    });
    define("_UTF_8", [](Args& a) -> Value {
        const Value& text = arg(a, 0);
        if (!text.isText()) return fail("_UTF_8", a);
        if (!validUtf8(text.text())) return text;
        return Value(converted(text.text(), "ISO-8859-1", "UTF-8"));
    });
}

const rt::SurfaceRegistrar registrar(registerDialogFunctions);

}  // namespace

}  // namespace kit::fn
