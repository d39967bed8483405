/*
 * Turns texts into lists and bytes and registers the conversions as module functions. astr2Array
 * is the common splitter: char2Asc and str2Chr cut their input with it and then map each piece to
 * one byte through byteOf. txt2Array reads a file into trimmed lines, and sortNum keeps only the
 * digits, in order. Each registered function validates its text arguments and defaults the
 * separator to a comma.
 */
#include "results/text_helpers.h"


#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "results/args.h"
#include "rt/memo.h"
#include "rt/registry.h"
#include "rt/regular_file.h"
#include "rt/text.h"

namespace results {

namespace {

// The byte of a number text: its integer part modulo 256.
char byteOf(std::string_view piece) {
    // Fractions are dropped, and an unparseable or infinite value gives byte 0.
    double n = std::trunc(rt::val(piece));
    if (!std::isfinite(n)) return 0;
    // fmod keeps the sign and masking folds negatives, so 300 gives 44 and -1 gives 255.
    return static_cast<char>(static_cast<unsigned char>(
        static_cast<long long>(std::fmod(n, 256.0)) & 0xFF));
}

}  // namespace

// Every occurrence cuts the text, so "a,,b" gives "a", "", "b". A trailing separator leaves an
// empty last piece, because the remainder is always appended.
std::vector<std::string> astr2Array(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (!separator.empty()) {
        for (size_t at = text.find(separator); at != std::string_view::npos;
             at = text.find(separator)) {
            pieces.emplace_back(text.substr(0, at));
            text.remove_prefix(at + separator.size());
        }
    }
    pieces.emplace_back(text);
    return pieces;
}

std::string char2Asc(std::string_view codes) {
    std::string t(codes);
    // Commas become blanks, and runs of blanks collapse to one. "27, 64" therefore splits into two
    // pieces instead of leaving an empty piece between them.
    std::replace(t.begin(), t.end(), ',', ' ');
    t.erase(std::unique(t.begin(), t.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
            t.end());
    std::string bytes;
    for (const std::string& piece : astr2Array(t, " "))
        if (!rt::trim(piece).empty()) bytes += byteOf(piece);
    return bytes;
}

std::string str2Chr(std::string_view text, std::string_view separator) {
    std::string bytes;
    // Unlike char2Asc, empty pieces are kept here, so "65,,66" yields three bytes.
    for (const std::string& piece : astr2Array(text, separator)) bytes += byteOf(piece);
    return bytes;
}

std::vector<std::string> txt2Array(const std::string& fileName) {
    std::vector<std::string> lines;
    // Only a regular file is read: a folder or a pipe reads as an empty file.
    if (!rt::isRegularFile(fileName)) return lines;
    bool ok = false;
    std::string text;
    // A thrown exception is treated like a read that reported failure: the caller gets no lines.
    try {
        text = rt::readTextFile(fileName, &ok);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) return lines;
    // Every line is trimmed at both ends, so indentation is lost.
    for (const std::string& line : rt::memoLines(text)) lines.push_back(rt::trim(line));
    return lines;
}

std::string sortNum(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    // Only the ASCII digits survive, so "a3b1 2" becomes "123".
    std::sort(digits.begin(), digits.end());
    return digits;
}

namespace {

using rt::Args;
using rt::Value;


// The separator argument: "," when not given.
std::string separatorArg(const Args& a, size_t i) {
    // A missing or non-text separator argument falls back to a comma rather than raising an
    // argument error.
    return arg(a, i).isText() ? std::string(arg(a, i).text()) : std::string(",");
}

void registerTextHelpers() {
    rt::defineFunction("ASTR2ARRAY", [](Args& a) -> Value {
        if (!isTextArg(a, 0) || !optText(a, 1)) return argFailure("ASTR2ARRAY", a);
        return textArray(astr2Array(a[0].text(), separatorArg(a, 1)));
    });
    rt::defineFunction("CHAR2ASC", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("CHAR2ASC", a);
        return Value(char2Asc(a[0].text()));
    });
    rt::defineFunction("STR2CHR", [](Args& a) -> Value {
        if (!isTextArg(a, 0) || !optText(a, 1)) return argFailure("STR2CHR", a);
        return Value(str2Chr(a[0].text(), separatorArg(a, 1)));
    });
    // Anything that is not the name of a readable file reads as an empty file.
    rt::defineFunction("TXT2ARRAY", [](Args& a) -> Value {
        // No argument error is ever raised here; a non-text argument simply yields an empty array.
        return textArray(isTextArg(a, 0) ? txt2Array(std::string(a[0].text())) : std::vector<std::string>());
    });
    rt::defineFunction("SORTNUM", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("SORTNUM", a);
        return Value(sortNum(a[0].text()));
    });
}

const rt::SurfaceRegistrar registrar(registerTextHelpers);

}  // namespace

}  // namespace results
