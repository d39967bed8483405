// Memo-line splitting: a text as lines of at most W columns with word wrap (tab width 4).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

inline constexpr size_t kMemoWidth = 79;

// The lines of a text, each padded with blanks to `width` columns. An empty text has none.
// A width of 0 means the default width.
std::vector<std::string> memoLines(std::string_view text, size_t width = kMemoWidth);
// The number of lines (MLCOUNT) and line i from 1 (MEMOLINE); beyond the last: the empty text.
size_t mlCount(std::string_view text, size_t width = kMemoWidth);
std::string memoLine(std::string_view text, size_t width, size_t line);

}  // namespace rt
