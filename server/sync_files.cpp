#include "sync_files.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

std::string md5(const std::string& bytes) {
    gchar* sum = g_compute_checksum_for_data(
        G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = sum ? sum : "";
    g_free(sum);
    return out;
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
    std::string out, file;
    for (const std::string& n : names) {
        readInto(fs::path(folder) / n, file);
        out += n + " " + md5(file) + "\r\n";
    }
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
