// The error window: the error's description, its log behind an expander in an editable view,
// and the buttons that answer the error (retry, default), save the log or quit the program.
#pragma once

#include <string>
#include <string_view>

#include "rt/object.h"

typedef struct _GtkWidget GtkWidget;

namespace shell {

inline constexpr const char* kErrorWindowTitle = "Vavidiro R-Idu ZadurOzuzor";
inline constexpr const char* kErrorLogFile = "error.log";

// Shows the error window for `err` with the log text (UTF-8 as it is, any other bytes taken as
// ISO-8859-1) and waits in a nested loop until it is destroyed. True for "_Entry", false for
// "_Default" and for the title-bar close; "_QUIT" ends the program (rt::Quit leaves through
// here).
bool showErrorWindow(const rt::ObjectRef& err, const std::string& log);

// The quit action: closes the registered windows newest first except the newest one (nothing
// may refuse), then the error window, and ends the program with code 0.
[[noreturn]] void quitFromErrorWindow(GtkWidget* errorWindow);

// Writes the log text as the file holds it: every line end made CR LF, then one 0x1A; the
// whole file each time, as a new file put in place of the old one. False (errno telling why)
// when it could not be written; the old file is then kept as it was.
bool saveErrorLog(std::string_view utf8Text, const std::string& path = kErrorLogFile);

// The description label's markup for a message; the message's markup characters are escaped so
// that it shows literally.
std::string descriptionMarkup(const std::string& message);

}  // namespace shell
