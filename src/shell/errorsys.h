// The global error handler: the error block that ERRORSYS installs, its quiet answers, the
// one-line error message, values as text and the error log shown in the error window.
#pragma once

#include <cstdio>
#include <string>

#include "rt/object.h"
#include "rt/value.h"

namespace shell {

// ERRORSYS: installs the error block, a block of one argument that hands the error object to
// defError() and answers what it returns.
void errorSys();

// DEFERROR: the handler. A division by zero answers 0; an open refused by a sharing violation
// or a failed append lock, when the default is allowed, set the network-error flag and answer
// false; every other error builds the log, writes its "Called from" lines to standard output
// and shows the error window, whose answer it returns (or the program ends by its quit).
rt::Value defError(const rt::ObjectRef& err);

// ERRORMESSAGE: "Error BASE/1132  Bound error: array access" and the like.
std::string errorMessage(const rt::ObjectRef& err);

// CVALTOCHAR: any value as text.
std::string valueText(const rt::Value& v);

// What the log's heading says about the program and the moment of the error.
struct LogHeading {
    std::string program;  // the program's path and name as started
    std::string when;     // date in the current format, ", ", hh:mm:ss
};
LogHeading logHeadingNow();

// The error log, every line ending in CR LF, with ".prg" made ".asm"; a CR or LF inside a value
// (the message, an argument's text, a name) is written as \r or \n. The call stack comes from
// rt::frames(), innermost first, skipping the handler's own frames. Each "Called from" line is
// also written to `echo` (standard output for the handler) when given.
std::string errorLog(const rt::ObjectRef& err, const LogHeading& heading,
                     std::FILE* echo = nullptr);

// Names of the frames that belong to the handler, left out of the call stack.
inline constexpr const char* kHandlerFrame = "DEFERROR";
inline constexpr const char* kBlockFrame = "(b)ERRORSYS";

// Every ".prg" in `s` made ".asm".
std::string prgToAsm(std::string s);

}  // namespace shell
