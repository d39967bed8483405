// Closing a local table by its alias.
#pragma once

#include <string_view>

namespace results {

// Walks the work areas 1 to 255, selecting each, and closes the first whose alias equals
// `alias` without regard to case. The area last selected stays selected: the one closed, or
// area 255 when no alias matched. An empty alias stops at the first area without a table.
void dbClose(std::string_view alias);

}  // namespace results
