/*
 * Implements the Widget and Container methods as direct GTK+ 2 calls on the wrapped pointer w_.
 * Colour and state values from the kit's enum and texts are translated into GDK types first. The
 * destroy callback goes through the signals layer, which owns it from then on.
 */
#include "kit/widget.h"

#include <gtk/gtk.h>

#include <string>

#include "kit/destroy.h"
#include "kit/signals.h"

namespace kit {

namespace {

// Normal, and any value outside the listed states, falls through to GTK_STATE_NORMAL.
GtkStateType gtkState(State state) {
    switch (state) {
    case State::Active: return GTK_STATE_ACTIVE;
    case State::Prelight: return GTK_STATE_PRELIGHT;
    case State::Normal: break;
    }
    return GTK_STATE_NORMAL;
}

// gdk_color_parse needs a null-terminated string, so the view is copied. On false the colour is
// left unset, and both callers return before using it.
bool parseColour(std::string_view text, GdkColor& colour) {
    return gdk_color_parse(std::string(text).c_str(), &colour) != FALSE;
}

}  // namespace

void Widget::show() { gtk_widget_show(w_); }
void Widget::showAll() { gtk_widget_show_all(w_); }
void Widget::hide() { gtk_widget_hide(w_); }
bool Widget::visible() const { return gtk_widget_get_visible(w_) != FALSE; }
void Widget::destroy() { destroyWidget(w_); }
void Widget::setSensitive(bool on) { gtk_widget_set_sensitive(w_, on); }
void Widget::setSizeRequest(int width, int height) { gtk_widget_set_size_request(w_, width, height); }
void Widget::grabFocus() { gtk_widget_grab_focus(w_); }

void Widget::setFont(std::string_view pangoDescription) {
    PangoFontDescription* font = pango_font_description_from_string(std::string(pangoDescription).c_str());
    gtk_widget_modify_font(w_, font);
    // The description is freed right after the call, so this method keeps no reference to it.
    pango_font_description_free(font);
}

bool Widget::setBackground(State state, std::string_view colour) {
    GdkColor c;
    // Nothing is changed when the text names no colour, and the caller learns so from false.
    if (!parseColour(colour, c)) return false;
    gtk_widget_modify_bg(w_, gtkState(state), &c);
    return true;
}

bool Widget::setForeground(State state, std::string_view colour) {
    GdkColor c;
    if (!parseColour(colour, c)) return false;
    gtk_widget_modify_fg(w_, gtkState(state), &c);
    return true;
}

// Uses connectDestroy rather than connect, so the callback runs through guardAlways instead of
// guard.
void Widget::onDestroy(std::function<void()> fn) { detail::connectDestroy(w_, std::move(fn)); }

// GTK_CONTAINER casts w_, so these methods need a handle whose widget really is a container.
void Container::add(const Widget& child) { gtk_container_add(GTK_CONTAINER(w_), child.gtk()); }
void Container::remove(const Widget& child) { gtk_container_remove(GTK_CONTAINER(w_), child.gtk()); }
void Container::setBorderWidth(unsigned width) { gtk_container_set_border_width(GTK_CONTAINER(w_), width); }

}  // namespace kit
