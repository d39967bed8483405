// Starting a program or opening a document, without waiting for it.
//
// The file is started directly (no shell in between): its parameters are split into arguments
// as a command line is split on the desktop the modules were written for (splitCommandLine),
// and never interpreted further. A file that is not an executable is handed, for the "open"
// operation, to the desktop's opener (xdg-open). The result follows the shell-open contract:
// a number above 32 when the program started, an error code otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace results {

// Result codes.
enum ShellResult : int {
    kShellStarted = 42,        // any number above 32 means started
    kShellOutOfResources = 0,  // the process could not be created
    kShellFileNotFound = 2,
    kShellPathNotFound = 3,    // the working folder does not exist
    kShellAccessDenied = 5,
    kShellOutOfMemory = 8,
    kShellBadFormat = 11,      // the file is not a runnable program
    kShellNoAssociation = 31,  // no way to carry out the operation on this file
};

// `operation`, `parameters` and `folder` may be absent (the default verb, none, the current
// folder). A relative file name is taken from the current folder; a bare name that is not
// there is looked up in PATH.
int shellExecute(const std::optional<std::string>& operation, const std::optional<std::string>& file,
                 const std::optional<std::string>& parameters, const std::optional<std::string>& folder);

// Splits a parameter text into arguments: blanks and TABs separate them; double quotes group
// (a pair of them inside a quoted part gives one quote; "" alone is an empty argument);
// backslashes are literal except before a double quote, where each pair gives one backslash
// and an odd one left over makes the quote a literal character.
std::vector<std::string> splitCommandLine(std::string_view line);

// The name of the desktop opener program (tests may point it elsewhere).
void setDocumentOpener(std::string program);

}  // namespace results
