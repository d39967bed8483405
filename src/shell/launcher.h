// The module launcher and the menu the server dictates: starting run-time modules from the
// "modulos" folder, and the rows of the main menu.
#pragma once

#include <string_view>

#include "rt/value.h"

namespace shell {

// HBRSCRIPT: loads the module file "modulos/<args[0]>" (enciphered under the module key) and
// runs its start function with one array holding every value given. Returns when the start
// function has returned, or at once when the file is missing or the module does not load.
void hbrScript(const rt::Args& args);

// SPORTS: launches "sport.hrb" with the keep-alive switch and up to five values (always seven
// items; values not given are nothing).
void sports(const rt::Args& args);

// GETMAINOPTIONS: asks the server for the menu text ("GMO" through oSocket) and gives one row
// of eight cells per item: nothing, label, enabled, action, and four cells of nothing.
rt::Value getMainOptions();

// The action of a menu row from its call text: a bare function name, optionally followed by
// "()", becomes a block that calls that name when run; anything else a block that does nothing.
rt::Value menuAction(std::string_view callText);

}  // namespace shell
