// Fuzzes the CR escape of the link's line frames against a plain byte-by-byte rule (whole, and
// as a line arriving in parts at input-chosen points), and the reply decoders on arbitrary and on
// damaged framed lines with a room reused from input to input.
//
// Input: a mode byte, a count byte, that many part lengths (one byte each), then the bytes.
// Run with -dict=fuzz/link_frames.dict: the scans match the escape with vector compares, which
// give the fuzzer no hint of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/cr_escape.h"
#include "link/frame.h"

namespace {

constexpr std::string_view kEscape = "chr(13)";

std::string slowEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\r')
            out += kEscape;
        else
            out += c;
    }
    return out;
}

// Left to right: a "chr(13)" starting here is a CR, any other byte is itself.
std::string slowUnescape(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s.size() - i >= kEscape.size() && std::memcmp(s.data() + i, kEscape.data(), kEscape.size()) == 0) {
            out += '\r';
            i += kEscape.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

bool slowHoldsEscape(std::string_view s) {
    for (size_t i = 0; i + kEscape.size() <= s.size(); ++i)
        if (std::memcmp(s.data() + i, kEscape.data(), kEscape.size()) == 0) return true;
    return false;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

// A heap block of exactly n bytes, so that the sanitizer sees any access past its end.
std::unique_ptr<char[]> exactCopy(std::string_view s) {
    auto p = std::make_unique<char[]>(s.size() + (s.empty() ? 1 : 0));
    if (!s.empty()) std::memcpy(p.get(), s.data(), s.size());
    return p;
}

// The text unescaped as a line read does it: each part lands behind the bytes still to be
// done, in one buffer of exactly the text's size, and is unescaped as far as can be told.
std::string unescapeArriving(std::string_view text, const std::vector<size_t>& parts) {
    auto buf = exactCopy(std::string(text.size(), '\0'));
    size_t arrived = 0, scan = 0, done = 0;
    size_t next = 0;
    do {
        size_t part = next < parts.size() ? parts[next++] : text.size() - arrived;
        part = std::min(part, text.size() - arrived);
        std::memcpy(buf.get() + arrived, text.data() + arrived, part);
        arrived += part;
        const bool last = arrived == text.size();
        size_t taken = 0;
        const size_t wrote = net::unescapePart(buf.get() + done, buf.get() + scan, arrived - scan, last, taken);
        check(taken <= arrived - scan, "taken past the bytes given");
        check(last ? taken == arrived - scan : arrived - scan - taken < kEscape.size(), "part left too much");
        check(done + wrote <= scan + taken, "write passed read");
        done += wrote;
        scan += taken;
    } while (arrived < text.size());
    return std::string(buf.get(), done);
}

void checkEscape(std::string_view bytes, const std::vector<size_t>& parts) {
    const std::string escaped = slowEscape(bytes);
    check(net::escapeCR(bytes) == escaped, "escapeCR");
    {
        // escapeTo may only write the escaped length, whatever room it is promised.
        auto out = exactCopy(std::string(escaped.size(), '\0'));
        const size_t n = net::escapeTo(out.get(), bytes);
        check(std::string_view(out.get(), n) == escaped, "escapeTo");
    }
    check(net::holdsEscapeText(bytes) == slowHoldsEscape(bytes), "holdsEscapeText");

    // Both the escaped form and the raw bytes (a peer's line may hold escape-like text).
    for (std::string_view text : {std::string_view(escaped), bytes}) {
        const std::string want = slowUnescape(text);
        if (text.data() == escaped.data() && !slowHoldsEscape(bytes)) check(want == bytes, "round trip");
        check(net::unescapeCR(text) == want, "unescapeCR");
        auto whole = exactCopy(text);
        const size_t n = net::unescapeInPlace(std::span<char>(whole.get(), text.size()));
        check(std::string_view(whole.get(), n) == want, "unescapeInPlace");
        check(unescapeArriving(text, parts) == want, "unescapePart in parts");
        // Written to the front of a wider buffer, the way bytes left from an earlier part move.
        std::string wide(8 + text.size(), '\0');
        std::memcpy(wide.data() + 8, text.data(), text.size());
        size_t taken = 0;
        const size_t wrote = net::unescapePart(wide.data(), wide.data() + 8, text.size(), true, taken);
        check(taken == text.size() && std::string_view(wide.data(), wrote) == want, "unescapePart behind");
    }
}

// The announced size of a framed line, read loosely: only to keep fresh rooms small.
long long announced(std::string_view line) {
    if (line.size() < 9) return 0;
    return std::atoll(std::string(line.substr(1, 8)).c_str());
}

bool inside(std::string_view v, const char* from, size_t n) {
    return v.empty() || (v.data() >= from && v.data() + v.size() <= from + n);
}

void checkDecoders(std::string_view line) {
    static std::string room;  // reused from input to input, as a download does
    const std::string unescaped = slowUnescape(line);

    auto inPlace = exactCopy(line);
    std::optional<std::string_view> a = net::decodeReplyInPlace(std::span<char>(inPlace.get(), line.size()), room);
    std::optional<std::string> textA;
    if (a) {
        check(inside(*a, inPlace.get(), line.size()) || inside(*a, room.data(), room.size()), "view outside");
        textA = std::string(*a);
    }

    auto plain = exactCopy(unescaped);
    std::optional<std::string_view> b = net::decodeUnescapedReply(std::string_view(plain.get(), unescaped.size()), room);
    check(a.has_value() == b.has_value(), "decoders disagree");
    if (b) {
        check(inside(*b, plain.get(), unescaped.size()) || inside(*b, room.data(), room.size()), "view outside");
        check(*b == *textA, "decoders disagree on the text");
        const long long size = announced(unescaped);
        if (b->data() != plain.get()) check(size > 0 && b->size() <= static_cast<size_t>(size), "text past its size");
    }

    // A fresh room per call: skipped for the huge sizes a field may announce.
    if (announced(unescaped) <= (1 << 22)) {
        std::optional<std::string> c = net::decodeReply(std::string(line));
        check(c.has_value() == a.has_value() && (!c || *c == *textA), "decodeReply");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    size_t count = data[1] % 16;
    data += 2;
    size -= 2;
    std::vector<size_t> parts;
    while (count-- > 0 && size > 0) {
        parts.push_back(*data++);
        --size;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    net::allowWideScans((mode & 0x80) == 0);  // also the 16-byte scans of processors without AVX2

    checkEscape(bytes, parts);
    checkDecoders(bytes);
    checkDecoders(slowEscape(bytes));
    if (mode & 1) {
        // A real framed reply of the bytes, then damaged at input-chosen places: cut short,
        // a byte changed, or a smaller size announced.
        std::string line = net::replyFrame(bytes, '#');
        checkDecoders(line);
        if (!parts.empty()) {
            std::string damaged = line;
            const size_t at = (parts[0] * 131 + (parts.size() > 1 ? parts[1] : 0)) % damaged.size();
            switch ((mode >> 1) & 3) {
                case 0: damaged.resize(at); break;
                case 1: damaged[at] = static_cast<char>(damaged[at] ^ (parts.back() | 1)); break;
                case 2: damaged.replace(1, 8, "       " + std::to_string(parts[0] % 10)); break;
                default: damaged.insert(at, "chr(13)"); break;
            }
            checkDecoders(damaged);
        }
    }
    return 0;
}
