#include "shell/errwin.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "kit/kit.h"
#include "kit/widgets.h"
#include "kit/window.h"
#include "rt/error.h"
#include "rt/text.h"
#include "shell/errorsys.h"
#include "update/file_replace.h"

namespace shell {

namespace {

constexpr const char* kExpanderMarkup =
    "<span foreground=\"orange\" size=\"large\"><b>Pulse for view <span foreground=\"red\" "
    "size=\"large\" ><i> details</i></span></b>!</span>";

// One error window's state; shared with its signal handlers so that it outlives them.
struct ErrorWindowState {
    kit::Window window;
    kit::TextView view;
    kit::Label saveFailure;  // shown when a save of the log failed
    bool result = false;
};

kit::Button addButton(kit::HBox& box, const char* caption, bool expand, std::function<void()> fn) {
    kit::Button b(caption);
    box.pack(b, expand, expand);
    b.onClicked(std::move(fn));
    return b;
}

// "_Save error.log": italic bold, red turning yellow under the pointer, its caption white
// turning red.
void styleSaveButton(kit::Button b) {
    b.setCaptionFont("Sans italic bold 13");
    b.setBackground(kit::State::Normal, "red");
    b.setBackground(kit::State::Prelight, "yellow");
    b.setCaptionColour(kit::State::Normal, "white");
    b.setCaptionColour(kit::State::Prelight, "red");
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
    out += '\x1A';
    // A new file renamed over the name: a failed write keeps the old log, and a link planted at
    // the name is replaced, never written through.
    return update::replaceFile(path, out);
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
    auto st = std::make_shared<ErrorWindowState>(
        ErrorWindowState{kit::Window(kErrorWindowTitle), kit::TextView(), kit::Label()});
    GtkWidget* win = st->window.gtk();

    kit::VBox vbox(false, 0);
    st->window.add(vbox);

    kit::Label description;
    description.setMarkup(descriptionMarkup(errorMessage(err)));
    vbox.pack(description, false, false);

    kit::Expander expander(kExpanderMarkup);
    expander.setExpanded(false);
    expander.onToggled([st] { st->window.centre(true); });
    kit::ScrolledWindow scrolled;
    scrolled.setPolicy(kit::ScrolledWindow::Policy::Automatic,
                       kit::ScrolledWindow::Policy::Automatic);
    scrolled.setSizeRequest(400, 400);
    st->view.setEditable(true);
    st->view.setMargins(10, 20);
    // Texts that are already UTF-8 (the host's own, file names, model names) are shown as
    // they are; any other log is taken as ISO-8859-1, like every text handed to the kit.
    st->view.setText(kit::utf8(log));
    scrolled.add(st->view);
    expander.add(scrolled);
    vbox.pack(expander, true, true);

    kit::HBox buttons(false, 0);
    vbox.pack(buttons, false, false);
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
    styleSaveButton(addButton(buttons, "_Save error.log", false, [st] {
        if (saveErrorLog(st->view.text())) {
            st->saveFailure.hide();
            return;
        }
        const int err = errno;
        st->saveFailure.setText(std::string(kErrorLogFile) + " not saved: " + std::strerror(err));
        st->saveFailure.show();
    }));
    vbox.pack(st->saveFailure, false, false);

    st->window.centre();
    st->window.setModal(true);
    st->window.showAll();
    st->saveFailure.hide();
    st->window.runModal();
    return st->result;
}

}  // namespace shell
