// The module and image folders the station keeps in step with: their lists (name and MD5
// checksum per line) and their files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// The answer to a module or image request ("GMU003-/XHB/122-" + OS text, "GNM" + name,
// "PNG001", "UIM001" + name) from <dataDir>/modules and <dataDir>/images; nothing for any
// other request. A name that is not a plain file name, or names no file, gets the empty text.
std::optional<std::string> syncAnswer(const std::string& dataDir, const std::string& request);

// The same for a module or image fetch ("GNM" + name, "UIM001" + name) only, read into `room`,
// which a caller keeps from request to request: the file's bytes are viewed there. Nothing
// for any other request.
std::optional<std::string_view> syncFile(const std::string& dataDir, const std::string& request,
                                         std::string& room);
// For a module or image fetch: the size of the file it names (0 when it names none), known
// before the file is read. Nothing for any other request.
std::optional<size_t> syncFileSize(const std::string& dataDir, const std::string& request);

// What a connection keeps between its file replies: the file read, and its framed reply line,
// each in memory the last reply used.
struct FileBuffers {
    std::string file;
    std::string frame;
};

// The list of a folder: one line per regular file, in name order, "name md5" and CR LF. A file's
// checksum is read once while it is unchanged, a piece of kChecksumPiece bytes at a time.
std::string syncList(const std::string& folder);
inline constexpr size_t kChecksumPiece = 64 * 1024;

}  // namespace server
