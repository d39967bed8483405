// The GUI kit over GTK+ 2: start, nested loops, event dispatch, message boxes, and the boundary
// that keeps C++ exceptions from crossing GTK and GLib callbacks.
//
// Every callback from C runs its body through guard(). An exception thrown there (the
// program's quit, a BREAK) is held and the innermost frame is left: a loop is ended and
// runLoop() rethrows it in the C++ code that entered the loop, so it travels out of every nested
// loop to where it is caught; code that a module called (carrying()) rethrows it as soon as GTK
// returns to it, so a handler that GTK ran at once (a button clicked by Click) throws out of the
// method that ran it. While an exception is held, further callbacks are skipped: the frame is
// being left (the host's notes of destroyed widgets still run, through guardAlways()).
#pragma once

#include <functional>
#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;

namespace kit {

// Starts the toolkit from the command line; false when it cannot (no display).
bool start(int& argc, char**& argv);
bool started();

// Runs the body of a callback from C. Never throws.
void guard(const std::function<void()>& body) noexcept;
// Same, for a callback that must run even while an exception is held: the host's own
// bookkeeping of a widget's destruction, so that a widget destroyed then is never taken as
// alive later. An exception it throws is held as guard() holds one (the first one counts).
void guardAlways(const std::function<void()>& body) noexcept;

// Runs `body`, code that a module called (a kit method or function), which may make GTK run
// handlers at once. An exception a handler throws meanwhile comes out of here once GTK has
// returned; one that `body` throws itself comes out as usual.
void carrying(const std::function<void()>& body);

// A nested GUI loop: returns after quitLoop() ends it; rethrows an exception held by guard().
void runLoop();
// A widget whose destruction has begun ("destroy" handlers are running): a modal wait on it
// would never end, since the destruction it waits for is already under way.
bool inDestruction(GtkWidget* w);
void quitLoop();
int loopLevel();
// Ends the loop at `level` (1 is the outermost). A loop that has nested loops running above it
// ends as soon as they have returned; a level that is not running is ignored.
void quitLoop(int level);

// Dispatches every ready event source once, without waiting (the kit's SYSREFRESH).
void sysRefresh();
// Loops and dispatches running now: code that a handler runs while a call waits (in a nested
// loop, a SYSREFRESH, a network wait) sees a greater depth than the waiting call.
int dispatchDepth();

// The modal message boxes with one OK button: "Stop" (error icon) and "Info". They return
// when the box is closed.
void stopBox(std::string_view text, std::string_view title = "Stop");
void infoBox(std::string_view text, std::string_view title = "Info");

// Test seam: when set, message boxes are not shown; the hook receives the title and the text
// (and may end the program by throwing rt::Quit, as a box's caller would).
using MessageHook = std::function<void(const std::string& title, const std::string& text)>;
void setMessageHook(MessageHook hook);

// Texts are byte strings; GTK wants UTF-8. A text that is not valid UTF-8 is taken as
// ISO-8859-1.
std::string utf8(std::string_view text);
std::string latin1ToUtf8(std::string_view text);

}  // namespace kit
