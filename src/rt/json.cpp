// JSON for runtime values. Texts are byte strings with no encoding assumed, so both directions
// pass bytes of 0x80 and above through unchanged instead of validating UTF-8 (which the common
// JSON libraries insist on); hence the small encoder and parser here.
#include "rt/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "rt/date.h"

namespace rt {

namespace {

// The encoder and the decoder recurse once a level of nesting; the bound keeps them well
// within any thread's stack.
constexpr size_t kMaxDepth = kJsonMaxDepth;

// What the encoder writes for each byte of a text: 0 the byte itself, 'u' \u00XX, else the
// letter after a backslash.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = 'u';
    t['"'] = '"';
    t['\\'] = '\\';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    return t;
}();

// The encoder's output: bytes written straight through a pointer into room reserved ahead
// (room(n) gives a place for at most n bytes, commit() takes what was written), grown with
// realloc, which moves a large buffer by remapping its pages rather than copying them.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { std::free(data_); }

    char* room(size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_ + size_;
    }
    void commit(char* end) { size_ = static_cast<size_t>(end - data_); }
    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    void put(std::string_view s) { commit(std::copy(s.begin(), s.end(), room(s.size()))); }
    std::string_view text() const { return {data_, size_}; }

private:
    void grow(size_t n) {
        size_t want = std::max({capacity_ * 2, size_ + n, size_t(4096)});
        char* bigger = static_cast<char*>(std::realloc(data_, want));
        if (!bigger) throw std::bad_alloc();
        data_ = bigger;
        capacity_ = want;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// True when one of the 8 bytes in `v` is '"', '\\' or below 0x20 (exact for the word as a whole:
// the classic tests for a zero byte and for a byte below n).
inline bool anyToEscape(uint64_t v) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    uint64_t quote = v ^ (ones * '"');
    uint64_t backslash = v ^ (ones * '\\');
    uint64_t found = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                     ((v - ones * 0x20) & ~v);
    return (found & highs) != 0;
}

void encodeText(Output& out, std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    char* p = out.room(s.size() * 6 + 2);  // every byte as \u00XX at the most
    *p++ = '"';
    const char* in = s.data();
    const char* end = in + s.size();
    while (in != end) {
        // Plain bytes eight at a time.
        while (end - in >= 8) {
            uint64_t v;
            std::memcpy(&v, in, 8);
            if (anyToEscape(v)) break;
            std::memcpy(p, in, 8);
            p += 8;
            in += 8;
        }
        if (in == end) break;
        unsigned char c = static_cast<unsigned char>(*in++);
        char e = kEscapes[c];
        if (!e) {
            *p++ = static_cast<char>(c);
        } else if (e == 'u') {
            const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            p = std::copy(u, u + sizeof u, p);
        } else {
            *p++ = '\\';
            *p++ = e;
        }
    }
    *p++ = '"';
    out.commit(p);
}

// The text printf's "%.<precision>g" gives for a number whose decimal form rounded to that
// precision has the significant digits `digits` (no trailing zeros) and the decimal exponent
// `exp`: fixed notation when -4 <= exp < precision, else scientific notation with a signed
// exponent of at least two digits.
char* formatG(char* out, int precision, bool negative, std::string_view digits, int exp) {
    if (negative) *out++ = '-';
    int n = static_cast<int>(digits.size());
    if (exp < -4 || exp >= precision) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            out = std::copy(digits.begin() + 1, digits.end(), out);
        }
        *out++ = 'e';
        *out++ = exp < 0 ? '-' : '+';
        int e = exp < 0 ? -exp : exp;
        if (e < 10) *out++ = '0';
        return std::to_chars(out, out + 4, e).ptr;
    }
    if (exp < 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -exp - 1, '0');
        return std::copy(digits.begin(), digits.end(), out);
    }
    int whole = exp + 1;
    if (n <= whole) {
        out = std::copy(digits.begin(), digits.end(), out);
        return std::fill_n(out, whole - n, '0');
    }
    out = std::copy(digits.begin(), digits.begin() + whole, out);
    *out++ = '.';
    return std::copy(digits.begin() + whole, digits.end(), out);
}

