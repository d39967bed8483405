// Encoded words, encoded parameters and folding for the mail's header lines.
#include "rt/mail_header.h"

#include <sodium.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace rt::mail {

namespace {

// The line length the mail standard recommends; its hard limit is 998.
constexpr size_t kFoldAt = 78;
// A word of printable ASCII longer than this is encoded, so that every line can be folded.
constexpr size_t kLongestPlainWord = 76;
// The longest encoded word the standard allows.
constexpr size_t kEncodedWordMax = 75;

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

bool utf8(const std::string& charset) { return charset == "UTF-8" || charset == "utf-8"; }

// Printable ASCII with no word longer than `longestWord`.
bool plainText(std::string_view s, size_t longestWord) {
    size_t word = 0;
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x7F) return false;
        word = c == ' ' ? 0 : word + 1;
        if (word > longestWord) return false;
    }
    return true;
}

// The number of bytes of s from `at` that go into one piece of at most `most` bytes, never
// splitting a UTF-8 character when the text is UTF-8.
size_t pieceLength(std::string_view s, size_t at, size_t most, bool isUtf8) {
    size_t n = std::min(most, s.size() - at);
    if (isUtf8)
        while (n > 1 && at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) --n;
    return n;
}

// One physical line of a header folded before blanks: `from` is where its content begins
// (after "Name:" on the first line), so that no line holds nothing but the name or blanks.
void foldLine(std::string_view line, size_t from, std::string& out) {
    while (line.size() > kFoldAt) {
        size_t first = from;
        while (first < line.size() && blank(line[first])) ++first;
        size_t last = line.size();
        while (last > first && blank(line[last - 1])) --last;
        // A blank at p with content before it and after it; the last one within the length,
        // else the first one beyond it.
        size_t cut = std::string_view::npos;
        for (size_t p = std::min(kFoldAt, last); p > first; --p)
            if (blank(line[p]) && p + 1 < last) {
                cut = p;
                break;
            }
        if (cut == std::string_view::npos)
            for (size_t p = kFoldAt + 1; p + 1 < last; ++p)
                if (blank(line[p])) {
                    cut = p;
                    break;
                }
        if (cut == std::string_view::npos) break;
        out.append(line.substr(0, cut));
        out += "\r\n";
        line.remove_prefix(cut);
        from = 0;
    }
    out.append(line);
}

// RFC 2231's attribute-char: printable ASCII but blanks, "*", "'", "%" and the MIME specials.
bool attributeChar(unsigned char c) {
    return c > 0x20 && c < 0x7F && std::string_view("*'%()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) ==
                                        std::string_view::npos;
}

}  // namespace

std::string headerText(const std::string& s, const std::string& charset) {
    if (plainText(s, kLongestPlainWord) && s.find("=?") == std::string::npos) return s;
    const std::string head = "=?" + charset + "?B?";
    const size_t room = kEncodedWordMax - head.size() - 2;
    const size_t bytesPerWord = std::max<size_t>(room / 4 * 3, 1);
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t n = pieceLength(s, i, bytesPerWord, utf8(charset));
        if (!out.empty()) out += "\r\n ";
        out += head + base64(std::string_view(s).substr(i, n)) + "?=";
        i += n;
    }
    return out;
}

std::string foldedHeader(const std::string& name, const std::string& value) {
    std::string line = name + ": " + value;
    std::string out;
    size_t from = name.size() + 1;
    for (size_t at = 0;;) {
        size_t end = line.find("\r\n", at);
        foldLine(std::string_view(line).substr(at, end == std::string::npos ? end : end - at), from, out);
        if (end == std::string::npos) break;
        out += "\r\n";
        at = end + 2;
        from = 0;
    }
    return out;
}

std::string attachmentDisposition(const std::string& name, const std::string& charset) {
    const std::string plain = "Content-Disposition: attachment; filename=\"" + name + "\"";
    if (plainText(name, kFoldAt) && plain.size() <= kFoldAt) return plain;
    // The name percent-encoded in numbered pieces, each on a line of its own of at most 78
    // characters and each a whole number of characters.
    static const char digits[] = "0123456789ABCDEF";
    const bool isUtf8 = utf8(charset);
    auto head = [&](size_t number) {
        return " filename*" + std::to_string(number) + "*=" + (number == 0 ? charset + "''" : "");
    };
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < name.size();) {
        size_t n = pieceLength(name, i, isUtf8 ? 4 : 1, isUtf8);
        std::string encoded;
        for (size_t k = i; k < i + n; ++k) {
            unsigned char c = static_cast<unsigned char>(name[k]);
            if (attributeChar(c)) {
                encoded += static_cast<char>(c);
            } else {
                encoded += '%';
                encoded += digits[c >> 4];
                encoded += digits[c & 15];
            }
        }
        size_t room = kFoldAt - 1 - head(pieces.size() - 1).size();  // the ";" that follows
        if (!pieces.back().empty() && pieces.back().size() + encoded.size() > room) pieces.emplace_back();
        pieces.back() += encoded;
        i += n;
    }
    if (pieces.size() == 1) return "Content-Disposition: attachment;\r\n filename*=" + charset + "''" + pieces[0];
    std::string out = "Content-Disposition: attachment";
    for (size_t k = 0; k < pieces.size(); ++k) out += ";\r\n" + head(k) + pieces[k];
    return out;
}

}  // namespace rt::mail
