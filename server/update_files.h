// The update of the station executable that the server offers, from <dataDir>/update: the
// version text ("GVT", from the file "version"), the size query and the chunks of the
// executable ("tarvelino", or "tarvelino.exe" for the name with an extension).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/room.h"

struct libdeflate_compressor;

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
// for any other request. A chunk whose stored stream would hold the text "chr(13)" goes
// compressed instead: the station would read that text as an escaped CR.
std::optional<std::string> updateChunkFrame(const std::string& request, const std::string& reply);

// What a connection keeps between its chunk replies, so that each chunk reuses the memory of
// the one before rather than faulting in fresh megabytes.
struct ChunkBuffers {
    ChunkBuffers();
    ~ChunkBuffers();
    ChunkBuffers(const ChunkBuffers&) = delete;
    ChunkBuffers& operator=(const ChunkBuffers&) = delete;
    net::Room reply;     // count field and file bytes
    std::string stream;  // the zlib stream (its size is the room, not the length)
    net::Room line;      // the reply line; room for the worst case, touched only as far as
    size_t lineLength = 0;  // the line goes
    size_t replyLength = 0;
    libdeflate_compressor* compressor = nullptr;  // stores
    libdeflate_compressor* packers[2] = {};       // compress, made when first needed
    // The request whose line was built ahead of being asked, and the file as it was then.
    std::string prepared;
    struct stat preparedFile {};
};

// Whether the request asks for a chunk of the update (whatever its offset).
bool asksForChunk(const std::string& request);

// The whole reply line of a chunk request, CR LF included, built in `buffers` and valid until
// their next use: the same bytes as updateChunkFrame(request, *updateAnswer(dataDir, request))
// and CR LF. Nothing for any other request, or when it cannot be built here (the usual path
// then answers it).
std::optional<std::string_view> updateChunkLine(const std::string& dataDir, const std::string& request,
                                                ChunkBuffers& buffers);

// The request of the chunk that follows the one `request` asked for, whose reply (count field
// and bytes) was `servedLength` long; nothing when that chunk was the last (not a full one) or
// the request asks for no chunk at a plain offset.
std::optional<std::string> nextChunkRequest(const std::string& request, size_t servedLength);

// After the line of a full chunk has gone out: builds the line of the chunk that follows in
// `buffers`, while the station is busy with the one it got, so that updateChunkLine answers
// the station's next request at once. That line is used only for exactly that request and
// only while the file is unchanged (same file, size and modification time); otherwise the
// chunk is read afresh.
void prepareNextChunk(const std::string& dataDir, const std::string& request, ChunkBuffers& buffers);
// The same, built in other buffers than those the request's line was built in:
// `servedLength` is the length of that chunk's reply (count field and bytes).
void prepareNextChunk(const std::string& dataDir, const std::string& request, size_t servedLength,
                      ChunkBuffers& into);

}  // namespace server
