// The modal message boxes with one OK button.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "kit/kit.h"
#include "kit/signals.h"
#include "kit/window.h"

namespace kit {

namespace {

MessageHook gHook;

void messageBox(GtkMessageType type, std::string_view text, std::string_view title) {
    if (gHook) {
        MessageHook hook = gHook;  // the hook may replace itself
        hook(std::string(title), std::string(text));
        return;
    }
    if (!started()) {
        std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(text.size()), text.data());
        return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                               utf8(text).c_str());
    Window box(dialog);
    box.setTitle(title);
    box.centre();
    // OK, Escape and the title-bar button all answer with a response; each one closes the box.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
        gtk_widget_destroy(GTK_WIDGET(d));
    }), nullptr);
    // A box whose loop is left otherwise (an exception, the program's quit) goes with it.
    bool gone = false;
    g_object_ref(dialog);
    gulong watch = g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
        *static_cast<bool*>(p) = true;
    }), &gone);
    struct Cleanup {
        GtkWidget* dialog;
        gulong watch;
        const bool& gone;
        ~Cleanup() {
            if (!gone) {
                g_signal_handler_disconnect(dialog, watch);
                gtk_widget_destroy(dialog);
            }
            g_object_unref(dialog);
        }
    } cleanup{dialog, watch, gone};
    box.runModal();
}

}  // namespace

void stopBox(std::string_view text, std::string_view title) { messageBox(GTK_MESSAGE_ERROR, text, title); }
void infoBox(std::string_view text, std::string_view title) { messageBox(GTK_MESSAGE_INFO, text, title); }
void setMessageHook(MessageHook hook) { gHook = std::move(hook); }

}  // namespace kit
