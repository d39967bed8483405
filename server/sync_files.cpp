#include "sync_files.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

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

// The whole file, read in one piece of its size (a byte at a time costs as much as
// compressing it); empty when it cannot be read.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(out.data(), size)) return {};
    return out;
}

std::string md5(const std::string& bytes) {
    gchar* sum = g_compute_checksum_for_data(
        G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = sum ? sum : "";
    g_free(sum);
    return out;
}

std::string fileIn(const std::string& folder, const std::string& name) {
    std::error_code ec;
    fs::path file = fs::path(folder) / name;
    if (!plainName(name) || !fs::is_regular_file(file, ec)) return "";
    return readAll(file);
}

}  // namespace

std::string syncList(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + " " + md5(readAll(fs::path(folder) / n)) + "\r\n";
    return out;
}

std::optional<std::string> syncAnswer(const std::string& dataDir, const std::string& request) {
    const std::string modules = dataDir + "/modules";
    const std::string images = dataDir + "/images";
    if (startsWith(request, "GMU003-/XHB/122-")) return syncList(modules);
    if (request == "PNG001") return syncList(images);
    if (startsWith(request, "GNM")) return fileIn(modules, request.substr(3));
    if (startsWith(request, "UIM001")) return fileIn(images, request.substr(6));
    return std::nullopt;
}

}  // namespace server
