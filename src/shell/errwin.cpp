#include "shell/errwin.h"

#include <gtk/gtk.h>

#include <memory>

#include "kit/kit.h"
#include "kit/signals.h"
#include "kit/window.h"
#include "rt/error.h"
#include "rt/text.h"
#include "shell/errorsys.h"

namespace shell {

namespace {

constexpr const char* kExpanderMarkup =
    "<span foreground=\"orange\" size=\"large\"><b>Pulse for view <span foreground=\"red\" "
    "size=\"large\" ><i> details</i></span></b>!</span>";

// One error window's state; shared with its signal handlers so that it outlives them.
struct ErrorWindowState {
    kit::Window window;
    GtkTextBuffer* buffer = nullptr;
    bool result = false;
};

std::string bufferText(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

GtkWidget* addButton(GtkWidget* box, const char* caption, bool expand, std::function<void()> fn) {
    GtkWidget* b = gtk_button_new_with_mnemonic(caption);
    gtk_box_pack_start(GTK_BOX(box), b, expand, expand, 0);
    kit::detail::connect(b, "clicked", std::move(fn));
    return b;
}

// "_Save error.log": italic bold, red turning yellow under the pointer, its caption white
// turning red.
void styleSaveButton(GtkWidget* button) {
    kit::Widget b(button);
    b.setBackground(kit::State::Normal, "red");
    b.setBackground(kit::State::Prelight, "yellow");
    kit::Widget caption(gtk_bin_get_child(GTK_BIN(button)));
    caption.setFont("Sans italic bold 13");
    caption.setForeground(kit::State::Normal, "white");
    caption.setForeground(kit::State::Prelight, "red");
}

GtkWidget* logView(const std::shared_ptr<ErrorWindowState>& st, const std::string& log) {
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scrolled, 400, 400);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 10);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 20);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), TRUE);
    st->buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    std::string text = kit::latin1ToUtf8(log);
    gtk_text_buffer_set_text(st->buffer, text.c_str(), static_cast<gint>(text.size()));
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    return scrolled;
}

}  // namespace

std::string descriptionMarkup(const std::string& message) {
    std::string utf = kit::utf8(prgToAsm(message));
    gchar* escaped = g_markup_escape_text(utf.c_str(), static_cast<gssize>(utf.size()));
    std::string out = "<span foreground=\"green\"><i>Error Description:</i>\r\n"
                      "<span foreground=\"black\"><b>";
    out += escaped;
    out += "\r\n</b></span></span>";
    g_free(escaped);
    return out;
}

bool saveErrorLog(std::string_view text, const std::string& path) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return rt::writeTextFile(path, out);
}

void quitFromErrorWindow(GtkWidget* errorWindow) {
    // Newest first, leaving the newest alone. A window closed on the way may take others with
    // it, so each one is looked for again before it is closed.
    std::vector<kit::Window> windows = kit::Window::registered();
    for (size_t pos = windows.size() > 0 ? windows.size() - 1 : 0; pos >= 1; --pos) {
        kit::Window w = windows[pos - 1];
        if (!w.isRegistered()) continue;
        w.clearEndCheck();
        w.close();
    }
    if (errorWindow) gtk_widget_destroy(errorWindow);
    rt::quit(0);
}

bool showErrorWindow(const rt::ObjectRef& err, const std::string& log) {
    auto st = std::make_shared<ErrorWindowState>(ErrorWindowState{kit::Window(kErrorWindowTitle)});
    GtkWidget* win = st->window.gtk();

    GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(win), vbox);

    GtkWidget* description = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(description), descriptionMarkup(errorMessage(err)).c_str());
    gtk_box_pack_start(GTK_BOX(vbox), description, FALSE, FALSE, 0);

    GtkWidget* expander = gtk_expander_new(nullptr);
    gtk_expander_set_use_markup(GTK_EXPANDER(expander), TRUE);
    gtk_expander_set_label(GTK_EXPANDER(expander), kExpanderMarkup);
    gtk_expander_set_expanded(GTK_EXPANDER(expander), FALSE);
    kit::detail::connectNotify(expander, "notify::expanded", [st] { st->window.centre(true); });
    gtk_container_add(GTK_CONTAINER(expander), logView(st, log));
    gtk_box_pack_start(GTK_BOX(vbox), expander, TRUE, TRUE, 0);

    GtkWidget* buttons = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), buttons, FALSE, FALSE, 0);
    addButton(buttons, "_QUIT", true, [win] { quitFromErrorWindow(win); });
    if (err->get("CANRETRY").logical()) {
        addButton(buttons, "_Entry", true, [st] {
            st->result = true;
            st->window.destroy();
        });
    }
    if (err->get("CANDEFAULT").logical()) {
        addButton(buttons, "_Default", true, [st] {
            st->result = false;
            st->window.destroy();
        });
    }
    // The view's text as it stands now, so an edit is saved even when the view kept the focus.
    styleSaveButton(addButton(buttons, "_Save error.log", false,
                              [st] { saveErrorLog(bufferText(st->buffer)); }));

    st->window.centre();
    st->window.setModal(true);
    st->window.showAll();
    st->window.runModal();
    return st->result;
}

}  // namespace shell
