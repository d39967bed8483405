// Texts into lists and bytes: the splitter, the code-text and number-list converters, the
// line reader of text files and the digit sorter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace results {

// The pieces between separators; every separator cuts, so empty pieces are kept. An empty
// separator never matches: the whole text is the only piece.
std::vector<std::string> astr2Array(std::string_view text, std::string_view separator = ",");
// Decimal byte values separated by blanks or commas ("27 64", "27,64") to the bytes.
std::string char2Asc(std::string_view codes);
// One byte per piece between separators; an empty piece gives the byte 0.
std::string str2Chr(std::string_view text, std::string_view separator = ",");
// The lines of a text file, trimmed; a file that cannot be read has none.
std::vector<std::string> txt2Array(const std::string& fileName);
// The decimal digits of a text in ascending order.
std::string sortNum(std::string_view text);

}  // namespace results
