// The operator login for run-time modules: GETUSER2, the login window, and FINDUSER, the check
// of one login and password against the server's users, which shakes the window on a wrong
// pair. Errors raised inside either are logged with their arguments masked.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace shell {

// The request FINDUSER sends: both texts as SQL string literals, untrimmed.
std::string findUserRequest(std::string_view login, std::string_view password);

// FINDUSER(cLogin, cPassword, oWindow, lShake): true when the server holds the pair. A wrong
// pair shakes the window (30 moves, pending events handled, 10 ms pauses) and puts it back
// where it stood. The reply's first byte is awaited at most the connection's time-out T.
bool findUser(const rt::Value& login, const rt::Value& password, const rt::Value& window,
              bool shake = true);

// GETUSER2(): the login window; true once a pair was accepted. "  _Cancelar   " ends the
// program.
bool getUser2();

// The window GETUSER2 shows while it waits (its GWINDOW object), or nothing (tests).
rt::Value loginWindow();

}  // namespace shell
