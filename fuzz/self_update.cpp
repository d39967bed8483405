// Fuzzes the self-update's side of the link: the version reply, the size reply and the chunk
// replies (framed or plain lines from a scripted server), and the resume file and partial
// download an earlier run may have left. Input, "\n--\n" between the parts: the resume file,
// the download so far, then the replies in order (version, size, chunks). The files live in the
// private folder, which is the working directory only while an input runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "kit/kit.h"
#include "link/ssocket.h"
#include "peer.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "update/self_update.h"

namespace {

fuzz::Peer& peer() {
    static fuzz::Peer p;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::absoluteArtifacts(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzz::quietRuntime();
        rt::declarePublic("oMain", rt::newHash());
        kit::setMessageHook([](const std::string&, const std::string&) {});
        net::setTiming({200, 1, 0});
        update::setStarter([](const std::string&, const std::vector<std::string>&) { return false; });
        return true;
    }();
    (void)ready;
    if (size > 1 << 15) return 0;
    std::vector<std::string> in = fuzz::parts(data, size, 24);
    while (in.size() < 2) in.emplace_back();
    fuzz::clearDir();
    fuzz::InPrivateDir here;

    peer().script(fuzz::replyLines(in, 2));
    rt::ObjectRef sock = net::newSocket();
    net::connect(sock, peer().port(), "127.0.0.1");

    // A request on a link the peer has closed runs the connection sequence, which ends the
    // program (rt::Quit) before a first whole run: an outcome, as at the program's top level.
    try {
        const std::string v = update::askServer(sock, "GVT", 1081, "+");
        if (update::plainVersion(v)) {
            const update::UpdateFiles f = update::filesFor(v);
            fuzz::writeFile(f.resume, in[0]);
            fuzz::writeFile(f.download, in[1]);
            const long long total = update::countIn(update::askServer(sock, update::sizeQuery(), 1098, "VAL"));
            long long chunks = 0;
            const long long d = update::download(sock, v, total, [&](const update::Progress&) { ++chunks; });
            fuzz::check(d >= 0, "a negative offset reached");
            std::error_code ec;
            const auto held = std::filesystem::file_size(f.download, ec);
            // (A version too long for a file name opens no download: nothing is reached.)
            fuzz::check(d == 0 || (!ec && static_cast<long long>(held) >= d),
                  "the download is shorter than the offset reached");
            if (total > 0 && d == total) update::handOver(v, total);
        } else {
            // A version that is not a plain name never names a file.
            std::error_code ec;
            fuzz::check(std::filesystem::is_empty(fuzz::privateDir(), ec), "files for a version that is not plain");
        }
    } catch (const rt::Quit&) {
    }
    net::destroy(sock);
    peer().endInput();
    return 0;
}
