// JSON encoding and decoding of runtime values.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace rt {

// Arrays and hashes nest at most this deep in what either direction takes.
inline constexpr int kJsonMaxDepth = 512;

// Compact JSON: hashes as objects with members in byte order of the keys, arrays as arrays,
// numbers (the shortest text that reads back the same; not finite: null), texts (escaped:
// '"' and '\\' with a backslash, BS TAB LF FF CR as \b \t \n \f \r, other bytes below 0x20
// as \u00XX with upper-case hex; every other byte, '/' and 0x80 and above included, passes
// unchanged), logicals, no value as null; dates as their "yyyymmdd" text; objects, blocks
// and pointers as null. An array or hash that contains itself is written as null where it
// recurs.
// The readable form (`human`) puts each hash member on a line of its own, indented by two
// blanks a level, with ": " after the key; an array's items go one a line when any of them is
// a filled array or hash, else on one line separated by ", ".
// A value whose arrays and hashes nest more than kJsonMaxDepth levels gives the empty text and
// sets `ok` false.
std::string jsonEncode(const Value& v, bool human = false, bool* ok = nullptr);
// The same, as a text value (no value when `ok` is set false).
Value jsonEncodeValue(const Value& v, bool human = false, bool* ok = nullptr);
// Objects become hashes, arrays arrays, numbers numbers, texts texts, true/false logicals,
// null no value. Numbers keep as many decimals as their text shows. Texts keep raw bytes as
// they are (no UTF-8 check); \u escapes become UTF-8, and a \u escape of a surrogate that is
// not half of a pair becomes U+FFFD, the replacement character. Malformed input gives no value
// and sets `ok` false; so do a number too large for a double (such as 1e999) and arrays and
// objects nested more than kJsonMaxDepth levels.
Value jsonDecode(std::string_view text, bool* ok = nullptr);
// Decodes the one value that `text` begins with (after optional white space) and gives the
// number of bytes read up to the value's end; what follows is not looked at. Malformed input
// gives 0 and no value.
size_t jsonDecodePrefix(std::string_view text, Value& out);

}  // namespace rt
