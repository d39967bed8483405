// Number sets from digit texts: arrangements of three or four digits, and the expansion of
// one-digit wildcards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace results {

// The distinct arrangements of three (or, with `fourDigits`, four) of the text's decimal
// digits, in the order first formed; other characters are dropped.
std::vector<std::string> getPermuta(std::string_view text, bool fourDigits = false);
// Every expansion of the "*" wildcards in positions 1 to 4 by the digits 0 to 9.
std::vector<std::string> afillNumeros(std::string_view text);

}  // namespace results
