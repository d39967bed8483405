// The widgets the host's own windows are built from: boxes, labels, buttons, images, a
// progress bar, event box, viewport, scrolled window, text view, fixed layout, arrow, expander.
// Texts given to widgets are byte strings: valid UTF-8 is taken as it is, anything else as
// ISO-8859-1 (see kit::utf8). Texts read back are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kit/widget.h"

namespace kit {

class Box : public Container {
public:
    using Container::Container;
    // Packs from the start (top or left).
    void pack(const Widget& child, bool expand = true, bool fill = true, unsigned padding = 0);
    void setSpacing(int spacing);
};

class VBox : public Box {
public:
    explicit VBox(bool homogeneous = false, int spacing = 0);
};

class HBox : public Box {
public:
    explicit HBox(bool homogeneous = false, int spacing = 0);
};

class Label : public Widget {
public:
    explicit Label(std::string_view text = "");
    void setText(std::string_view text);
    void setMarkup(std::string_view markup);
    std::string text() const;  // the text shown, markup removed
};

class Button : public Container {
public:
    // The caption's underscore marks its keyboard mnemonic: "_Save".
    explicit Button(std::string_view mnemonicCaption);
    void onClicked(std::function<void()> fn);
    void click();
    std::string caption() const;
    // Font and caption colour apply to the caption; the background to the button.
    void setCaptionFont(std::string_view pangoDescription);
    bool setCaptionColour(State state, std::string_view colour);
};

class Image : public Widget {
public:
    Image();
    explicit Image(const std::string& file);
    void setFile(const std::string& file);
};

class ProgressBar : public Widget {
public:
    ProgressBar();
    void setFraction(double fraction);  // kept within 0 to 1
    double fraction() const;
    void setText(std::string_view text);
};

class EventBox : public Container {
public:
    EventBox();
};

class Viewport : public Container {
public:
    Viewport();
};

class ScrolledWindow : public Container {
public:
    enum class Policy { Always, Automatic, Never };
    ScrolledWindow();
    void setPolicy(Policy horizontal, Policy vertical);
    // For children that cannot scroll by themselves (a box, a label).
    void addWithViewport(const Widget& child);
};

class TextView : public Widget {
public:
    TextView();
    void setText(std::string_view text);
    std::string text() const;
    void setEditable(bool on);
    void setMargins(int left, int right);
    // Runs when the view loses the keyboard focus.
    void onFocusOut(std::function<void()> fn);
};

class Fixed : public Container {
public:
    Fixed();
    void put(const Widget& child, int x, int y);
    void move(const Widget& child, int x, int y);
};

class Arrow : public Widget {
public:
    enum class Direction { Up, Down, Left, Right };
    enum class Shadow { None, In, Out, EtchedIn, EtchedOut };
    explicit Arrow(Direction direction, Shadow shadow = Shadow::Out);
    void set(Direction direction, Shadow shadow = Shadow::Out);
};

class Expander : public Container {
public:
    // A title in Pango markup.
    explicit Expander(std::string_view markupTitle);
    bool expanded() const;
    void setExpanded(bool on);
    // Runs each time the expander is opened or closed.
    void onToggled(std::function<void()> fn);
};

}  // namespace kit
