// JSON for runtime values. Texts are byte strings with no encoding assumed, so both directions
// pass bytes of 0x80 and above through unchanged instead of validating UTF-8 (which the common
// JSON libraries insist on); hence the small encoder and parser here.
#include "rt/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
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

void encodeText(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    // Runs of bytes that need no escape go out in one piece.
    const char* run = s.data();
    const char* end = s.data() + s.size();
    for (const char* p = run; p != end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        char e = kEscapes[c];
        if (!e) continue;
        out.append(run, static_cast<size_t>(p - run));
        if (e == 'u') {
            const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(u, sizeof u);
        } else {
            const char b[] = {'\\', e};
            out.append(b, sizeof b);
        }
        run = p + 1;
    }
    out.append(run, static_cast<size_t>(end - run));
    out += '"';
}

// The text printf's "%.15g" gives for a number whose shortest exact decimal form has the
// significant digits `digits` (at most 15, no trailing zeros) and the decimal exponent `exp`:
// that form itself, in fixed notation when -4 <= exp < 15, else in scientific notation with a
// signed exponent of at least two digits.
char* formatG15(char* out, bool negative, std::string_view digits, int exp) {
    if (negative) *out++ = '-';
    int n = static_cast<int>(digits.size());
    if (exp < -4 || exp >= 15) {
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

// The first of "%.15g", "%.16g" and "%.17g" that reads back as the same double. When the
// shortest decimal form that reads back has at most 15 significant digits, "%.15g" gives just
// those digits for a normal double (whose spacing is far below half a unit of the 15th digit),
// so they are laid out directly; otherwise "%.15g" cannot read back, and 16 then 17 digits are
// tried. Subnormal doubles, spaced more widely, take every try.
char* encodeFraction(char* buf, char* last, double d) {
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
    char sci[40];
    char* sciEnd = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
    std::string_view form(sci, static_cast<size_t>(sciEnd - sci));  // [-]d[.ddd]e(+|-)dd
    bool negative = form[0] == '-';
    if (negative) form.remove_prefix(1);
    size_t e = form.find('e');
    char digits[20];
    size_t n = 0;
    for (size_t k = 0; k < e; ++k)
        if (form[k] != '.' && n < sizeof digits) digits[n++] = form[k];
    while (n > 1 && digits[n - 1] == '0') --n;
    int exp = 0;
    std::string_view expText = form.substr(e + 1);
    if (expText[0] == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exp);
    if (n <= 15) return formatG15(buf, negative, std::string_view(digits, n), exp);
    return tryFrom(16);
}

// The shortest decimal text that reads back as the same double; whole numbers below 1e15 with
// no decimal part.
void encodeNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[40];
    char* end;
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d)).ptr;  // -0 too: "0"
    else
        end = encodeFraction(buf, buf + sizeof buf, d);
    out.append(buf, static_cast<size_t>(end - buf));
}

bool hasContent(const Value& v) {
    return (v.isArray() && v.array() && v.array()->size() > 0) ||
           (v.isHash() && v.hash() && !v.hash()->items.empty());
}

struct Writer {
    std::string& out;
    bool human;
    // The arrays and hashes being written; one that contains itself is written as null where
    // it recurs, instead of recursing forever. Never more than kMaxDepth.
    std::vector<const void*> path;
    // Set when the value nests deeper than kMaxDepth; the writing stops there.
    bool tooDeep = false;

    void newline(size_t level) {
        out += '\n';
        out.append(level * 2, ' ');
    }

    void encode(const Value& v, size_t level) {
        switch (v.type()) {
            case Type::C: encodeText(out, v.text()); return;
            case Type::N: encodeNumber(out, v.num()); return;
            case Type::L: out += v.logical() ? "true" : "false"; return;
            case Type::D: encodeText(out, dtos(v.date())); return;
            case Type::A:
                if (!v.array()) {
                    out += "null";
                } else if (enter(v.array().get())) {
                    encodeArray(*v.array(), level);
                    path.pop_back();
                }
                return;
            case Type::H:
                if (!v.hash()) {
                    out += "null";
                } else if (enter(v.hash().get())) {
                    encodeHash(*v.hash(), level);
                    path.pop_back();
                }
                return;
            default: out += "null"; return;
        }
    }

    // Starts writing a container: false (and null written, or the writing stopped) when it is
    // one of those being written or would nest too deep.
    bool enter(const void* container) {
        for (const void* p : path)
            if (p == container) {
                out += "null";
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
        out += '[';
        bool first = true;
        for (const Value& item : a.items) {
            if (!first) out += human && !lines ? ", " : ",";
            first = false;
            if (lines) newline(level + 1);
            encode(item, level + 1);
            if (tooDeep) return;
        }
        if (lines) newline(level);
        out += ']';
    }

    void encodeHash(const Hash& h, size_t level) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : h.items) {  // std::map: byte order
            if (!first) out += ',';
            first = false;
            if (human) newline(level + 1);
            encodeText(out, key);
            out += human ? ": " : ":";
            encode(item, level + 1);
            if (tooDeep) return;
        }
        if (human && !h.items.empty()) newline(level);
        out += '}';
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
    std::string out;
    Writer w{out, human, {}};
    w.encode(v, 0);
    if (ok) *ok = !w.tooDeep;
    if (w.tooDeep) out.clear();
    return out;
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
