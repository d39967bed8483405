// Fuzzes the small replies the connection sequence decodes, in the sequence itself against a
// scripted server: the port reply, the identification replies, the clock reply, the station
// records, the station's user block, the agency reply and the login answer; then the menu
// text. Input: the replies in the order they are asked for, "\n--\n" between them (a part
// that begins with "~" goes as a plain line). The first reply always begins with the stay word
// (a port reply would send the station to another port and host); its text, and every reply,
// also goes through the port decoding directly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "kit/kit.h"
#include "link/handshake.h"
#include "link/server_clock.h"
#include "link/ssocket.h"
#include "link/station_setup.h"
#include "peer.h"
#include "results/text_helpers.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/launcher.h"

namespace {

fuzz::Peer& peer() {
    static fuzz::Peer p;
    return p;
}

// The port reply's decoding as the sequence does it: "host;port" or a port alone.
void portReply(const std::string& reply) {
    std::vector<std::string> pieces = results::astr2Array(reply, ";");
    if (pieces.size() > 1) {
        rt::trim(pieces[0]);
        net::portNumber(pieces[1]);
    } else if (!pieces.empty()) {
        net::portNumber(pieces[0]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzz::quietRuntime();
        kit::setMessageHook([](const std::string&, const std::string&) {});
        net::setTiming({100, 1, 0});
        return true;
    }();
    (void)ready;
    if (size > 1 << 15) return 0;
    std::vector<std::string> in = fuzz::parts(data, size, 24);
    for (const std::string& reply : in) {
        portReply(reply);
        net::versionText(reply);
        net::ticketText(reply);
    }
    if (in[0].rfind(net::kStayWord, 0) != 0) in[0] = net::kStayWord + in[0];

    rt::HashRef settings = rt::newHash();
    settings->set("ip", "127.0.0.1");
    settings->set("port", std::to_string(peer().port()));
    settings->set("dev", "FUZZ");
    settings->set("idRSA", "");
    rt::declarePublic("oMain", settings);
    net::resetHandshakeCounters();
    net::resetServerClock();

    peer().script(fuzz::replyLines(in, 0));
    try {
        net::inetConnection(rt::Value(), rt::Value());
        shell::getMainOptions();
    } catch (const rt::Quit&) {
        // A station the replies do not accept ends the program: the end of this input.
    }
    rt::Value sock = rt::readPublic("oSocket");
    if (sock.isObject()) net::destroy(sock.object());
    rt::declarePublic("oSocket");
    peer().endInput();
    return 0;
}
