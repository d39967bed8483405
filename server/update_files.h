// The update of the station executable that the server offers, from <dataDir>/update: the
// version text ("GVT", from the file "version"), the size query and the chunks of the
// executable ("tarvelino", or "tarvelino.exe" for the name with an extension).
#pragma once

#include <optional>
#include <string>

namespace server {

// Bytes per chunk reply.
inline constexpr size_t kUpdateChunk = 1 << 20;

// The answer to "GVT", to the size query "{|| FileSize( 'update/tarvelino' )}" (or with
// 'update/tarvelino.exe') and to a chunk request "005update/tarvelino#" + offset (or
// "005update/tarvelino.exe#" + offset); nothing for any other request.
//  - no version file: the empty text (no update offered);
//  - the size of a missing executable: "-1";
//  - a chunk: its byte count right-aligned in 8 columns, then the bytes; at or past the end,
//    or for an offset that is not plain decimal digits, the count 0 and no bytes.
// The files answered are fixed; nothing in a request names a path.
std::optional<std::string> updateAnswer(const std::string& dataDir, const std::string& request);

// The reply line of a chunk request: the usual frame, with the bytes stored rather than
// compressed (an executable gains little from compression and the chunks are large); nothing
// for any other request.
std::optional<std::string> updateChunkFrame(const std::string& request, const std::string& reply);

}  // namespace server
