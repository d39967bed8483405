// The base of the kit's widgets: a light handle over a GtkWidget. Copying a handle copies the
// pointer; the widget itself lives as GTK keeps it (a top-level window until it is destroyed, a
// child as long as its container). A handle must not be used after its widget is destroyed.
#pragma once

#include <functional>
#include <string_view>

typedef struct _GtkWidget GtkWidget;

namespace kit {

// Widget states whose colours can be set.
enum class State { Normal, Active, Prelight };

class Widget {
public:
    Widget() = default;
    explicit Widget(GtkWidget* widget) : w_(widget) {}

    GtkWidget* gtk() const { return w_; }
    explicit operator bool() const { return w_ != nullptr; }
    bool operator==(const Widget& other) const { return w_ == other.w_; }

    void show();
    void showAll();
    void hide();
    bool visible() const;
    void destroy();
    void setSensitive(bool on);
    void setSizeRequest(int width, int height);
    // A Pango font description, "Sans italic bold 13".
    void setFont(std::string_view pangoDescription);
    // A GTK colour text, "red" or "#ff0000"; false when the text names no colour.
    bool setBackground(State state, std::string_view colour);
    bool setForeground(State state, std::string_view colour);
    void grabFocus();
    // Runs when the widget is destroyed, even while an exception is on its way out.
    void onDestroy(std::function<void()> fn);

protected:
    GtkWidget* w_ = nullptr;
};

class Container : public Widget {
public:
    using Widget::Widget;
    void add(const Widget& child);
    void remove(const Widget& child);
    void setBorderWidth(unsigned width);
};

}  // namespace kit
