/*
 * Implements the kit's small widget classes as thin calls into GTK+ 2 on w_. Each constructor
 * creates the GTK widget and stores it through the Widget or Container base, and each method casts
 * w_ to the GTK type it needs. Incoming texts pass through utf8 and are handed over as C strings.
 * Outgoing texts are copied into std::string, with null read as empty. Callbacks are attached
 * through kit::detail's connect helpers, which own them from then on.
 */
#include "kit/widgets.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "kit/image_file.h"
#include "kit/kit.h"
#include "kit/signals.h"

namespace kit {

// Boxes.

void Box::pack(const Widget& child, bool expand, bool fill, unsigned padding) {
    // Each child goes after those packed before it; expand shares out extra space, fill lets the
    // child fill its share, and padding adds pixels on both sides.
    gtk_box_pack_start(GTK_BOX(w_), child.gtk(), expand, fill, padding);
}

void Box::setSpacing(int spacing) { gtk_box_set_spacing(GTK_BOX(w_), spacing); }

// Both box constructors start with a null base handle and store the new GTK box in the body.
VBox::VBox(bool homogeneous, int spacing) { w_ = gtk_vbox_new(homogeneous, spacing); }
HBox::HBox(bool homogeneous, int spacing) { w_ = gtk_hbox_new(homogeneous, spacing); }

// Label.

Label::Label(std::string_view text) : Widget(gtk_label_new(utf8(text).c_str())) {}
void Label::setText(std::string_view text) { gtk_label_set_text(GTK_LABEL(w_), utf8(text).c_str()); }
void Label::setMarkup(std::string_view markup) { gtk_label_set_markup(GTK_LABEL(w_), utf8(markup).c_str()); }
// Copies the label's own string into the result; the pointer stays with the label.
std::string Label::text() const { return gtk_label_get_text(GTK_LABEL(w_)); }

// Button.

Button::Button(std::string_view mnemonicCaption)
    : Container(gtk_button_new_with_mnemonic(utf8(mnemonicCaption).c_str())) {}

void Button::onClicked(std::function<void()> fn) { detail::connect(w_, "clicked", std::move(fn)); }
void Button::click() { gtk_button_clicked(GTK_BUTTON(w_)); }

std::string Button::caption() const {
    const char* c = gtk_button_get_label(GTK_BUTTON(w_));
    // A button made without a label gives null, read here as an empty caption.
    return c ? c : "";
}

void Button::setCaptionFont(std::string_view pangoDescription) {
    // The caption is the button's single child; with no child, nothing happens.
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(w_))) Widget(label).setFont(pangoDescription);
}

bool Button::setCaptionColour(State state, std::string_view colour) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(w_));
    // False both when the button has no child and when the colour text does not parse.
    return label && Widget(label).setForeground(state, colour);
}

// Image.

Image::Image() : Widget(gtk_image_new()) {}
Image::Image(const std::string& file) : Widget(newImageFromFile(file)) {}
void Image::setFile(const std::string& file) { setImageFile(GTK_IMAGE(w_), file); }

// Progress bar.

ProgressBar::ProgressBar() : Widget(gtk_progress_bar_new()) {}

void ProgressBar::setFraction(double fraction) {
    // A value such as 1.7 shows as a full bar (1.0), and -0.2 as an empty one (0.0).
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w_), std::clamp(fraction, 0.0, 1.0));
}

double ProgressBar::fraction() const { return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w_)); }

void ProgressBar::setText(std::string_view text) {
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w_), utf8(text).c_str());
}

// Event box, viewport, scrolled window.

EventBox::EventBox() : Container(gtk_event_box_new()) {}
// Null adjustments let GTK create its own for the viewport and the scrolled window.
Viewport::Viewport() : Container(gtk_viewport_new(nullptr, nullptr)) {}
ScrolledWindow::ScrolledWindow() : Container(gtk_scrolled_window_new(nullptr, nullptr)) {}

// Automatic, and any value outside the enum, maps to GTK_POLICY_AUTOMATIC.
static GtkPolicyType gtkPolicy(ScrolledWindow::Policy p) {
    switch (p) {
    case ScrolledWindow::Policy::Always: return GTK_POLICY_ALWAYS;
    case ScrolledWindow::Policy::Never: return GTK_POLICY_NEVER;
    case ScrolledWindow::Policy::Automatic: break;
    }
    return GTK_POLICY_AUTOMATIC;
}

