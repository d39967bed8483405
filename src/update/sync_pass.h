// One synchronisation pass: brings a folder in step with the list the server gives for it.
//
// The server's list (a SyncList: lines of a file name, a blank and a checksum text, cut into
// lines like the line reader cuts a file) is compared with the copy stored at the end of the
// previous pass. A file is fetched when the stored checksum does not begin with the server's,
// or when it is missing from the folder; an empty server checksum never counts as a change.
// Afterwards the list received is stored, byte for byte and followed by 0x1A. Nothing is ever
// deleted.
//
// Beyond that plain rule, the pass protects the folder:
//  - a name becomes a file name only when it is a plain file name (plainFileName); other
//    lines are never fetched;
//  - a file is replaced only once its new bytes are complete (written under a temporary name
//    in the same folder, then renamed over it);
//  - a fetch that gets no reply, or whose file cannot be written, keeps the old file, and its
//    line is left out of the stored list so that the next start fetches it again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// One request on the server link and its reply; nothing when no reply came.
using Exchange = std::function<std::optional<std::string>(const std::string& request)>;
// The exchange on the connection object oSocket (nothing without one or when the send fails).
std::optional<std::string> exchangeOnLink(const std::string& request);

struct PassSpec {
    std::string dir;         // the folder, "modulos" or "icons"
    std::string storedList;  // the stored list's file name in the folder
    std::string listRequest;
    std::string fetchPrefix;  // the fetch request is this prefix followed by the name
    bool encipher = false;    // files are written enciphered under the module key
};

// Progress of the fetches: `begin` with the number n of files the pass will fetch (only when
// n > 0), `fetched` after the k-th fetch.
struct PassProgress {
    std::function<void(int n)> begin;
    std::function<void(int k, int n)> fetched;
};

struct SyncEntry {
    std::string name;
    std::string checksum;
};
// A line of the server's list, padded to 79 columns: the name before its first blank and the
// checksum after it (a line without any blank: empty name, the whole text as checksum).
SyncEntry parseListLine(std::string_view line);
// The checksum that the stored lines give for a name (prefix match on their name parts);
// empty when no stored line matches.
std::string storedChecksum(const std::vector<std::string>& stored, std::string_view name);
// Not empty, not "." or "..", and without "/", "\" or a NUL byte.
bool plainFileName(std::string_view name);

// Runs the pass; true when a list was received.
bool runPass(const PassSpec& spec, const Exchange& exchange,
             const PassProgress* progress = nullptr);

}  // namespace update
