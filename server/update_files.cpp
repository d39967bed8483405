#include "update_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <libdeflate.h>

#include "link/frame.h"

namespace server {

namespace {

struct Served {
    const char* sizeQuery;
    const char* chunkPrefix;
    const char* file;
};
constexpr Served kServed[] = {
    {"{|| FileSize( 'update/tarvelino' )}", "005update/tarvelino#", "tarvelino"},
    {"{|| FileSize( 'update/tarvelino.exe' )}", "005update/tarvelino.exe#", "tarvelino.exe"},
};

std::string countField(size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8zu", n);
    return buf;
}

// How much of a chunk reply (count field and bytes) can go in one frame. A reply that holds
// the text "chr(13)" (which the station reads as an escaped CR) cannot go stored, and goes
// compressed only when its compressed stream avoids the text (the levels of storeStream);
// when no stream does, as with incompressible bytes that hold it, the chunk ends right after
// the text's first byte. Then its stored stream cannot hold the whole text (a block's head and
// the checksum cannot complete it), and the next chunk does not begin with it.
size_t sendableLength(std::string_view reply) {
    const std::string_view data = reply.substr(std::min<size_t>(8, reply.size()));
    if (!net::holdsEscapeText(data)) return reply.size();
    for (int level : {6, 1}) {
        libdeflate_compressor* c = libdeflate_alloc_compressor(level);
        if (!c) continue;
        std::string stream(libdeflate_zlib_compress_bound(c, reply.size()), '\0');
        const size_t len = libdeflate_zlib_compress(c, reply.data(), reply.size(), stream.data(), stream.size());
        libdeflate_free_compressor(c);
        if (len != 0 && !net::holdsEscapeText(std::string_view(stream.data(), len))) return reply.size();
    }
    return 8 + data.find("chr(13)") + 1;
}

// A chunk request's offset: plain decimal digits, at most 15 of them; nothing for any other text.
std::optional<long long> plainOffset(const std::string& text) {
    if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

// Up to kUpdateChunk bytes of the file from the offset, as a chunk reply written at `out`,
// which has room for 8 + kUpdateChunk bytes: its length.
// `file`, when given, gets the file's status (zeroed when it could not be read). Without `cut`,
// the bytes are left as read and not searched for the text "chr(13)" (see sendableLength).
size_t readChunk(const std::string& path, const std::string& offsetText, char* out,
                 struct stat* file = nullptr, bool cut = true) {
    if (file) *file = {};
    size_t got = 0;
    if (const std::optional<long long> at = plainOffset(offsetText)) {
        const off_t offset = static_cast<off_t>(*at);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // The status is taken before the bytes: a change made while they are read then
            // shows as a newer modification time, never as the status of the bytes read.
            if (file && ::fstat(fd, file) != 0) *file = {};
            while (got < kUpdateChunk) {
                ssize_t n = ::pread(fd, out + 8 + got, kUpdateChunk - got,
                                    offset + static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            ::close(fd);
        }
    }
    std::memcpy(out, countField(got).data(), 8);
    if (!cut) return 8 + got;
    const size_t sendable = sendableLength(std::string_view(out, 8 + got));
    if (sendable == 8 + got) return sendable;
    std::memcpy(out, countField(sendable - 8).data(), 8);
    return sendable;
}

std::string chunk(const std::string& path, const std::string& offsetText) {
    std::string reply(8 + kUpdateChunk, '\0');
    reply.resize(readChunk(path, offsetText, reply.data()));
    return reply;
}

// The served file whose chunks the request asks for, or nothing.
const Served* chunkServed(const std::string& request) {
    for (const Served& s : kServed)
        if (request.compare(0, std::strlen(s.chunkPrefix), s.chunkPrefix) == 0) return &s;
    return nullptr;
}

// The zlib stream of a reply by one compressor in buffers.stream: its length, 0 when it failed.
size_t streamWith(libdeflate_compressor* c, std::string_view reply, ChunkBuffers& buffers) {
    if (!c) return 0;
    const size_t bound = libdeflate_zlib_compress_bound(c, reply.size());
    if (buffers.stream.size() < bound) buffers.stream.resize(bound);
    return libdeflate_zlib_compress(c, reply.data(), reply.size(), buffers.stream.data(), buffers.stream.size());
}

// The zlib stream of a chunk reply in buffers.stream: its length, 0 when it failed. The bytes
// are stored, unless the stream would then hold the text "chr(13)", which the station takes for
// an escaped CR (an executable may well hold it): then they are compressed, at the first level
// whose stream does not.
size_t storeStream(std::string_view reply, ChunkBuffers& buffers) {
    size_t len = streamWith(buffers.compressor, reply, buffers);
    if (len == 0 || !net::holdsEscapeText(std::string_view(buffers.stream.data(), len))) return len;
    const int levels[2] = {6, 1};
    for (int i = 0; i < 2; ++i) {
        if (!buffers.packers[i]) buffers.packers[i] = libdeflate_alloc_compressor(levels[i]);
        len = streamWith(buffers.packers[i], reply, buffers);
        if (len != 0 && !net::holdsEscapeText(std::string_view(buffers.stream.data(), len))) return len;
    }
    return 0;
}

// The stored zlib stream of `reply` (the bytes zlib writes at level 0: the header 78 01, blocks
// of at most 65535 bytes each behind their 5-byte head, the last one marked final, and the
// Adler-32 big-endian), escaped as it is written at `out`, which has escapedRoom() of the
// stream's length. Gives the escaped length, or 0 when the reply holds "chr(13)" or the stream
// would: each block's bytes are searched as they are escaped, and the bytes around every head,
// every join of two blocks and the checksum.
size_t escapedStoredStream(std::string_view reply, char* out) {
    constexpr size_t kBlock = 65535;
    constexpr size_t kNear = 6;  // bytes of data on each side that could complete "chr(13)"
    auto head = [&](size_t at, bool final, char* h) {
        const size_t len = std::min(kBlock, reply.size() - at);
        h[0] = final ? 1 : 0;
        h[1] = static_cast<char>(len & 0xFF);
        h[2] = static_cast<char>(len >> 8);
        h[3] = static_cast<char>(~len & 0xFF);
        h[4] = static_cast<char>((~len >> 8) & 0xFF);
        return len;
    };
    // The joins: data before (up to kNear bytes), the fixed bytes, data after.
    auto joinHolds = [&](size_t before, std::string_view fixed, size_t after) {
        std::string join(reply.substr(before - std::min(before, kNear), std::min(before, kNear)));
        join.append(fixed);
        join.append(reply.substr(after, kNear));
        return net::holdsEscapeText(join);
    };
    size_t w = 0;
    size_t at = 0;
    char h[7] = {0x78, 0x01};
    size_t fixedLen = 2;
    do {
        const bool final = reply.size() - at <= kBlock;
        const size_t len = head(at, final, h + fixedLen);
        const std::string_view fixed(h, fixedLen + 5);
        // The text across the head, and across the two blocks' bytes as the file has them.
        if (joinHolds(at, fixed, at) || joinHolds(at, {}, at)) return 0;
        w += net::escapeTo(out + w, fixed);
        const size_t escaped = net::escapeUnlessText(out + w, reply.substr(at, len));
        if (escaped == net::kHoldsEscapeText) return 0;
        w += escaped;
        at += len;
        fixedLen = 0;
    } while (at < reply.size());
    const uint32_t adler = libdeflate_adler32(1, reply.data(), reply.size());
    const char sum[4] = {static_cast<char>(adler >> 24), static_cast<char>((adler >> 16) & 0xFF),
                         static_cast<char>((adler >> 8) & 0xFF), static_cast<char>(adler & 0xFF)};
    if (joinHolds(at, std::string_view(sum, 4), at)) return 0;
    w += net::escapeTo(out + w, std::string_view(sum, 4));
    return w;
}

}  // namespace

ChunkBuffers::ChunkBuffers() : compressor(libdeflate_alloc_compressor(0)) {}

ChunkBuffers::~ChunkBuffers() {
    libdeflate_free_compressor(compressor);
    for (libdeflate_compressor* c : packers) libdeflate_free_compressor(c);
}

std::optional<std::string> updateChunkFrame(const std::string& request, const std::string& reply) {
    if (!chunkServed(request)) return std::nullopt;
    // Lead character, size field (the bound of the plain length), zlib stream with the bytes
    // stored, all escaped.
    ChunkBuffers buffers;
    const size_t len = storeStream(reply, buffers);
    if (len == 0) return std::nullopt;
    std::string raw(1, '#');
    raw += countField(net::sizeBound(reply.size()));
    raw.append(buffers.stream.data(), len);
    return net::escapeCR(raw);
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino != 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Builds the reply line of a chunk in buffers.line; false when it could not be compressed.
bool buildChunkLine(const std::string& path, const std::string& offsetText, ChunkBuffers& buffers,
                    struct stat* file = nullptr) {
    buffers.reply.grow(8 + kUpdateChunk);
    size_t n = readChunk(path, offsetText, buffers.reply.data(), file, false);
    // Room for the stored stream escaped, or for a compressed one.
    const size_t storedLength = 2 + 5 * (n / 65535 + 1) + n + 4;
    const size_t packedBound =
        buffers.compressor ? libdeflate_zlib_compress_bound(buffers.compressor, n) : 0;
    buffers.line.grow(1 + 8 + net::escapedRoom(std::max(storedLength, packedBound)) + 2);
    char* at = buffers.line.data();
    // Lead character and size field (no CR), then the stream.
    auto startLine = [&] {
        at[0] = '#';
        std::memcpy(at + 1, countField(net::sizeBound(n)).data(), 8);
        return size_t{9};
    };
    size_t used = startLine();
    // The bytes as read go stored, searched for "chr(13)" as they are escaped. Should they hold
    // it, the chunk may end short of it (see sendableLength); the bytes left go stored if they
    // can, compressed otherwise.
    size_t escaped = escapedStoredStream(std::string_view(buffers.reply.data(), n), at + used);
    if (escaped == 0) {
        const size_t sendable = sendableLength(std::string_view(buffers.reply.data(), n));
        if (sendable != n) {
            n = sendable;
            std::memcpy(buffers.reply.data(), countField(n - 8).data(), 8);
            used = startLine();
            escaped = escapedStoredStream(std::string_view(buffers.reply.data(), n), at + used);
        }
    }
    buffers.replyLength = n;
    const std::string_view reply(buffers.reply.data(), n);
    if (escaped != 0) {
        used += escaped;
    } else {
        const size_t len = storeStream(reply, buffers);
        if (len == 0) return false;
        used += net::escapeTo(at + used, std::string_view(buffers.stream.data(), len));
    }
    at[used++] = '\r';
    at[used++] = '\n';
    buffers.lineLength = used;
    return true;
}

}  // namespace

bool asksForChunk(const std::string& request) { return chunkServed(request) != nullptr; }

std::optional<std::string_view> updateChunkLine(const std::string& dataDir, const std::string& request,
                                                ChunkBuffers& buffers) {
    const Served* s = chunkServed(request);
    if (!s) return std::nullopt;
    const std::string path = dataDir + "/update/" + s->file;
    const bool ahead = !buffers.prepared.empty() && buffers.prepared == request;
    buffers.prepared.clear();
    struct stat now {};
    if (ahead && ::stat(path.c_str(), &now) == 0 && sameFile(buffers.preparedFile, now))
        return std::string_view(buffers.line.data(), buffers.lineLength);
    if (!buildChunkLine(path, request.substr(std::strlen(s->chunkPrefix)), buffers)) return std::nullopt;
    return std::string_view(buffers.line.data(), buffers.lineLength);
}

void prepareNextChunk(const std::string& dataDir, const std::string& request, ChunkBuffers& buffers) {
    prepareNextChunk(dataDir, request, buffers.replyLength, buffers);
}

std::optional<std::string> nextChunkRequest(const std::string& request, size_t servedLength) {
    const Served* s = chunkServed(request);
    // Only after a full chunk: a shorter one was the last.
    if (!s || servedLength != 8 + kUpdateChunk) return std::nullopt;
    const size_t prefix = std::strlen(s->chunkPrefix);
    const std::optional<long long> at = plainOffset(request.substr(prefix));
    if (!at) return std::nullopt;
    return request.substr(0, prefix) + std::to_string(*at + static_cast<long long>(kUpdateChunk));
}

void prepareNextChunk(const std::string& dataDir, const std::string& request, size_t servedLength,
                      ChunkBuffers& buffers) {
    buffers.prepared.clear();
    const std::optional<std::string> next = nextChunkRequest(request, servedLength);
    if (!next) return;
    const Served* s = chunkServed(*next);
    const std::string offsetText = next->substr(std::strlen(s->chunkPrefix));
    struct stat file {};
    if (!buildChunkLine(dataDir + "/update/" + s->file, offsetText, buffers, &file) || file.st_ino == 0) return;
    buffers.prepared = *next;
    buffers.preparedFile = file;
}

std::optional<std::string> updateAnswer(const std::string& dataDir, const std::string& request) {
    const std::string folder = dataDir + "/update/";
    if (request == "GVT") {
        std::ifstream in(folder + "version");
        std::string line;
        if (!in || !std::getline(in, line)) return std::string();
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return line;
    }
    for (const Served& s : kServed) {
        if (request == s.sizeQuery) {
            struct stat st{};
            if (::stat((folder + s.file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "-1";
            return std::to_string(st.st_size);
        }
        const std::string prefix = s.chunkPrefix;
        if (request.compare(0, prefix.size(), prefix) == 0)
            return chunk(folder + s.file, request.substr(prefix.size()));
    }
    return std::nullopt;
}

}  // namespace server