void ScrolledWindow::setPolicy(Policy horizontal, Policy vertical) {
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w_), gtkPolicy(horizontal), gtkPolicy(vertical));
}

void ScrolledWindow::addWithViewport(const Widget& child) {
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(w_), child.gtk());
}

// Text view.

TextView::TextView() : Widget(gtk_text_view_new()) {}

void TextView::setText(std::string_view text) {
    std::string t = utf8(text);
    // The converted text is kept alive in t, and its byte length is passed explicitly, so the
    // buffer takes exactly t.size() bytes.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w_)), t.data(), static_cast<gint>(t.size()));
}

std::string TextView::text() const {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w_));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // TRUE includes hidden characters. The returned copy belongs to this method and is freed with
    // g_free once it is in out.
    gchar* t = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

void TextView::setEditable(bool on) { gtk_text_view_set_editable(GTK_TEXT_VIEW(w_), on); }

void TextView::setMargins(int left, int right) {
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(w_), left);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(w_), right);
}

void TextView::onFocusOut(std::function<void()> fn) {
    // The event goes on to the view whatever the callback does.
    detail::connectEvent(w_, "focus-out-event", [fn = std::move(fn)] {
        // If fn throws, the lambda never returns false, and onEvent's default of true then stops
        // the event.
        fn();
        return false;
    });
}

// Fixed layout.

Fixed::Fixed() : Container(gtk_fixed_new()) {}
void Fixed::put(const Widget& child, int x, int y) { gtk_fixed_put(GTK_FIXED(w_), child.gtk(), x, y); }
// move repositions a child already put in this Fixed, using the same x and y meaning as put.
void Fixed::move(const Widget& child, int x, int y) { gtk_fixed_move(GTK_FIXED(w_), child.gtk(), x, y); }

// Arrow.

static GtkArrowType gtkArrow(Arrow::Direction d) {
    switch (d) {
    case Arrow::Direction::Up: return GTK_ARROW_UP;
    case Arrow::Direction::Down: return GTK_ARROW_DOWN;
    case Arrow::Direction::Left: return GTK_ARROW_LEFT;
    // Right, and any value outside the enum, maps to GTK_ARROW_RIGHT.
    case Arrow::Direction::Right: break;
    }
    return GTK_ARROW_RIGHT;
}

static GtkShadowType gtkShadow(Arrow::Shadow s) {
    switch (s) {
    case Arrow::Shadow::None: return GTK_SHADOW_NONE;
    case Arrow::Shadow::In: return GTK_SHADOW_IN;
    case Arrow::Shadow::EtchedIn: return GTK_SHADOW_ETCHED_IN;
    case Arrow::Shadow::EtchedOut: return GTK_SHADOW_ETCHED_OUT;
    // Out, and any value outside the enum, maps to GTK_SHADOW_OUT, matching the header's default.
    case Arrow::Shadow::Out: break;
    }
    return GTK_SHADOW_OUT;
}

Arrow::Arrow(Direction direction, Shadow shadow) : Widget(gtk_arrow_new(gtkArrow(direction), gtkShadow(shadow))) {}
void Arrow::set(Direction direction, Shadow shadow) { gtk_arrow_set(GTK_ARROW(w_), gtkArrow(direction), gtkShadow(shadow)); }

// Expander.

Expander::Expander(std::string_view markupTitle) : Container(gtk_expander_new(nullptr)) {
    // With use-markup on, the label text set next is parsed as Pango markup, so a literal '<' or
    // '&' in the title must be escaped.
    gtk_expander_set_use_markup(GTK_EXPANDER(w_), TRUE);
    gtk_expander_set_label(GTK_EXPANDER(w_), utf8(markupTitle).c_str());
}

bool Expander::expanded() const { return gtk_expander_get_expanded(GTK_EXPANDER(w_)) != FALSE; }
void Expander::setExpanded(bool on) { gtk_expander_set_expanded(GTK_EXPANDER(w_), on); }
// Listens to the expanded property's notification, so it fires on every change of that property,
// including those made by setExpanded.
void Expander::onToggled(std::function<void()> fn) { detail::connectNotify(w_, "notify::expanded", std::move(fn)); }

}  // namespace kit
