// Number text, number reading, trimming and the other text rules every subsystem shares.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace rt {

// The runtime's number-to-text without a width: the integer part right-aligned in ten
// characters (twenty when it does not fit in ten), then "." and the decimals the number keeps.
std::string str(const Value& n);
std::string str(double d, int decimals = 0);
// With a width (and decimals): right-aligned; "*" repeated when it does not fit.
std::string str(double d, int width, int decimals);

// Reading a number from a text: leading blanks skipped, an optional sign, digits (and, when
// `allowDecimal`, one decimal point) up to the first other character; no digits reads as 0.
double val(std::string_view s, bool allowDecimal = true);

// Leading blanks, TABs, CRs and LFs and trailing blanks removed.
std::string trim(std::string_view s);
// Trailing blanks removed (RTrim) / leading blanks, TABs, CRs and LFs removed (LTrim).
std::string rtrim(std::string_view s);
std::string ltrim(std::string_view s);

// Padding to a width: blanks added on the right (padR) or left (padL), or the text cut.
std::string padR(std::string_view s, size_t width, char fill = ' ');
std::string padL(std::string_view s, size_t width, char fill = ' ');
std::string padC(std::string_view s, size_t width, char fill = ' ');

// ASCII case mapping (texts are bytes; other bytes stay as they are).
std::string upperText(std::string_view s);
std::string lowerText(std::string_view s);

// The SQL string literal of a text: single quotes around it, every single quote doubled, and
// NUL bytes left out (no SQL text can hold one).
std::string sqlQuote(std::string_view s);

// Texts written in one piece end with one 0x1A; reading one in one piece drops a final 0x1A.
std::string readTextFile(const std::string& path, bool* ok = nullptr);
bool writeTextFile(const std::string& path, std::string_view text);  // appends the 0x1A
// Whole files as bytes, nothing added or dropped.
std::string readFile(const std::string& path, bool* ok = nullptr);
bool writeFile(const std::string& path, std::string_view bytes);

}  // namespace rt
