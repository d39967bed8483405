// The printer dialog's exchanges with the server through oSocket, and how its numbers go into
// SQL text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rt/object.h"

namespace print {

// The connection object in oSocket; a value that is no object is the runtime's argument error
// for `operation`, and then nothing.
rt::ObjectRef connectionObject(std::string_view operation);
// Sends one request and receives its reply; no reply when nothing was sent (a failed write has
// already reconnected, so no reply to this request can come).
std::optional<std::string> exchange(const rt::ObjectRef& sock, const std::string& request);
// A number as SQL writes it: whole numbers without decimals, others in their shortest exact
// form; a number that is not finite is 0.
std::string sqlNumber(double n);

}  // namespace print
