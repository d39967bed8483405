/*
 * Turns a station's request text into its reply by testing the command at its start in a fixed
 * order, the first match answering. Database requests go to the store, and anything unmatched
 * falls to the sync-file answer, then the update answer, then an error reply. The file and chunk
 * methods pass the data directory and the connection's kept buffers to the sync and update
 * helpers, so those replies are built outside answer(). frame() uses an update chunk's own frame
 * when updateChunkFrame gives one, and the generic '#' frame otherwise.
 */
#include "commands.h"

#include <ctime>
#include <string_view>

#include <nlohmann/json.hpp>

#include "link/frame.h"
#include "result_block.h"
#include "sync_files.h"
#include "update_files.h"

namespace server {

namespace {

// A string shorter than the prefix gives a shorter substring, which compares unequal instead of
// failing.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::string clockText() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    // Eighteen characters, the time HH:MM:SS run straight into DD/MM/YYYY with no separator, well
    // within the 32-byte buffer.
    std::strftime(buf, sizeof buf, "%H:%M:%S%d/%m/%Y", &tm);
    return buf;
}

// The statements of an "SQL" request: split at every "|\" that stands outside an SQL string
// literal, so that a text value holding those two characters stays in its statement.
std::vector<std::string> statements(const std::string& s) {
    std::vector<std::string> out;
    bool literal = false;  // a doubled quote inside a literal leaves and re-enters it
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'') {
            literal = !literal;
        } else if (!literal && s.compare(i, 2, "|\\") == 0) {
            out.push_back(s.substr(start, i - start));
            // Both separator characters are skipped: i moves onto the backslash, start lands after
            // it, and the loop's ++i passes it; for "a|\b", i=1 pushes "a" and start becomes 3,
            // giving "a" then "b".
            start = ++i + 1;
        }
    }
    // The text after the last separator is always a statement, so an empty request or a trailing
    // separator yields an empty last statement.
    out.push_back(s.substr(start));
    return out;
}

}  // namespace

std::string Commands::answer(const std::string& request, const StatementBounds& bounds) {
    if (request == "GPA") return kStayWord;
    if (startsWith(request, "/OS")) return "OK";
    if (request == "VER") return options_.version;
    if (startsWith(request, "IDV")) return "OK";
    if (request == "GST") return clockText();
    if (request == "GMO") return options_.menu;
    if (startsWith(request, "GIP")) {
        auto records = store_.stationRecords(request.substr(3));
        return records ? *records : "FAIL unknown station";
    }
    if (startsWith(request, "S2D")) {
        QueryResult r = store_.query(request.substr(3), bounds);
        if (!r.ok) return "ERROR " + r.error;
        // The rows and the block made of them.
        if (bounds.hold && !bounds.hold(r.bytes + resultBlockSize(r.columns, r.rows.size())))
            return std::string("ERROR ") + kOverBudget;
        return encodeResultBlock(r.columns, r.rows);
    }
    if (startsWith(request, "002")) {
        std::string arg = request.substr(3);
        // The first six characters of the argument make one field and the rest the second;
        // "002ABCDEF12" passes "ABCDEF" and "12". No reply becomes an empty reply.
        auto reply = store_.agencyReply(arg.substr(0, 6), arg.size() > 6 ? arg.substr(6) : "");
        return reply ? *reply : "";
    }
    if (startsWith(request, "USR")) {
        // With exceptions off, malformed JSON parses to a discarded value that fails is_object, so
        // it gets the refusal below rather than throwing.
        nlohmann::json login = nlohmann::json::parse(request.substr(3), nullptr, false);
        if (login.is_object() && login.contains("username") && login.contains("password") &&
            login["username"].is_string() && login["password"].is_string()) {
            auto info = store_.loginInfo(login["username"], login["password"]);
            if (info) return *info;
        }
        return R"({"error":"login refused"})";
    }
    if (startsWith(request, "SQL")) {
        std::string error;
        if (!store_.execute(statements(request.substr(3)), error, bounds)) return "ERROR " + error;
        return "OK";
    }
    // Sync requests are tried before update requests, so a request both would claim is answered as
    // a sync request.
    if (auto files = syncAnswer(options_.dataDir, request)) return std::move(*files);
    if (auto update = updateAnswer(options_.dataDir, request)) return std::move(*update);
    return "ERROR unknown request";
}

std::string Commands::frame(const std::string& request, const std::string& reply) const {
    if (auto chunk = updateChunkFrame(request, reply)) return *chunk;
    return net::replyFrame(reply, '#');
}

std::optional<std::string_view> Commands::fileFrame(const std::string& request,
                                                    FileBuffers& buffers) const {
    std::optional<std::string_view> file = syncFile(options_.dataDir, request, buffers.file);
    if (!file) return std::nullopt;
    // A room left far larger than this file's frame can be by an earlier one is given back.
    if (net::roomToGiveBack(buffers.frame.capacity(), file->size() + 64))
        std::string().swap(buffers.frame);
    // The view points into buffers.frame and stays valid only until those buffers are next used.
    net::replyFrameInto(buffers.frame, *file, '#');
    return buffers.frame;
}

std::optional<size_t> Commands::fileSize(const std::string& request) const {
    return syncFileSize(options_.dataDir, request);
}

std::optional<std::string_view> Commands::chunkLine(const std::string& request,
                                                    ChunkBuffers& buffers) const {
    return updateChunkLine(options_.dataDir, request, buffers);
}

void Commands::prepareChunk(const std::string& request, ChunkBuffers& buffers) const {
    prepareNextChunk(options_.dataDir, request, buffers);
}

void Commands::prepareChunk(const std::string& request, size_t servedLength, ChunkBuffers& into) const {
    prepareNextChunk(options_.dataDir, request, servedLength, into);
}

}  // namespace server