// The first of "%.15g", "%.16g" and "%.17g" that reads back as the same double, written at
// `buf` (room for 32 bytes). It starts from the shortest decimal form that reads back, n
// significant digits. For a normal double, n <= 15: "%.15g" gives just those digits (the
// double's spacing is far below half a unit of the 15th digit). n = 17: neither 15 nor 16
// digits read back, and the 17 digits are the double rounded to 17 digits, which "%.17g" gives.
// n = 16: "%.16g" reads back when the double rounded to 16 digits is within its interval,
// which is tried. Subnormal doubles, spaced more widely, take every try.
char* encodeFraction(char* buf, double d) {
    char* last = buf + 32;
    auto tryFrom = [&](int first) {
        char* end = buf;
        for (int prec = first; prec <= 17; ++prec) {
            end = std::to_chars(buf, last, d, std::chars_format::general, prec).ptr;
            double back = 0;
            std::from_chars(buf, end, back);
            if (back == d) break;
        }
        return end;
    };
    if (std::fabs(d) < std::numeric_limits<double>::min()) return tryFrom(15);
    // Most numbers read back from 15 significant digits. Then the whole number M = d * 10^j
    // with 10^14 <= M < 10^15, rounded, is those digits (the product's rounding errors stay
    // far below 0.5 for such an M), and M / 10^j, a division of two exact doubles, rounds as
    // reading the decimal text does: when it gives d again, the digits of M less its trailing
    // zeros are "%.15g"'s. Otherwise the number needs 16 or 17 digits, found below.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double a = std::fabs(d);
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    int binaryExp = static_cast<int>(bits >> 52) - 1023;
    int j = 14 - ((binaryExp * 78913) >> 18);  // 78913 / 2^18 ~ log10(2): j or j - 1 fits
    for (int attempt = 0; attempt < 2 && j >= 0 && j <= 22; ++attempt) {
        double scaled = a * kPow10[j];
        if (scaled >= 1e15) {
            --j;
            continue;
        }
        if (scaled < 1e14 - 0.5) break;
        // Rounded to the nearest whole number (ties to even), exact below 2^52.
        double m = (scaled + 4503599627370496.0) - 4503599627370496.0;
        if (m >= 1e15 || m / kPow10[j] != a) break;
        // The digits less the trailing zeros, which are taken off before writing them.
        uint64_t q = static_cast<uint64_t>(m);
        if (q % 100000000 == 0) q /= 100000000;
        if (q % 10000 == 0) q /= 10000;
        if (q % 100 == 0) q /= 100;
        if (q % 10 == 0) q /= 10;
        char digits[20];
        char* end = std::to_chars(digits, digits + sizeof digits, q).ptr;
        return formatG(buf, 15, d < 0, std::string_view(digits, static_cast<size_t>(end - digits)),
                       14 - j);
    }
    char sci[32];
    const char* form = sci;
    const char* formEnd = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
    // [-]d[.ddd]e(+|-)dd
    bool negative = *form == '-';
    if (negative) ++form;
    char digits[20];
    size_t n = 0;
    for (; *form != 'e'; ++form)
        if (*form != '.' && n < sizeof digits) digits[n++] = *form;
    while (n > 1 && digits[n - 1] == '0') --n;
    ++form;  // 'e'
    bool expNegative = *form++ == '-';
    int exp = 0;
    for (; form != formEnd; ++form) exp = exp * 10 + (*form - '0');
    if (expNegative) exp = -exp;
    if (n <= 15) return formatG(buf, 15, negative, std::string_view(digits, n), exp);
    if (n == 17) return formatG(buf, 17, negative, std::string_view(digits, n), exp);
    return tryFrom(16);
}

// The shortest decimal text that reads back as the same double; whole numbers below 1e15 with
// no decimal part.
void encodeNumber(Output& out, double d) {
    if (!std::isfinite(d)) {
        out.put("null");
        return;
    }
    char* p = out.room(32);
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        p = std::to_chars(p, p + 32, static_cast<long long>(d)).ptr;  // -0 too: "0"
    else
        p = encodeFraction(p, d);
    out.commit(p);
}

bool hasContent(const Value& v) {
    return (v.isArray() && v.array() && v.array()->size() > 0) ||
           (v.isHash() && v.hash() && !v.hash()->items.empty());
}

struct Writer {
    Output& out;
    bool human;
    // The arrays and hashes being written; one that contains itself is written as null where
    // it recurs, instead of recursing forever. Never more than kMaxDepth.
    std::vector<const void*> path;
    // Set when the value nests deeper than kMaxDepth; the writing stops there.
    bool tooDeep = false;

    void newline(size_t level) {
        char* p = out.room(level * 2 + 1);
        *p++ = '\n';
        out.commit(std::fill_n(p, level * 2, ' '));
    }

