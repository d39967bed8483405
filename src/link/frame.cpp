#include "link/frame.h"

#include <zlib.h>

#include <cstring>

namespace net {

namespace {

constexpr std::string_view kCrText = "chr(13)";

// The 8-character size field: the number right-aligned, blanks on the left.
std::string sizeField(size_t n) {
    std::string digits = std::to_string(n);
    if (digits.size() >= 8) return digits;
    return std::string(8 - digits.size(), ' ') + digits;
}

// A size field read as a number: leading blanks, an optional sign, digits up to the first
// other character; nothing readable is 0.
long long readSize(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    long long n = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') n = n * 10 + (field[i++] - '0');
    return negative ? -n : n;
}

// The size field followed by the zlib stream of the text, before escaping.
std::string sizedStream(std::string_view text, size_t announced) {
    std::string out = sizeField(announced);
    size_t head = out.size();
    uLongf len = compressBound(static_cast<uLong>(text.size()));
    out.resize(head + len);
    int rc = compress(reinterpret_cast<Bytef*>(out.data() + head), &len,
                      reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    if (rc != Z_OK) return {};
    out.resize(head + len);
    return out;
}

// Inflates a stream into exactly `size` bytes of room; nothing when it does not fit or fails.
std::optional<std::string> inflateInto(std::string_view stream, size_t size) {
    std::string out(size, '\0');
    uLongf len = static_cast<uLongf>(size);
    int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                        reinterpret_cast<const Bytef*>(stream.data()),
                        static_cast<uLong>(stream.size()));
    if (rc != Z_OK) return std::nullopt;
    out.resize(len);
    return out;
}

// The escaped form of `raw`, moving it when it holds no CR.
std::string escaped(std::string&& raw) {
    if (raw.find('\r') == std::string::npos) return std::move(raw);
    return escapeCR(raw);
}

}  // namespace

size_t sizeBound(size_t n) { return n + 15 * (n / 100) + (n % 100 != 0 ? 27 : 12); }

std::string escapeCR(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    size_t crs = 0;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\r', end - q))); ++q)
        ++crs;
    std::string out;
    out.reserve(bytes.size() + crs * (kCrText.size() - 1));
    // Runs between CRs are copied whole.
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
        const char* stop = cr ? cr : end;
        out.append(p, static_cast<size_t>(stop - p));
        if (!cr) break;
        out.append(kCrText);
        p = cr + 1;
    }
    return out;
}

std::string unescapeCR(std::string_view line) {
    std::string out(line);
    unescapeInPlace(out);
    return out;
}

void unescapeInPlace(std::string& line) {
    size_t at = line.find(kCrText);
    if (at == std::string::npos) return;
    size_t write = at;
    size_t read = at;
    while (read < line.size()) {
        size_t next = line.find(kCrText, read);
        if (next == std::string::npos) next = line.size();
        if (next != read) {
            std::memmove(line.data() + write, line.data() + read, next - read);
            write += next - read;
            read = next;
        }
        if (read < line.size()) {
            line[write++] = '\r';
            read += kCrText.size();
        }
    }
    line.resize(write);
}

std::string requestFrame(std::string_view text) {
    // A longer text has a bound of nine digits, which the size field cannot carry.
    if (text.size() > kMaxPlainText) return {};
    return escaped(sizedStream(text, sizeBound(text.size())));
}

std::optional<std::string> requestText(std::string_view line) {
    std::string raw = unescapeCR(line);
    if (raw.size() < 8) return std::nullopt;
    long long size = readSize(std::string_view(raw).substr(0, 8));
    if (size <= 0) return std::nullopt;
    return inflateInto(std::string_view(raw).substr(8), static_cast<size_t>(size));
}

std::string replyFrame(std::string_view text, char lead) {
    return escaped(std::string(1, lead) + sizedStream(text, sizeBound(text.size())));
}

std::optional<std::string> replyText(std::string_view line) { return decodeReply(std::string(line)); }

std::optional<std::string> decodeReply(std::string&& line) {
    std::string raw = std::move(line);
    unescapeInPlace(raw);
    std::string_view view(raw);
    long long size = view.size() > 1 ? readSize(view.substr(1, 8)) : 0;
    if (size <= 0) return raw;
    if (view.size() <= 9) return std::nullopt;
    return inflateInto(view.substr(9), static_cast<size_t>(size));
}

}  // namespace net
