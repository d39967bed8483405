#include "kit/window.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "kit/kit.h"
#include "kit/signals.h"

namespace kit {

namespace {

// What the kit keeps with a window, freed with the widget.
struct WindowData {
    std::function<bool()> endCheck;
    bool checking = false;   // the end check is running
    int checkDepth = 0;      // the kit's dispatch depth where it runs
    bool destroyed = false;  // the window was destroyed (it may live on while someone holds it)
};

constexpr const char* kDataKey = "kit-window";

std::vector<GtkWidget*> gRegistered;

void freeData(gpointer p) { delete static_cast<WindowData*>(p); }

WindowData* findData(GtkWidget* w) {
    return static_cast<WindowData*>(g_object_get_data(G_OBJECT(w), kDataKey));
}

// Asks the window's end check whether it may close. The window is held while the check runs:
// the check may itself close the window (a bEnd that calls End), and that inner close destroys
// it without asking the check again. A close that comes from elsewhere while the check runs
// (a timer while the check waits for a question) is refused: the running check decides. True
// when the window may close and is not destroyed yet; `destroyed` tells whether the check
// destroyed it.
bool askEndCheck(GtkWidget* w, bool& destroyed) {
    destroyed = false;
    WindowData* d = findData(w);
    if (!d || !d->endCheck) return true;
    if (d->checking) return dispatchDepth() == d->checkDepth;
    std::function<bool()> check = d->endCheck;  // the check may clear itself
    g_object_ref(w);
    d->checking = true;
    d->checkDepth = dispatchDepth();
    struct Release {
        GtkWidget* w;
        WindowData* d;
        bool& destroyed;
        ~Release() {
            d->checking = false;
            destroyed = d->destroyed;
            g_object_unref(w);
        }
    };
    bool allowed;
    {
        Release release{w, d, destroyed};
        allowed = check();
    }
    return allowed && !destroyed;
}

WindowData& data(GtkWidget* w) {
    if (WindowData* d = findData(w)) return *d;
    auto* d = new WindowData;
    g_object_set_data_full(G_OBJECT(w), kDataKey, d, freeData);
    g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
        static_cast<WindowData*>(p)->destroyed = true;
    }), d);
    // The title-bar button: the end check may refuse (or close the window itself).
    detail::connectEvent(w, "delete-event", [w] {
        bool destroyed = false;
        return !askEndCheck(w, destroyed);
    });
    return *d;
}

}  // namespace

Window::Window(std::string_view title) : Container(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    setTitle(title);
}

void Window::setTitle(std::string_view title) { gtk_window_set_title(GTK_WINDOW(w_), utf8(title).c_str()); }

std::string Window::title() const {
    const char* t = gtk_window_get_title(GTK_WINDOW(w_));
    return t ? t : "";
}

void Window::setDecorated(bool on) { gtk_window_set_decorated(GTK_WINDOW(w_), on); }
void Window::setModal(bool on) { gtk_window_set_modal(GTK_WINDOW(w_), on); }
void Window::setSkipTaskbar(bool on) { gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w_), on); }

void Window::centre(bool always) {
    gtk_window_set_position(GTK_WINDOW(w_), always ? GTK_WIN_POS_CENTER_ALWAYS : GTK_WIN_POS_CENTER);
}

void Window::runModal() {
    if (inDestruction(w_)) return;
    struct Watch {
        bool destroyed = false;
        int level = 0;
    };
    Watch watch{false, loopLevel() + 1};
    GtkWidget* w = w_;
    g_object_ref(w);
    gulong handler = g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
        auto* watch = static_cast<Watch*>(p);
        watch->destroyed = true;
        quitLoop(watch->level);
    }), &watch);
    struct Cleanup {
        GtkWidget* w;
        gulong handler;
        ~Cleanup() {
            if (g_signal_handler_is_connected(w, handler)) g_signal_handler_disconnect(w, handler);
            g_object_unref(w);
        }
    } cleanup{w, handler};
    gtk_widget_show(w);
    if (!watch.destroyed) runLoop();
}

void Window::setEndCheck(std::function<bool()> check) { data(w_).endCheck = std::move(check); }

void Window::clearEndCheck() {
    if (WindowData* d = findData(w_)) d->endCheck = nullptr;
}

bool Window::close() {
    bool destroyed = false;
    // Refused, or closed by the check itself: the window is not touched again.
    if (!askEndCheck(w_, destroyed)) return destroyed;
    destroy();
    return true;
}

void Window::registerWindow() {
    if (isRegistered()) return;
    gRegistered.push_back(w_);
    GtkWidget* w = w_;
    g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
        gRegistered.erase(std::remove(gRegistered.begin(), gRegistered.end(), w), gRegistered.end());
    }), nullptr);
}

bool Window::isRegistered() const {
    return std::find(gRegistered.begin(), gRegistered.end(), w_) != gRegistered.end();
}

std::vector<Window> Window::registered() {
    std::vector<Window> out;
    for (GtkWidget* w : gRegistered) out.emplace_back(w);
    return out;
}

}  // namespace kit

