// Top-level windows: title, decoration, modality, position, the end check that may refuse
// closing, the nested loop of a modal window, and the class-wide list of registered windows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/widget.h"

namespace kit {

class Window : public Container {
public:
    // A new top-level window.
    explicit Window(std::string_view title = "");
    // A handle over an existing top-level window (a dialog built by GTK).
    explicit Window(GtkWidget* window) : Container(window) {}

    void setTitle(std::string_view title);
    std::string title() const;
    void setDecorated(bool on);
    void setModal(bool on);
    void setSkipTaskbar(bool on);
    // Places the window in the centre of the screen; `always` keeps it there as it changes size.
    void centre(bool always = false);

    // Shows the window (not its children: see showAll) and runs a nested loop until the window
    // is destroyed. Exceptions held by callbacks meanwhile come out of here.
    void runModal();

    // The end check is asked whenever the window is to close, by its title-bar button or by
    // close(); answering false keeps it open. Cleared, nothing can refuse. The window is held
    // while its check runs; a close() from inside the check closes it without asking again,
    // and the window is destroyed once. A close() that a handler makes while the check waits
    // (a timer during the check's question) is refused: the running check decides.
    void setEndCheck(std::function<bool()> check);
    void clearEndCheck();
    // Closes the window unless its end check refuses; true when it was destroyed.
    bool close();

    // Adds the window to the class-wide list (once); it leaves the list when destroyed.
    void registerWindow();
    bool isRegistered() const;
    // The registered windows, in order of registration.
    static std::vector<Window> registered();
};

}  // namespace kit
