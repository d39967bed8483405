/*
 * Formats numbers as fixed text with ties rounded away from zero, reads numbers from text, trims,
 * pads, maps ASCII case, quotes SQL literals and reads or writes whole files. All three str forms
 * go through fixedText, which rounds with roundHalfAway before printf-style formatting, and differ
 * only in padding. readTextFile and writeTextFile wrap the byte-level readFile and writeFile,
 * dropping or adding one kEof byte at the end.
 */
#include "rt/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace rt {

namespace {

constexpr char kEof = 0x1A;

// Rounds half away from zero at `decimals` places. The scaled value is first snapped to 15
// significant digits so that binary noise (2.675 * 100 = 267.4999...) does not decide a tie.
double roundHalfAway(double d, int decimals) {
    if (!std::isfinite(d)) return d;
    double scale = std::pow(10.0, decimals);
    double scaled = d * scale;
    // From 1e15 on, fifteen significant digits leave no room for a fraction, so the value is
    // returned unrounded.
    if (std::fabs(scaled) >= 1e15) return d;
    char buf[64];
    // Example: 2.675 at two places scales to 267.49999999999997, which prints as 267.5, rounds to
    // 268 and divides back to 2.68.
    std::snprintf(buf, sizeof buf, "%.15g", scaled);
    return std::round(std::strtod(buf, nullptr)) / scale;
}

// The number in fixed notation with `decimals` places, rounded half away from zero.
std::string fixedText(double d, int decimals) {
    decimals = std::clamp(decimals, 0, 30);
    if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d > 0 ? "Inf" : "-Inf");
    double r = roundHalfAway(d, decimals);
    // A small negative such as -0.001 at two places rounds to -0.0, which compares equal to 0;
    // storing 0 drops the sign.
    if (r == 0) r = 0;  // no "-0"
    // Room for the integer digits, the decimals, and sign, point and terminator: 12345.6 at 2
    // places gives 4 + 2 + 8 = 14 bytes.
    std::vector<char> buf(std::max(0, int(std::log10(std::fabs(r) + 1))) + decimals + 8);
    int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, r);
    // The returned length is capped at what the buffer holds, and a negative result gives the
    // empty text.
    return n > 0 ? std::string(buf.data(), std::min(size_t(n), buf.size() - 1)) : std::string();
}

bool isBlankLead(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string str(double d, int decimals) {
    std::string t = fixedText(d, decimals);
    size_t dot = t.find('.');
    size_t intLen = dot == std::string::npos ? t.size() : dot;
    // Example: 3.5 with one decimal has a 1-character integer part and gets 9 blanks, 12
    // characters in all; a 12-character integer part gets 8 blanks; past 20 nothing is added.
    size_t field = intLen <= 10 ? 10 : 20;
    if (intLen < field) t.insert(0, field - intLen, ' ');
    return t;
}

std::string str(const Value& n) { return str(n.num(), n.decimals()); }

std::string str(double d, int width, int decimals) {
    if (width <= 0) return str(d, decimals);
    std::string t = fixedText(d, decimals);
    size_t w = static_cast<size_t>(width);
    // The width counts sign and point: 1234.5 at width 6 with two decimals is 1234.50, seven
    // characters, so it becomes six asterisks.
    if (t.size() > w) return std::string(w, '*');
    return std::string(w - t.size(), ' ') + t;
}

double val(std::string_view s, bool allowDecimal) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::string digits;
    bool dot = false, any = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            any = true;
        } else if (c == '.' && allowDecimal && !dot) {
            digits += c;
            dot = true;
        } else {
            break;
        }
    }
    if (!any) return 0;
    double v = std::strtod(digits.c_str(), nullptr);
    return neg ? -v : v;
}

std::string ltrim(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && isBlankLead(s[b])) ++b;
    return std::string(s.substr(b));
}

// The two ends differ: only blanks are removed at the right, whereas TAB, CR and LF also go at the
// left.
std::string rtrim(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return std::string(s.substr(0, e));
}

std::string trim(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && isBlankLead(s[b])) ++b;
    size_t e = s.size();
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string padR(std::string_view s, size_t width, char fill) {
    if (s.size() >= width) return std::string(s.substr(0, width));
    return std::string(s) + std::string(width - s.size(), fill);
}

std::string padL(std::string_view s, size_t width, char fill) {
    if (s.size() >= width) return std::string(s.substr(0, width));
    return std::string(width - s.size(), fill) + std::string(s);
}

std::string padC(std::string_view s, size_t width, char fill) {
    if (s.size() >= width) return std::string(s.substr(0, width));
    // An odd extra goes to the right: "ab" at width 5 gets one fill before and two after.
    size_t left = (width - s.size()) / 2;
    return std::string(left, fill) + std::string(s) + std::string(width - s.size() - left, fill);
}

std::string upperText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string sqlQuote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    for (char c : s) {
        if (c == '\0') continue;  // no SQL text can hold one: the server would end the text there
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string readFile(const std::string& path, bool* ok) {
    // Plain POSIX reads: a stream over a folder would throw on its first read, and every failure
    // here must come back through `ok` instead.
    auto fail = [ok] {
        if (ok) *ok = false;
        return std::string();
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail();
    struct stat st {};
    // Opening a folder read-only succeeds, so a folder is refused here after the fact.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail();
    }
    std::string data;
    // Only a regular file reports a size worth reserving; pipes and devices are read without it.
    if (S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail();
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (ok) *ok = true;
    return data;
}

bool writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close flushes the buffered bytes, so checking the state after it also catches write errors
    // the buffer held back.
    out.close();
    return !out.fail();
}

std::string readTextFile(const std::string& path, bool* ok) {
    std::string data = readFile(path, ok);
    // At most one final marker is removed; a failed read returns empty text, so nothing is
    // stripped.
    if (!data.empty() && data.back() == kEof) data.pop_back();
    return data;
}

bool writeTextFile(const std::string& path, std::string_view text) {
    std::string data(text);
    data += kEof;
    return writeFile(path, data);
}

}  // namespace rt
