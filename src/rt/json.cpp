// JSON for runtime values. Texts are byte strings with no encoding assumed, so both directions
// pass bytes of 0x80 and above through unchanged instead of validating UTF-8 (which the common
// JSON libraries insist on); hence the small encoder and parser here.
#include "rt/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rt/date.h"

namespace rt {

namespace {

void encodeText(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// The shortest decimal text that reads back as the same double.
void encodeNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[40];
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", d == 0 ? 0.0 : d);
    } else {
        for (int prec = 15; prec <= 17; ++prec) {
            std::snprintf(buf, sizeof buf, "%.*g", prec, d);
            if (std::strtod(buf, nullptr) == d) break;
        }
    }
    out += buf;
}

bool hasContent(const Value& v) {
    return (v.isArray() && v.array() && v.array()->size() > 0) ||
           (v.isHash() && v.hash() && !v.hash()->items.empty());
}

struct Writer {
    std::string& out;
    bool human;
    // The arrays and hashes being written; one that contains itself is written as null where
    // it recurs, instead of recursing forever.
    std::vector<const void*> path;

    void newline(size_t level) {
        out += '\n';
        out.append(level * 2, ' ');
    }

    void encode(const Value& v, size_t level) {
        const void* container = v.isArray() ? static_cast<const void*>(v.array().get())
                                : v.isHash() ? static_cast<const void*>(v.hash().get())
                                             : nullptr;
        if (container) {
            for (const void* p : path)
                if (p == container) {
                    out += "null";
                    return;
                }
            path.push_back(container);
        }
        switch (v.type()) {
            case Type::C: encodeText(out, v.text()); break;
            case Type::N: encodeNumber(out, v.num()); break;
            case Type::L: out += v.logical() ? "true" : "false"; break;
            case Type::D: encodeText(out, dtos(v.date())); break;
            case Type::A: {
                if (!v.array()) {
                    out += "null";
                    break;
                }
                const auto& items = v.array()->items;
                // Readable form: one item a line when any item is a filled array or hash,
                // else the items on one line.
                bool lines = false;
                if (human)
                    for (const Value& item : items) lines = lines || hasContent(item);
                out += '[';
                bool first = true;
                for (const Value& item : items) {
                    if (!first) out += human && !lines ? ", " : ",";
                    first = false;
                    if (lines) newline(level + 1);
                    encode(item, level + 1);
                }
                if (lines) newline(level);
                out += ']';
                break;
            }
            case Type::H: {
                if (!v.hash()) {
                    out += "null";
                    break;
                }
                out += '{';
                bool first = true;
                for (const auto& [key, item] : v.hash()->items) {  // std::map: byte order
                    if (!first) out += ',';
                    first = false;
                    if (human) newline(level + 1);
                    encodeText(out, key);
                    out += human ? ": " : ":";
                    encode(item, level + 1);
                }
                if (human && !v.hash()->items.empty()) newline(level);
                out += '}';
                break;
            }
            default: out += "null"; break;
        }
        if (container) path.pop_back();
    }
};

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
    static constexpr int kMaxDepth = 512;

    void skipWs() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    bool parseValue(Value& out, int depth) {
        if (depth > kMaxDepth || i_ >= s_.size()) return false;
        char c = s_[i_];
        switch (c) {
            case '{': return parseObject(out, depth);
            case '[': return parseArray(out, depth);
            case '"': {
                std::string text;
                if (!parseString(text)) return false;
                out = Value(std::move(text));
                return true;
            }
            case 't': out = Value(true); return literal("true");
            case 'f': out = Value(false); return literal("false");
            case 'n': out = Value(); return literal("null");
            default: return parseNumber(out);
        }
    }

    bool parseObject(Value& out, int depth) {
        ++i_;  // '{'
        HashRef h = newHash();
        skipWs();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            out = Value(h);
            return true;
        }
        for (;;) {
            skipWs();
            std::string key;
            if (i_ >= s_.size() || s_[i_] != '"' || !parseString(key)) return false;
            skipWs();
            if (i_ >= s_.size() || s_[i_] != ':') return false;
            ++i_;
            skipWs();
            Value item;
            if (!parseValue(item, depth + 1)) return false;
            h->items[key] = std::move(item);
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

    bool parseArray(Value& out, int depth) {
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
            if (!parseValue(item, depth + 1)) return false;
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

    // A string; raw bytes of 0x80 and above are kept as they are, \u escapes become UTF-8.
    bool parseString(std::string& out) {
        ++i_;  // '"'
        while (i_ < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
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
                    if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
                        size_t back = i_;
                        i_ += 2;
                        unsigned lo;
                        if (hex4(lo) && lo >= 0xDC00 && lo < 0xE000) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            i_ = back;
                        }
                    }
                    putUtf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    bool parseNumber(Value& out) {
        size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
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
        std::string text(s_.substr(start, i_ - start));
        double d = std::strtod(text.c_str(), nullptr);
        out = exponent ? Value(d) : Value::number(d, decimals);
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

std::string jsonEncode(const Value& v, bool human) {
    std::string out;
    Writer{out, human, {}}.encode(v, 0);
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
