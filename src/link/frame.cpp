#include "link/frame.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace net {

namespace {

// The 8-character size field: the number right-aligned, blanks on the left.
std::string sizeField(size_t n) {
    std::string digits = std::to_string(n);
    if (digits.size() >= 8) return digits;
    return std::string(8 - digits.size(), ' ') + digits;
}

// A size field read as a number: leading blanks, then digits up to the first other character;
// no sign is read, so "+33" or "-33" reads as 0 and the line is plain.
long long readSize(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    long long n = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') n = n * 10 + (field[i++] - '0');
    return n;
}

// The escaped frame of a text: `lead`, the size field and the zlib stream of the text. The
// deflate state (some 256 KB) is kept per thread and reset for each text: the same bytes as
// compress() at the default level, without setting it up every time. The stream is made in
// pieces in a small buffer kept per thread and escaped from there straight onto the end of the
// frame, so the frame's bytes are written once, with no zero-filled room first and no second
// copy for the escapes.
// The frame is written into `out`, whose capacity a caller may keep from frame to frame;
// false when deflate fails.
bool escapedFrameInto(std::string& out, std::string_view lead, std::string_view text, size_t announced,
                      bool* holdsText = nullptr) {
    struct Deflater {
        z_stream z{};
        bool ok = deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK;
        ~Deflater() {
            if (ok) deflateEnd(&z);
        }
    };
    constexpr size_t kPiece = 64 * 1024;
    struct Pieces {
        std::unique_ptr<char[]> raw{new char[kPiece]};
        std::unique_ptr<char[]> escaped{new char[escapedRoom(kPiece)]};
    };
    thread_local Deflater d;
    thread_local Pieces pieces;
    out.clear();
    if (!d.ok || deflateReset(&d.z) != Z_OK) return false;
    const std::string field = sizeField(announced);
    // The raw bytes are watched for the text "chr(13)" itself, across piece boundaries too: the
    // receiver would take it for an escaped CR.
    std::string seam;
    auto append = [&](const char* p, size_t n) {
        if (holdsText && !*holdsText && n != 0) {
            const std::string_view piece(p, n);
            seam.append(piece.substr(0, 6));
            *holdsText = holdsEscapeText(seam) || holdsEscapeText(piece);
            std::string tail = n >= 6 ? std::string(piece.substr(n - 6))
                                      : seam.substr(seam.size() > 6 ? seam.size() - 6 : 0);
            seam = std::move(tail);
        }
        out.append(pieces.escaped.get(), escapeTo(pieces.escaped.get(), std::string_view(p, n)));
    };
    if (holdsText) *holdsText = false;
    append(lead.data(), lead.size());
    append(field.data(), field.size());
    d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    d.z.avail_in = static_cast<uInt>(text.size());
    for (;;) {
        d.z.next_out = reinterpret_cast<Bytef*>(pieces.raw.get());
        d.z.avail_out = static_cast<uInt>(kPiece);
        const int rc = deflate(&d.z, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            out.clear();
            return false;
        }
        append(pieces.raw.get(), kPiece - d.z.avail_out);
        if (rc == Z_STREAM_END) return true;
    }
}

std::string escapedFrame(std::string_view lead, std::string_view text, size_t announced,
                         bool* holdsText = nullptr) {
    std::string out;
    // Untouched room costs no memory until written; escapes beyond it grow the frame.
    out.reserve(lead.size() + 8 + compressBound(static_cast<uLong>(text.size())));
    escapedFrameInto(out, lead, text, announced, holdsText);
    return out;
}

// The size field and stream of the text at another compression level (rarely needed).
std::string sizedStreamAt(std::string_view text, size_t announced, int level) {
    std::string out = sizeField(announced);
    const size_t head = out.size();
    uLongf len = compressBound(static_cast<uLong>(text.size()));
    out.resize(head + len);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + head), &len,
                  reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), level) != Z_OK)
        return {};
    out.resize(head + len);
    return out;
}