    void encode(const Value& v, size_t level) {
        if (v.isText()) {
            encodeText(out, v.text());
        } else if (v.isNumber()) {
            encodeNumber(out, v.num());
        } else if (v.isHash()) {
            if (!v.hash()) {
                out.put("null");
            } else if (enter(v.hash().get())) {
                encodeHash(*v.hash(), level);
                path.pop_back();
            }
        } else if (v.isArray()) {
            if (!v.array()) {
                out.put("null");
            } else if (enter(v.array().get())) {
                encodeArray(*v.array(), level);
                path.pop_back();
            }
        } else if (v.isLogical()) {
            out.put(v.logical() ? "true" : "false");
        } else if (v.isDate()) {
            encodeText(out, dtos(v.date()));
        } else {
            out.put("null");
        }
    }

    // Starts writing a container: false (and null written, or the writing stopped) when it is
    // one of those being written or would nest too deep.
    bool enter(const void* container) {
        for (const void* p : path)
            if (p == container) {
                out.put("null");
                return false;
            }
        if (path.size() >= kMaxDepth) {
            tooDeep = true;
            return false;
        }
        path.push_back(container);
        return true;
    }

    void encodeArray(const Array& a, size_t level) {
        // Readable form: one item a line when any item is a filled array or hash, else the
        // items on one line.
        bool lines = false;
        if (human)
            for (const Value& item : a.items) lines = lines || hasContent(item);
        out.put('[');
        bool first = true;
        for (const Value& item : a.items) {
            if (!first) out.put(human && !lines ? ", " : ",");
            first = false;
            if (lines) newline(level + 1);
            encode(item, level + 1);
            if (tooDeep) return;
        }
        if (lines) newline(level);
        out.put(']');
    }

    void encodeHash(const Hash& h, size_t level) {
        out.put('{');
        bool first = true;
        for (const auto& [key, item] : h.items) {  // std::map: byte order
            if (!first) out.put(',');
            first = false;
            if (human) newline(level + 1);
            encodeText(out, key);
            out.put(human ? ": " : ":");
            encode(item, level + 1);
            if (tooDeep) return;
        }
        if (human && !h.items.empty()) newline(level);
        out.put('}');
    }
};

// Bytes that end a run of plain bytes in a string: the closing quote, a backslash, and the
// control bytes (not allowed raw).
constexpr std::array<bool, 256> kStringStops = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    bool parseDocument(Value& out) {
        skipWs();
        if (!parseValue(out, 0)) return false;
        skipWs();
        return i_ == s_.size();
    }

    // One value after optional white space; gives the bytes read, 0 when malformed.
    size_t parsePrefix(Value& out) {
        skipWs();
        return parseValue(out, 0) ? i_ : 0;
    }

