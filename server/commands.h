// The reference server's answers to the station's requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store.h"
#include "sync_files.h"
#include "update_files.h"

namespace server {

// The word with which the port negotiation tells the station to stay on its connection.
inline constexpr const char* kStayWord = "STAY";

struct Options {
    std::string dataDir = "server-data";  // database, modules, images, update
    std::string menu = "Deportes,1,sport_func();Loterias,1,lottery_func()";
    std::string version = "070000";
};

class Commands {
public:
    Commands(Store& store, Options options) : store_(store), options_(std::move(options)) {}
    // The reply text for one request text. A station's statement ("S2D", "SQL") runs within
    // `bounds`: stopped, it is answered "ERROR statement stopped: ..."; a query result that
    // bounds.hold refuses is answered "ERROR server busy".
    std::string answer(const std::string& request, const StatementBounds& bounds = {});
    // The framed reply line (without CR LF) of the answer to a request.
    std::string frame(const std::string& request, const std::string& reply) const;
    // For a module or image fetch: the framed reply line (without CR LF), the same as
    // frame(request, answer(request)), made in the connection's kept buffers. Nothing for any
    // other request.
    std::optional<std::string_view> fileFrame(const std::string& request, FileBuffers& buffers) const;
    // For a module or image fetch: the size of the file fileFrame would send, before it is
    // read (0 for none). Nothing for any other request.
    std::optional<size_t> fileSize(const std::string& request) const;
    // For a chunk of the update: its whole reply line, CR LF included, built in the
    // connection's kept buffers. Nothing for any other request.
    std::optional<std::string_view> chunkLine(const std::string& request, ChunkBuffers& buffers) const;
    // After a chunk's line has gone out: the next chunk's line built ahead.
    void prepareChunk(const std::string& request, ChunkBuffers& buffers) const;
    // The same in other buffers than the request's line: `servedLength` is its chunk's length.
    void prepareChunk(const std::string& request, size_t servedLength, ChunkBuffers& into) const;

private:
    Store& store_;
    Options options_;
};

}  // namespace server