// The size field and stream of a frame. A stream that holds the text "chr(13)" itself (stored
// blocks of incompressible bytes do, when the text holds it) would come back with a CR in its
// place, so the default level is followed by the first other level whose stream does not hold
// it. When every level's does, the default stream is kept: the peer cannot inflate it and
// takes the frame for one that does not decode.
std::string sizedCleanStream(std::string_view text, size_t announced) {
    std::string out = sizedStreamAt(text, announced, Z_DEFAULT_COMPRESSION);
    if (out.empty() || !holdsEscapeText(out)) return out;
    for (int level = 1; level <= 9; ++level) {
        if (level == 6) continue;  // zlib's default level, tried first
        std::string other = sizedStreamAt(text, announced, level);
        if (!other.empty() && !holdsEscapeText(other)) return other;
    }
    return out;
}

// One decompressor per thread, kept: it is reusable and costs an allocation to make.
libdeflate_decompressor* decompressor() {
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
    return d.get();
}

void ensureRoom(std::string& room, size_t n) {
    if (room.size() < n) room.resize(n);
}
void ensureRoom(Room& room, size_t n) { room.grow(n); }

// Inflates a stream of at most `size` bytes into `room`, which grows with what the stream
// actually gives rather than with the size announced (a few bytes may announce 100 MB): it
// starts at a few times the stream's length and grows fourfold, never past `size` nor past
// what a zlib stream can give at all (about 1,032 bytes per byte). The length, or nothing
// when it does not fit in `size` or fails.
template <class R>
std::optional<size_t> inflateGrowing(std::string_view stream, size_t size, R& room) {
    constexpr size_t kMostExpansion = 1032;
    constexpr size_t kFirstRoom = 64 * 1024;
    const size_t most = stream.size() > size / kMostExpansion ? size : stream.size() * kMostExpansion + 64;
    size_t tryRoom = std::min(most, std::max(kFirstRoom, stream.size() * 4));
    libdeflate_decompressor* d = decompressor();
    if (!d) return std::nullopt;
    for (;;) {
        ensureRoom(room, tryRoom);
        size_t len = 0;
        libdeflate_result r = libdeflate_zlib_decompress(d, stream.data(), stream.size(), room.data(),
                                                         tryRoom, &len);
        if (r == LIBDEFLATE_SUCCESS) return len;
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || tryRoom >= most) return std::nullopt;
        tryRoom = tryRoom > most / 4 ? most : tryRoom * 4;
    }
}

// Inflates a stream of at most `size` bytes; nothing when it does not fit or fails.
std::optional<std::string> inflateInto(std::string_view stream, size_t size) {
    std::string out;
    std::optional<size_t> len = inflateGrowing(stream, size, out);
    if (!len) return std::nullopt;
    out.resize(*len);
    return out;
}

}  // namespace

size_t sizeBound(size_t n) { return n + 15 * (n / 100) + (n % 100 != 0 ? 27 : 12); }

std::string requestFrame(std::string_view text) {
    // A longer text has a bound of nine digits, which the size field cannot carry.
    if (text.size() > kMaxPlainText) return {};
    bool holdsText = false;
    std::string frame = escapedFrame({}, text, sizeBound(text.size()), &holdsText);
    if (!holdsText) return frame;
    return escapeCR(sizedCleanStream(text, sizeBound(text.size())));
}

void requestFrameInto(std::string& out, std::string_view text) {
    out.clear();
    if (text.size() > kMaxPlainText) return;
    bool holdsText = false;
    if (escapedFrameInto(out, {}, text, sizeBound(text.size()), &holdsText) && holdsText)
        out = escapeCR(sizedCleanStream(text, sizeBound(text.size())));
}

std::optional<std::string> requestText(std::string_view line) {
    std::string raw = unescapeCR(line);
    if (raw.size() < 8) return std::nullopt;
    long long size = readSize(std::string_view(raw).substr(0, 8));
    if (size <= 0) return std::nullopt;
    return inflateInto(std::string_view(raw).substr(8), static_cast<size_t>(size));
}

namespace {

// A reply frame through the level search (see sizedCleanStream).
std::string cleanReplyFrame(std::string_view text, char lead) {
    std::string raw(1, lead);
    raw += sizedCleanStream(text, sizeBound(text.size()));
    return escapeCR(raw);
}

}  // namespace

std::string replyFrame(std::string_view text, char lead) {
    bool holdsText = false;
    std::string frame = escapedFrame(std::string_view(&lead, 1), text, sizeBound(text.size()), &holdsText);
    if (!holdsText) return frame;
    return cleanReplyFrame(text, lead);
}