private:
    void skipWs() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // `depth`: the arrays and objects around the value.
    bool parseValue(Value& out, size_t depth) {
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        switch (c) {
            case '{': return depth < kMaxDepth && parseObject(out, depth + 1);
            case '[': return depth < kMaxDepth && parseArray(out, depth + 1);
            case '"': {
                std::string_view text;
                if (!parseString(text)) return false;
                out = Value(text);
                return true;
            }
            case 't': out = Value(true); return literal("true");
            case 'f': out = Value(false); return literal("false");
            case 'n': out = Value(); return literal("null");
            default: return parseNumber(out);
        }
    }

    bool parseObject(Value& out, size_t depth) {
        ++i_;  // '{'
        HashRef h = newHash();
        auto& items = h->items;
        skipWs();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            out = Value(h);
            return true;
        }
        for (;;) {
            skipWs();
            std::string_view keyText;
            if (i_ >= s_.size() || s_[i_] != '"' || !parseString(keyText)) return false;
            std::string key(keyText);
            skipWs();
            if (i_ >= s_.size() || s_[i_] != ':') return false;
            ++i_;
            skipWs();
            Value item;
            if (!parseValue(item, depth)) return false;
            // Keys mostly come in byte order (as the encoder writes them): then the new member
            // goes at the end without a search. A repeated key keeps its last value.
            if (items.empty() || items.rbegin()->first < key)
                items.emplace_hint(items.end(), std::move(key), std::move(item));
            else
                items[std::move(key)] = std::move(item);
            skipWs();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (s_[i_] != '}') return false;
            ++i_;
            out = Value(h);
            return true;
        }
    }

    bool parseArray(Value& out, size_t depth) {
        ++i_;  // '['
        ArrayRef a = newArray();
        skipWs();
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            out = Value(a);
            return true;
        }
        for (;;) {
            skipWs();
            Value item;
            if (!parseValue(item, depth)) return false;
            a->add(std::move(item));
            skipWs();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (s_[i_] != ']') return false;
            ++i_;
            out = Value(a);
            return true;
        }
    }

    bool hex4(unsigned& cp) {
        if (i_ + 4 > s_.size()) return false;
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            cp <<= 4;
            if (c >= '0' && c <= '9') cp |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') cp |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') cp |= unsigned(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    static void putUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Index of the first byte at or after `i` that ends a run of plain string bytes (or the
    // end of the input).
    size_t plainRunEnd(size_t i) const {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s_.data());
        size_t n = s_.size();
        while (i < n && !kStringStops[p[i]]) ++i;
        return i;
    }

    // A string; raw bytes of 0x80 and above are kept as they are, \u escapes become UTF-8 (a
    // surrogate that is not half of a pair becomes U+FFFD, the replacement character). The
    // text is viewed in the input when it has no escapes, else in the parser's own buffer,
    // valid until the next string.
    bool parseString(std::string_view& text) {
        size_t begin = ++i_;  // after '"'
        i_ = plainRunEnd(i_);
        if (i_ < s_.size() && s_[i_] == '"') {
            text = s_.substr(begin, i_ - begin);
            ++i_;
            return true;
        }
        std::string& out = buffer_;
        out.assign(s_.data() + begin, i_ - begin);
        while (i_ < s_.size()) {
            size_t run = i_;
            i_ = plainRunEnd(i_);
            out.append(s_.data() + run, i_ - run);
            if (i_ >= s_.size()) return false;
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') {
                text = out;
                return true;
            }
            if (c < 0x20) return false;
            // A backslash.
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        // A high surrogate makes a character only with a low one right after.
                        size_t back = i_;
                        unsigned lo;
                        if (s_.substr(i_, 2) == "\\u" && (i_ += 2, hex4(lo)) && lo >= 0xDC00 &&
                            lo < 0xE000) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            i_ = back;
                            cp = 0xFFFD;
                        }
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        cp = 0xFFFD;
                    }
                    putUtf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    // A number; one too large for a double (such as 1e999) is malformed.
    bool parseNumber(Value& out) {
        size_t start = i_;
        bool negative = i_ < s_.size() && s_[i_] == '-';
        if (negative) ++i_;
        auto digitsRun = [&] {
            size_t b = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ - b;
        };
        size_t intDigits = digitsRun();
        if (intDigits == 0) return false;
        if (intDigits > 1 && s_[i_ - intDigits] == '0') return false;  // no leading zeros
        int decimals = 0;
        bool exponent = false;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            size_t frac = digitsRun();
            if (frac == 0) return false;
            decimals = static_cast<int>(frac);
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (digitsRun() == 0) return false;
            exponent = true;
        }
        double d;
        if (!exponent && decimals == 0 && intDigits <= 15) {
            // A whole number of up to 15 digits is exact in a double.
            long long n = 0;
            for (size_t k = i_ - intDigits; k < i_; ++k) n = n * 10 + (s_[k] - '0');
            d = negative ? -static_cast<double>(n) : static_cast<double>(n);
        } else {
            const char* first = s_.data() + start;
            const char* last = s_.data() + i_;
            auto [end, ec] = std::from_chars(first, last, d);
            if (ec != std::errc()) {
                // Out of range: strtod tells an overflow (infinite) from an underflow.
                std::string text(first, last);
                d = std::strtod(text.c_str(), nullptr);
            }
            if (!std::isfinite(d)) return false;
        }
        out = exponent ? Value(d) : Value::number(d, decimals);
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string buffer_;  // an escaped string's text
};

}  // namespace

std::string jsonEncode(const Value& v, bool human, bool* ok) {
    Output out;
    Writer w{out, human, {}};
    w.encode(v, 0);
    if (ok) *ok = !w.tooDeep;
    return w.tooDeep ? std::string() : std::string(out.text());
}

Value jsonEncodeValue(const Value& v, bool human, bool* ok) {
    Output out;
    Writer w{out, human, {}};
    w.encode(v, 0);
    if (ok) *ok = !w.tooDeep;
    return w.tooDeep ? Value() : Value(out.text());
}

Value jsonDecode(std::string_view text, bool* ok) {
    Value out;
    bool good = Parser(text).parseDocument(out);
    if (ok) *ok = good;
    return good ? out : Value();
}

size_t jsonDecodePrefix(std::string_view text, Value& out) {
    Value v;
    size_t n = Parser(text).parsePrefix(v);
    out = n ? std::move(v) : Value();
    return n;
}

}  // namespace rt
