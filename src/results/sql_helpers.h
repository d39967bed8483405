// Pieces of SQL text built from values. Texts become literals through the one quoting
// function, never by hand.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace results {

// An SQL value list " (v1, v2 )": numbers as the runtime writes them without a width, texts
// as string literals, logicals as 1 or 0, dates as ISO literals 'yyyy-mm-dd' (the empty date
// as NULL); values of other types are left out. A list with nothing to write is " ( )".
std::string value2Sql(const rt::Array& values);
// "dd/mm/yyyy" rearranged to "yyyy-mm-dd" by character positions, unchecked, unquoted.
std::string dateAsSql(std::string_view date);

}  // namespace results
