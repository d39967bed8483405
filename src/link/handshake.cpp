/*
 * Drives the INETCONNECTION sequence: inetConnection loops over runOnce, which opens oSocket,
 * negotiates the port with "GPA", identifies the client, reads the server clock, sends the station
 * and agency data and logs the user in, writing each step onto the step label. Every request goes
 * through exchange, whose relinked flag makes the run return Done at once. Failed steps return
 * Restart after raising counters shared by all runs; inetConnection then destroys the run's socket
 * through `current` and loops.
 */
#include "link/handshake.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "kit/kit.h"
#include "link/number_text.h"
#include "link/server_clock.h"
#include "link/settings_access.h"
#include "link/ssocket.h"
#include "link/station_setup.h"
#include "link/status_label.h"
#include "results/clock.h"
#include "results/text_helpers.h"
#include "results/utilities.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/json.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace net {

namespace {

// Done ends inetConnection's loop; Restart makes it destroy the run's socket and call runOnce
// again.
enum class Outcome { Done, Restart };

// One request and its reply. `relinked` is set when the write failed and the reconnection
// rule has already run a whole new sequence: the run that sent the request is then over.
struct Exchange {
    bool relinked = false;
    std::optional<std::string> reply;
    bool empty() const { return !reply || reply->empty(); }
};

Exchange exchange(const rt::ObjectRef& sock, const std::string& request) {
    // A write result of -2 marks the relinked case; no receive follows, so the reply stays empty.
    if (sendInSequence(sock, request) == -2) return {true, std::nullopt};
    return {false, receive(sock)};
}

// The box is shown first, then the process quits with status 0.
[[noreturn]] void stop(std::string_view text) {
    kit::stopBox(text);
    rt::quit(0);
}

// Sets a step text and lets the GUI draw it.
void show(const rt::Value& label, std::string_view text) {
    setLabelText(label, text);
    kit::sysRefresh();
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The configured port as text (a number stored in the table reads as its digits).
std::string portSetting() {
    rt::Value v = setting("port");
    if (v.isNumber()) return std::to_string(v.integer());
    return std::string(v.text());
}

// The restart rule: the counter is read, then increased; past ten failures the program ends.
Outcome restartRule() {
    // Post-increment: the check sees the old value, so failures with 0 to 9 before them restart
    // and the eleventh stops.
    int before = handshakeCounters().restarts++;
    if (before > 9) stop("Error con la conexión, intente de nuevo");
    return Outcome::Restart;
}

std::string portLine(long long port, std::string_view source) {
    std::string digits = std::to_string(port);
    // The port's digits are padded on the left to the configured text's width when that is longer,
    // e.g. port 8080 from " 8080" fills five places.
    return "Conectando con el puerto " + rt::padL(digits, std::max(source.size(), digits.size()));
}

// The value is clamped to INT_MAX before narrowing, so it cannot wrap.
int portArg(long long p) { return static_cast<int>(std::min<long long>(p, INT_MAX)); }

// One run of the sequence. `current` receives each object made, so a restart can release it.
Outcome runOnce(const rt::Value& stepLabel, const rt::Value& portLabel, rt::ObjectRef& current) {
    std::string portText = portSetting();
    long long port = portNumber(portText);
    std::vector<std::string> hosts = results::astr2Array(settingText("ip"), ";");
    std::string host = hosts.empty() ? std::string() : hosts.front();  // the others are unused

    // `current` is set before connecting, so a Restart can destroy this socket whichever later
    // step fails.
    rt::ObjectRef sock = current = newSocket();
    rt::publicVar("oSocket") = sock;
    sock->slot(SS_OLBL) = stepLabel;
    sock->slot(SS_OLBL1) = portLabel;
    connect(sock, portArg(port), host);
    ::mkdir(std::string(sock->slot(SS_CPATH).text()).c_str(), 0777);  // the day directory; failure ignored

    show(stepLabel, "Obteniendo puerto");
    Exchange r = exchange(sock, "GPA");
    // The reconnection already ran a whole sequence, so this run ends as Done without its own
    // steps.
    if (r.relinked) return Outcome::Done;
    if (!r.reply) {
        // Pre-increment: the first three missing replies restart; the fourth stops the program.
        if (++handshakeCounters().portAttempts < 4) return Outcome::Restart;
        stop("Error obteniendo puerto");
    }
    // Any other reply names the endpoint: "srv;9001" gives host srv and port 9001, and a reply
    // without ';' gives only the port.
    if (!startsWith(*r.reply, kStayWord)) {
        std::vector<std::string> pieces = results::astr2Array(*r.reply, ";");
        destroy(sock);
        if (pieces.size() > 1) {
            portText = pieces[1];
            host = rt::trim(pieces[0]);
        } else {
            portText = pieces[0];
        }
        port = portNumber(portText);
        // A port text without leading digits reads as 0; nInetCount counts these, and the sixth
        // stops the program.
        if (port == 0) {
            rt::Value& count = rt::publicVar("nInetCount");
            count = rt::Value(count.num() + 1);
            if (count.num() > 5) stop("Error de conexion");
            return Outcome::Restart;
        }
        sock = current = newSocket();
        rt::publicVar("oSocket") = sock;
        connect(sock, portArg(port), host);
    }

    const std::string os = results::osName();
    Exchange version;
    // /OS and VER are sent twice, and only the second VER reply is kept; an empty VER reply in
    // either pass restarts.
    for (int pass = 0; pass < 2; ++pass) {
        sock->slot(SS_LCONNET2SERVER) = true;
        setLabelText(portLabel, portLine(port, portText));
        show(stepLabel, "Identificandose 1/3");
        if (exchange(sock, "/OS" + os).relinked) return Outcome::Done;
        show(stepLabel, "Identificandose 2/3");
        version = exchange(sock, "VER");
        if (version.relinked) return Outcome::Done;
        if (version.empty()) return restartRule();
    }
    sock->slot(SS_CVERSION) = versionText(*version.reply);
    sock->slot(SS_CLIENTVERSION) = kClientVersion;

    show(stepLabel, "Identificandose 3/3");
    Exchange id = exchange(sock, std::string("IDV") + kClientVersion);
    if (id.relinked) return Outcome::Done;
    if (id.empty()) return restartRule();

    show(stepLabel, "Obteniendo fecha y hora del servidor");
    Exchange clock = exchange(sock, "GST");
    if (clock.relinked) return Outcome::Done;
    if (clock.empty()) return restartRule();
    const std::string& c = *clock.reply;
    rt::setDateFormat("dd/mm/yyyy");
    // The reply carries hh:mm:ss in its first eight characters and the date from the ninth; a
    // reply of eight characters or fewer gives an empty date.
    rt::Date date = rt::ctod(c.size() > 8 ? std::string_view(c).substr(8) : std::string_view());
    sock->slot(SS_DNEWDATE) = date;
    // The clock is synchronised even with an empty date, before that case restarts; the local
    // seconds mark when the reply arrived.
    setServerClock(date, c.substr(0, 8), results::Clock::secondsOfDay());
    if (date.empty()) return restartRule();
    sock->slot(SS_CNEWDATE) = rt::dtoc(date);

    show(stepLabel, "Obteniendo parametros de la estación");
    rt::HashRef login = rt::newHash();
    // sendIpInf fills `login`; a false result ends the run as Done, not as a restart.
    if (!sendIpInf(login)) return Outcome::Done;

    Exchange agency =
        exchange(sock, "002" + std::string(sock->slot(SS_CAGENCIA).text()) +
                           std::string(sock->slot(SS_CID).text()));
    if (agency.relinked) return Outcome::Done;
    if (agency.empty()) return restartRule();
    const std::string& a = *agency.reply;
    // Fixed positions: the last 40 characters, 40 from offset 4, 3 from offset 84 and all from
    // offset 170. A 60-character reply fills the first two and leaves the others empty.
    sock->slot(SS_CNOMBRE_INTERNO) = a.size() > 40 ? a.substr(a.size() - 40) : a;
    sock->slot(SS_CNOMBRE) = a.size() > 4 ? a.substr(4, 40) : std::string();
    sock->slot(SS_CADUCAN) = a.size() > 84 ? a.substr(84, 3) : std::string();
    sock->slot(SS_CSID) = a.size() > 170 ? a.substr(170) : std::string();

    setSetting("lbl", stepLabel);
    setSetting("lbl1", portLabel);

    Exchange user;
    {
        // The request carries the password; errors raised while it is built or sent (the
        // reconnection of a failed write included) are logged with their arguments masked.
        rt::FrameGuard frame("tarvelino.prg", kLoginRequestFrame);
        user = exchange(sock, "USR" + rt::jsonEncode(login));
    }
    if (user.relinked) return Outcome::Done;
    // A missing reply or text that does not decode as JSON stores an empty value under datainfo;
    // the run still ends as Done.
    rt::Value info;
    if (user.reply) {
        bool ok = false;
        rt::Value decoded = rt::jsonDecode(*user.reply, &ok);
        if (ok) info = decoded;
    }
    setSetting("datainfo", info);
    return Outcome::Done;
}

// A namespace-scope object built at static initialisation, handing defineInetConnection to the
// registrar.
const rt::SurfaceRegistrar registrar(defineInetConnection);

}  // namespace

void defineInetConnection() {
    rt::defineFunction("INETCONNECTION", [](rt::Args& args) {
        // Missing arguments become empty values; the function returns an empty value.
        inetConnection(args.size() > 0 ? args[0] : rt::Value(),
                       args.size() > 1 ? args[1] : rt::Value());
        return rt::Value();
    });
}

void inetConnection(const rt::Value& stepLabel, const rt::Value& portLabel) {
    for (;;) {
        // Fresh for each run, so only that run's latest socket is destroyed on Restart.
        rt::ObjectRef current;
        if (runOnce(stepLabel, portLabel, current) == Outcome::Done) return;
        if (current) destroy(current);  // the failed attempt's connection goes with it
    }
}

HandshakeCounters& handshakeCounters() {
    // A function-local static: one set of counters for the process, kept across calls of
    // inetConnection.
    static HandshakeCounters counters;
    return counters;
}

void resetHandshakeCounters() {
    handshakeCounters() = HandshakeCounters{};
    rt::publicVar("nInetCount") = 0;
}

long long portNumber(std::string_view text) {
    // With no non-blank character, i is npos and the loop does not run, giving 0. Each step is
    // capped at INT_MAX, so "99999999999" gives 2147483647 rather than overflowing.
    size_t i = text.find_first_not_of(' ');
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = std::min<long long>(n * 10 + (text[i] - '0'), INT_MAX);
    return n;
}

std::string versionText(std::string_view reply) {
    auto part = [](std::string_view s) {
        return zeroPadded(static_cast<long long>(rt::val(s, false)), 2);
    };
    // The parts are the first two, the next two and the last two characters; a reply of two
    // characters or fewer serves whole as both first and last part, with an empty middle.
    std::string_view last = reply.size() > 2 ? reply.substr(reply.size() - 2) : reply;
    std::string_view first = reply.substr(0, std::min<size_t>(2, reply.size()));
    std::string_view middle = reply.size() > 2 ? reply.substr(2, 2) : std::string_view();
    return part(first) + "." + part(middle) + "." + part(last);
}

}  // namespace net
