#include "link/frame.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace net {

namespace {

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

// The escaped frame of a text: `lead`, the size field and the zlib stream of the text. The
// deflate state (some 256 KB) is kept per thread and reset for each text: the same bytes as
// compress() at the default level, without setting it up every time. The stream is made in
// pieces in a small buffer kept per thread and escaped from there straight onto the end of the
// frame, so the frame's bytes are written once, with no zero-filled room first and no second
// copy for the escapes.
std::string escapedFrame(std::string_view lead, std::string_view text, size_t announced) {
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
    if (!d.ok || deflateReset(&d.z) != Z_OK) return {};
    const std::string field = sizeField(announced);
    std::string out;
    // Untouched room costs no memory until written; escapes beyond it grow the frame.
    out.reserve(lead.size() + field.size() + compressBound(static_cast<uLong>(text.size())));
    auto append = [&](const char* p, size_t n) {
        out.append(pieces.escaped.get(), escapeTo(pieces.escaped.get(), std::string_view(p, n)));
    };
    append(lead.data(), lead.size());
    append(field.data(), field.size());
    d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    d.z.avail_in = static_cast<uInt>(text.size());
    for (;;) {
        d.z.next_out = reinterpret_cast<Bytef*>(pieces.raw.get());
        d.z.avail_out = static_cast<uInt>(kPiece);
        const int rc = deflate(&d.z, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END) return {};
        append(pieces.raw.get(), kPiece - d.z.avail_out);
        if (rc == Z_STREAM_END) return out;
    }
}

// One decompressor per thread, kept: it is reusable and costs an allocation to make.
libdeflate_decompressor* decompressor() {
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
    return d.get();
}

// Inflates a zlib stream (checksum verified) into at most `room` bytes at `out`: the length,
// or nothing when it does not fit or fails. Bytes after the end of the stream are ignored.
std::optional<size_t> inflateTo(std::string_view stream, char* out, size_t room) {
    libdeflate_decompressor* d = decompressor();
    if (!d) return std::nullopt;
    size_t len = 0;
    if (libdeflate_zlib_decompress(d, stream.data(), stream.size(), out, room, &len) != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    return len;
}

// Inflates a stream into exactly `size` bytes of room; nothing when it does not fit or fails.
std::optional<std::string> inflateInto(std::string_view stream, size_t size) {
    std::string out(size, '\0');
    std::optional<size_t> len = inflateTo(stream, out.data(), size);
    if (!len) return std::nullopt;
    out.resize(*len);
    return out;
}

}  // namespace

size_t sizeBound(size_t n) { return n + 15 * (n / 100) + (n % 100 != 0 ? 27 : 12); }

std::string requestFrame(std::string_view text) {
    // A longer text has a bound of nine digits, which the size field cannot carry.
    if (text.size() > kMaxPlainText) return {};
    return escapedFrame({}, text, sizeBound(text.size()));
}

std::optional<std::string> requestText(std::string_view line) {
    std::string raw = unescapeCR(line);
    if (raw.size() < 8) return std::nullopt;
    long long size = readSize(std::string_view(raw).substr(0, 8));
    if (size <= 0) return std::nullopt;
    return inflateInto(std::string_view(raw).substr(8), static_cast<size_t>(size));
}

std::string replyFrame(std::string_view text, char lead) {
    return escapedFrame(std::string_view(&lead, 1), text, sizeBound(text.size()));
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

std::optional<std::string_view> decodeUnescapedReply(std::string_view line, std::string& room) {
    long long size = line.size() > 1 ? readSize(line.substr(1, 8)) : 0;
    if (size <= 0) return line;
    if (line.size() <= 9) return std::nullopt;
    const size_t need = static_cast<size_t>(size);
    if (room.size() < need) room.resize(need);
    std::optional<size_t> len = inflateTo(line.substr(9), room.data(), need);
    if (!len) return std::nullopt;
    return std::string_view(room.data(), *len);
}

}  // namespace net
