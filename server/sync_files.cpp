#include "sync_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "link/room.h"

namespace server {

namespace {

namespace fs = std::filesystem;

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The whole file, read in one piece of its size into `room` (a byte at a time costs as much
// as compressing it); false when it cannot be read. The room keeps its memory for the next
// file unless it is far larger than this one.
bool readInto(const fs::path& file, std::string& room) {
    room.clear();
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0) return false;
    const size_t n = static_cast<size_t>(size);
    if (net::roomToGiveBack(room.capacity(), n)) std::string().swap(room);
    room.resize(n);
    in.seekg(0);
    if (!in.read(room.data(), size)) {
        room.clear();
        return false;
    }
    return true;
}

// The MD5 checksum, in hex, of what can be read of a file, read a piece at a time; `file` gets
// its status as it was before the bytes were read (zeroed when it could not be opened). A
// failed allocation throws std::bad_alloc, which ends the request only.
std::string md5(const fs::path& path, struct stat& file) {
    file = {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw std::bad_alloc();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::fstat(fd, &file) != 0) file = {};
        std::vector<char> piece(kChecksumPiece);
        for (;;) {
            const ssize_t n = ::read(fd, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<size_t>(n));
        }
        ::close(fd);
    }
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), sum, &len) != 1) throw std::bad_alloc();
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[sum[i] >> 4];
        out += kHex[sum[i] & 15];
    }
    return out;
}

// The checksums of the files listed, kept while each file is unchanged (the same file, size and
// modification time), so that a list request reads only what changed. A file is read by one
// request at a time: those that list it meanwhile wait for its checksum rather than read it too.
std::string checksum(const fs::path& path) {
    struct Known {
        struct stat file;
        std::string md5;
    };
    static std::mutex mu;
    static std::map<std::string, Known> known;
    auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    };
    std::lock_guard<std::mutex> lock(mu);
    struct stat now {};
    auto it = known.find(path.string());
    if (it != known.end() && ::stat(path.c_str(), &now) == 0 && same(it->second.file, now)) return it->second.md5;
    struct stat status {};
    std::string sum = md5(path, status);
    if (status.st_ino != 0) known[path.string()] = Known{status, sum};
    return sum;
}

// The file a module or image fetch names; the empty path when the name is no plain file name.
// Nothing for any other request.
std::optional<fs::path> fetched(const std::string& dataDir, const std::string& request) {
    std::string folder, name;
    if (startsWith(request, "GNM")) {
        folder = dataDir + "/modules";
        name = request.substr(3);
    } else if (startsWith(request, "UIM001")) {
        folder = dataDir + "/images";
        name = request.substr(6);
    } else {
        return std::nullopt;
    }
    if (!plainName(name)) return fs::path();
    return fs::path(folder) / name;
}

}  // namespace

std::string syncList(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + " " + checksum(fs::path(folder) / n) + "\r\n";
    return out;
}

std::optional<std::string> syncAnswer(const std::string& dataDir, const std::string& request) {
    const std::string modules = dataDir + "/modules";
    const std::string images = dataDir + "/images";
    if (startsWith(request, "GMU003-/XHB/122-")) return syncList(modules);
    if (request == "PNG001") return syncList(images);
    std::string room;  // holds exactly the file's bytes, or nothing
    if (syncFile(dataDir, request, room)) return room;
    return std::nullopt;
}

std::optional<std::string_view> syncFile(const std::string& dataDir, const std::string& request,
                                         std::string& room) {
    const std::optional<fs::path> file = fetched(dataDir, request);
    if (!file) return std::nullopt;
    // Empty when the name is no plain file name or names no readable file.
    std::error_code ec;
    if (file->empty() || !fs::is_regular_file(*file, ec) || !readInto(*file, room)) return std::string_view();
    return std::string_view(room);
}

std::optional<size_t> syncFileSize(const std::string& dataDir, const std::string& request) {
    const std::optional<fs::path> file = fetched(dataDir, request);
    if (!file) return std::nullopt;
    std::error_code ec;
    if (file->empty() || !fs::is_regular_file(*file, ec)) return 0;
    const auto size = fs::file_size(*file, ec);
    return ec ? 0 : static_cast<size_t>(size);
}

}  // namespace server
