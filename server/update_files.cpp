#include "update_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <zlib.h>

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

// Up to kUpdateChunk bytes of the file from the offset, as a chunk reply.
std::string chunk(const std::string& path, const std::string& offsetText) {
    const std::string none = countField(0);
    if (offsetText.empty() || offsetText.size() > 15 ||
        offsetText.find_first_not_of("0123456789") != std::string::npos)
        return none;
    const off_t offset = static_cast<off_t>(std::stoll(offsetText));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return none;
    std::string reply = none;
    reply.resize(8 + kUpdateChunk);
    size_t got = 0;
    while (got < kUpdateChunk) {
        ssize_t n = ::pread(fd, reply.data() + 8 + got, kUpdateChunk - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    reply.resize(8 + got);
    reply.replace(0, 8, countField(got));
    return reply;
}

bool isChunkRequest(const std::string& request) {
    for (const Served& s : kServed)
        if (request.compare(0, std::strlen(s.chunkPrefix), s.chunkPrefix) == 0) return true;
    return false;
}

}  // namespace

std::optional<std::string> updateChunkFrame(const std::string& request, const std::string& reply) {
    if (!isChunkRequest(request)) return std::nullopt;
    // Lead character, size field (the bound of the plain length), zlib stream at level 0.
    std::string raw = "#" + countField(net::sizeBound(reply.size()));
    const size_t head = raw.size();
    uLongf len = compressBound(static_cast<uLong>(reply.size()));
    raw.resize(head + len);
    if (compress2(reinterpret_cast<Bytef*>(raw.data() + head), &len,
                  reinterpret_cast<const Bytef*>(reply.data()), static_cast<uLong>(reply.size()),
                  Z_NO_COMPRESSION) != Z_OK)
        return std::nullopt;
    raw.resize(head + len);
    return net::escapeCR(raw);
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
