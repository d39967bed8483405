#include "update/sync_pass.h"

#include <sys/stat.h>

#include <set>

#include "link/ssocket.h"
#include "results/text_helpers.h"
#include "rt/crypt.h"
#include "rt/memo.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "update/file_replace.h"

namespace update {

namespace {

// This system's path separator (ISLINUX holds here).
constexpr const char* kSep = "/";

std::string withoutLineEnds(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// Every text begins with the empty text.
bool beginsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool blankOnly(std::string_view line) { return line.find_first_not_of(' ') == std::string::npos; }

bool present(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

bool wanted(const PassSpec& spec, const std::vector<std::string>& stored, const SyncEntry& e) {
    if (!plainFileName(e.name)) return false;
    return !beginsWith(storedChecksum(stored, e.name), e.checksum) ||
           !present(spec.dir + kSep + e.name);
}

// The list to store: the text received without the lines whose fetch got no reply. The text is
// cut at CR LF; a piece belongs to a name when its first wrapped line gives that name.
std::string listToStore(const std::string& reply, const std::set<std::string>& failed) {
    if (failed.empty()) return reply;
    std::string out;
    size_t start = 0;
    while (start <= reply.size()) {
        size_t end = reply.find("\r\n", start);
        size_t stop = end == std::string::npos ? reply.size() : end + 2;
        std::string_view piece(reply.data() + start, stop - start);
        auto lines = rt::memoLines(piece);
        bool drop = !lines.empty() && !blankOnly(lines.front()) &&
                    failed.count(parseListLine(lines.front()).name) > 0;
        if (!drop) out.append(piece);
        if (end == std::string::npos) break;
        start = stop;
    }
    return out;
}

}  // namespace

std::optional<std::string> exchangeOnLink(const std::string& request) {
    if (!rt::hasPublic("oSocket")) return std::nullopt;
    rt::Value sock = rt::readPublic("oSocket");
    if (!sock.isObject()) return std::nullopt;
    // A send that failed has nothing to be answered (the link's reconnection rule has run).
    if (net::send(sock.object(), request) < 0) return std::nullopt;
    return net::receive(sock.object());
}

SyncEntry parseListLine(std::string_view line) {
    SyncEntry e;
    size_t blank = line.find(' ');
    std::string_view sum = line;
    if (blank != std::string_view::npos) {
        e.name = rt::trim(line.substr(0, blank));
        sum = line.substr(blank + 1);
    }
    e.checksum = rt::trim(withoutLineEnds(rt::trim(sum)));
    return e;
}

std::string storedChecksum(const std::vector<std::string>& stored, std::string_view name) {
    for (const std::string& line : stored) {
        size_t blank = line.find(' ');
        std::string_view namePart =
            blank == std::string::npos ? std::string_view() : std::string_view(line).substr(0, blank);
        if (!beginsWith(namePart, name)) continue;
        std::string_view sum =
            blank == std::string::npos ? std::string_view(line) : std::string_view(line).substr(blank + 1);
        return rt::trim(withoutLineEnds(sum));
    }
    return "";
}

bool plainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool runPass(const PassSpec& spec, const Exchange& exchange, const PassProgress* progress) {
    const std::string storedPath = spec.dir + kSep + spec.storedList;
    const std::vector<std::string> stored = results::txt2Array(storedPath);

    std::optional<std::string> reply = exchange(spec.listRequest);
    if (!reply) return false;

    std::vector<SyncEntry> items;
    for (const std::string& line : rt::memoLines(*reply)) {
        if (blankOnly(line)) continue;
        items.push_back(parseListLine(line));
    }

    int total = 0;
    if (progress) {
        for (const SyncEntry& item : items)
            if (wanted(spec, stored, item)) ++total;
        if (total > 0 && progress->begin) progress->begin(total);
    }

    const std::string key = spec.encipher ? rt::moduleKey() : std::string();
    std::set<std::string> failed;
    int done = 0;
    for (const SyncEntry& item : items) {
        if (!wanted(spec, stored, item)) continue;
        std::optional<std::string> bytes = exchange(spec.fetchPrefix + item.name);
        // Without a reply, or when the file cannot be written (passed over without a
        // message), the old file stays and is not called current in the stored list.
        if (!bytes || !replaceFile(spec.dir + kSep + item.name,
                                   spec.encipher ? rt::hbCrypt(*bytes, key) : *bytes))
            failed.insert(item.name);
        ++done;
        if (progress && progress->fetched) progress->fetched(done, total);
    }

    replaceFile(storedPath, listToStore(*reply, failed) + '\x1A');
    return true;
}

}  // namespace update
