// JSON encoding and decoding of runtime values.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace rt {

// Compact JSON: hashes as objects with members in byte order of the keys, arrays as arrays,
// numbers, texts (escaped: '"', '\\', '/' as "\/", control bytes as \b \f \n \r \t or \u00XX;
// bytes of 0x80 and above pass unchanged), logicals, no value as null; dates as their
// "yyyymmdd" text; objects, blocks and pointers as null.
std::string jsonEncode(const Value& v);
// Objects become hashes, arrays arrays, numbers numbers, texts texts, true/false logicals,
// null no value. Malformed input gives no value and sets `ok` false.
Value jsonDecode(std::string_view text, bool* ok = nullptr);

}  // namespace rt
