// Drives the error window from inside its own nested loop: a GLib timeout looks for the window
// and, once it is shown, runs the test's action on it (clicks, edits, events).
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "shell/errwin.h"

#include "support/gui_fixture.h"
#include "support/operator_input.h"

namespace errtest {

// A shown error window, other than `except`.
inline GtkWidget* findErrorWindow(GtkWidget* except = nullptr) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        const char* title = gtk_window_get_title(GTK_WINDOW(w));
        if (w != except && title && std::string(title) == shell::kErrorWindowTitle &&
            GTK_WIDGET_VISIBLE(w))
            found = w;
    }
    g_list_free(all);
    return found;
}

using support::widgetsOf;

// The captions of the window's buttons, left to right.
inline std::vector<std::string> buttonCaptions(GtkWidget* win) {
    std::vector<std::string> out;
    for (GtkWidget* b : widgetsOf(win, GTK_TYPE_BUTTON))
        if (const char* l = gtk_button_get_label(GTK_BUTTON(b))) out.push_back(l);
    return out;
}

inline GtkWidget* button(GtkWidget* win, const std::string& caption) {
    for (GtkWidget* b : widgetsOf(win, GTK_TYPE_BUTTON)) {
        const char* l = gtk_button_get_label(GTK_BUTTON(b));
        if (l && caption == l) return b;
    }
    return nullptr;
}

// The whole text of the window's report view.
inline std::string viewText(GtkWidget* win) {
    GtkWidget* view = widgetsOf(win, GTK_TYPE_TEXT_VIEW).front();
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter from, to;
    gtk_text_buffer_get_bounds(b, &from, &to);
    gchar* t = gtk_text_buffer_get_text(b, &from, &to, TRUE);
    std::string text = t;
    g_free(t);
    return text;
}

// A press of the button with the pointer (XTEST) where the window shows it.
inline void click(GtkWidget* win, const std::string& caption) {
    GtkWidget* b = button(win, caption);
    ASSERT_NE(b, nullptr) << caption;
    EXPECT_TRUE(support::pointerClick(b)) << caption;
}

// Runs `action` once with the error window as soon as it is shown. Removes itself when the
// window never came.
class OnErrorWindow {
public:
    explicit OnErrorWindow(std::function<void(GtkWidget*)> action)
        : action_(std::move(action)), id_(g_timeout_add(5, &OnErrorWindow::tick, this)) {}
    ~OnErrorWindow() {
        if (id_) g_source_remove(id_);
    }
    OnErrorWindow(const OnErrorWindow&) = delete;
    OnErrorWindow& operator=(const OnErrorWindow&) = delete;
    bool ran() const { return ran_; }

private:
    static gboolean tick(gpointer p) {
        auto* self = static_cast<OnErrorWindow*>(p);
        GtkWidget* w = findErrorWindow();
        if (!w) return TRUE;
        self->id_ = 0;
        self->ran_ = true;
        kit::guard([&] { self->action_(w); });
        return FALSE;
    }
    std::function<void(GtkWidget*)> action_;
    guint id_;
    bool ran_ = false;
};

}  // namespace errtest

namespace errtest {

// The title-bar close button, as the window manager asks it.
inline void closeByTitleBar(GtkWidget* win) {
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(win->window));
    ev->any.send_event = TRUE;
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

inline void pressKey(GtkWidget* win, guint keyval) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(win->window));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

}  // namespace errtest