void replyFrameInto(std::string& out, std::string_view text, char lead) {
    bool holdsText = false;
    if (escapedFrameInto(out, std::string_view(&lead, 1), text, sizeBound(text.size()), &holdsText) && holdsText)
        out = cleanReplyFrame(text, lead);
}

std::optional<std::string> replyText(std::string_view line) { return decodeReply(std::string(line)); }

std::optional<std::string> decodeReply(std::string&& line) {
    std::string raw = std::move(line);
    std::string room;
    std::optional<std::string_view> text = decodeReplyInPlace(raw, room);
    if (!text) return std::nullopt;
    if (text->data() == raw.data()) {
        raw.resize(text->size());
        return raw;
    }
    room.resize(text->size());
    return room;
}

std::optional<std::string_view> decodeReplyInPlace(std::span<char> line, std::string& room) {
    return decodeUnescapedReply(std::string_view(line.data(), unescapeInPlace(line)), room);
}

namespace {

void giveBack(std::string& room, size_t keep) {
    room.resize(keep);
    room.shrink_to_fit();
}
void giveBack(Room& room, size_t keep) {
    Room smaller;
    if (keep > 0) {
        smaller.grow(keep);
        std::memcpy(smaller.data(), room.data(), keep);
    }
    room = std::move(smaller);
}

template <class R>
std::optional<std::string_view> decodeUnescapedInto(std::string_view line, R& room) {
    long long size = line.size() > 1 ? readSize(line.substr(1, 8)) : 0;
    if (size <= 0) return line;
    if (line.size() <= 9) return std::nullopt;
    std::optional<size_t> len = inflateGrowing(line.substr(9), static_cast<size_t>(size), room);
    // A room grown far past what this reply needed is given back.
    if (roomToGiveBack(room.size(), len.value_or(0))) giveBack(room, len.value_or(0));
    if (!len) return std::nullopt;
    return std::string_view(room.data(), *len);
}

}  // namespace

std::optional<std::string_view> decodeUnescapedReply(std::string_view line, std::string& room) {
    return decodeUnescapedInto(line, room);
}

std::optional<std::string_view> decodeUnescapedReply(std::string_view line, Room& room) {
    return decodeUnescapedInto(line, room);
}

std::optional<std::vector<std::string_view>> storedReply(std::string_view line) {
    const long long size = line.size() > 9 ? readSize(line.substr(1, 8)) : 0;
    if (size <= 0) return std::nullopt;
    const std::string_view stream = line.substr(9);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(stream[i]); };
    // Deflate with a window of at most 32 KB, no preset dictionary, a valid check.
    if (stream.size() < 2 || (byte(0) & 0x0F) != 8 || (byte(0) >> 4) > 7 || (byte(1) & 0x20) != 0 ||
        (byte(0) * 256 + byte(1)) % 31 != 0)
        return std::nullopt;
    std::vector<std::string_view> pieces;
    size_t at = 2;
    size_t total = 0;
    uint32_t adler = 1;
    for (bool final = false; !final;) {
        // A stored block: its three header bits at the start of a byte (the rest of the byte is
        // padding), then LEN and its complement, then LEN bytes.
        if (stream.size() - at < 5 || ((byte(at) >> 1) & 3) != 0) return std::nullopt;
        final = (byte(at) & 1) != 0;
        const size_t len = byte(at + 1) | (byte(at + 2) << 8);
        const size_t nlen = byte(at + 3) | (byte(at + 4) << 8);
        if ((len ^ nlen) != 0xFFFF || stream.size() - at - 5 < len) return std::nullopt;
        const std::string_view data = stream.substr(at + 5, len);
        total += len;
        if (total > static_cast<unsigned long long>(size)) return std::nullopt;
        adler = static_cast<uint32_t>(libdeflate_adler32(adler, data.data(), data.size()));
        if (len > 0) pieces.push_back(data);
        at += 5 + len;
    }
    if (stream.size() - at != 4) return std::nullopt;
    const uint32_t sum = (uint32_t{byte(at)} << 24) | (uint32_t{byte(at + 1)} << 16) | (uint32_t{byte(at + 2)} << 8) |
                         uint32_t{byte(at + 3)};
    if (sum != adler) return std::nullopt;
    return pieces;
}

}  // namespace net
