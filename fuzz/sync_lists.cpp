// Fuzzes a synchronisation pass: the stored list on disk and the server's list (and the bytes
// of each fetch) from the input, "\n--\n" between them: stored list, server list, then one
// reply per fetch (a missing reply is no reply). Checks that every file the pass leaves in the
// folder has a plain name the server listed, that nothing lands beside the folder, and that
// the stored list ends in 0x1A.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "update/sync_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietRuntime();
    if (size > 1 << 16) return 0;
    std::vector<std::string> in = fuzz::parts(data, size, 40);
    fuzz::clearDir();
    const std::string dir = fuzz::at("modulos");
    std::filesystem::create_directory(dir);
    fuzz::writeFile(dir + "/lista.txt", in[0]);

    update::PassSpec spec;
    spec.dir = dir;
    spec.storedList = "lista.txt";
    spec.listRequest = "GML";
    spec.fetchPrefix = "GMF";
    spec.encipher = size % 2 == 1;
    size_t next = 1;
    std::set<std::string> asked;
    auto exchange = [&](const std::string& request) -> std::optional<std::string> {
        if (request != spec.listRequest) {
            fuzz::check(request.rfind(spec.fetchPrefix, 0) == 0, "a request of another kind");
            const std::string name = request.substr(spec.fetchPrefix.size());
            fuzz::check(update::plainFileName(name), "a fetch of a name that is not plain");
            asked.insert(name);
        }
        if (next >= in.size()) return std::nullopt;
        return in[next++];
    };
    const bool got = update::runPass(spec, exchange);
    fuzz::check(got == (in.size() > 1), "a list received but the pass says none");

    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fuzz::privateDir(), ec))
        fuzz::check(e.path().filename() == "modulos", "a file beside the folder");
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        fuzz::check(name == "lista.txt" || asked.count(name) > 0, "a file that was never fetched");
    }
    if (got) {
        const std::string stored = fuzz::readFile(dir + "/lista.txt");
        fuzz::check(!stored.empty() && stored.back() == '\x1A', "the stored list lacks its end mark");
    }
    return 0;
}
