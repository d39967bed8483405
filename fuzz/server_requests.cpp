// Fuzzes the reference server's side of a connection in-process: the request lines cut at
// CR LF, each line's frame decoded as the server reads it, then the command dispatch and the
// reply frame (chunk lines of the update included) for every request, against a database in
// memory and a data folder in the private folder. Input: the bytes a station sends; a line
// that does not decode is also tried as the text of a request.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "commands.h"
#include "fuzz_support.h"
#include "link/frame.h"
#include "store.h"

namespace {

struct Server {
    Server() {
        const std::string dir = fuzz::at("server-data");
        std::filesystem::create_directories(dir + "/modules");
        std::filesystem::create_directories(dir + "/images");
        std::filesystem::create_directories(dir + "/update");
        fuzz::writeFile(dir + "/modules/maintarv.hrb", "module bytes");
        fuzz::writeFile(dir + "/images/logo.png", "image bytes");
        fuzz::writeFile(dir + "/update/version", "070001");
        fuzz::writeFile(dir + "/update/tarvelino", std::string(3u << 20, 'x'));
        server::Options o;
        o.dataDir = dir;
        commands = std::make_unique<server::Commands>(store, o);
    }
    server::Store store{":memory:"};
    std::unique_ptr<server::Commands> commands;
    server::ChunkBuffers buffers;
};

// SQL that could reach files: another database attached, or the database written out.
bool touchesFiles(const std::string& request) {
    std::string up;
    for (char c : request) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return up.find("ATTACH") != std::string::npos || up.find("VACUUM") != std::string::npos ||
           up.find("LOAD_EXTENSION") != std::string::npos;
}

void handle(Server& s, const std::string& request) {
    if (touchesFiles(request)) return;
    try {
        if (s.commands->chunkLine(request, s.buffers)) {
            s.commands->prepareChunk(request, s.buffers);
            return;
        }
        const std::string reply = s.commands->answer(request);
        s.commands->frame(request, reply);
    } catch (const std::exception&) {
        // The listener answers "ERROR" and the text.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh database now and then: statements may change or drop the tables.
    static std::unique_ptr<Server> server;
    static size_t runs = 0;
    if (!server || ++runs % 2000 == 0) {
        server.reset();
        server = std::make_unique<Server>();
    }
    if (size > 1 << 16) return 0;
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int n = 0; n < 16 && start <= all.size(); ++n) {
        size_t end = all.find("\r\n", start);
        const std::string line(all.substr(start, end == std::string_view::npos ? end : end - start));
        auto request = net::requestText(line);
        handle(*server, request ? *request : line);
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return 0;
}
