#include "link/server_time.h"

#include <optional>

#include "link/server_clock.h"
#include "link/ssocket.h"
#include "results/clock.h"
#include "results/time_of_day.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/object.h"
#include "rt/registry.h"

namespace net {

namespace {

constexpr double kResyncAfter = 10;  // seconds between readings beyond which the server is asked

// One "GST" exchange on oSocket. A missing reply is the run-time error of taking its parts;
// a substitute text from the handler is used in its place.
std::string clockReply() {
    rt::Value sock = rt::readPublic("oSocket");
    std::optional<std::string> reply;
    if (sock.isObject()) {
        send(sock.object(), "GST");
        reply = receive(sock.object());
    }
    if (reply) return *reply;
    rt::Value v = rt::argError(1110, "SUBSTR", {rt::Value(), rt::Value(9)});
    return std::string(v.text());
}

// The date part of a clock reply (from its ninth character on), read as dd/mm/yyyy.
rt::Date replyDate(const std::string& reply) {
    rt::setDateFormat("dd/mm/yyyy");
    return rt::ctod(reply.size() > 8 ? std::string_view(reply).substr(8) : std::string_view());
}

// The title of the main module's window, when it has made one.
void setMainWindowTitle(const char* title) {
    if (!rt::hasPublic("OWIN")) return;
    rt::Value owin = rt::readPublic("OWIN");
    if (owin.isObject()) rt::send(owin, "_cTitle", {rt::Value(title)});
}

}  // namespace

double svrSeconds() {
    ServerClock& c = serverClock();
    double now = results::Clock::secondsOfDay();
    // The local clock ran back (local midnight, a clock change) or the last reading is too old.
    if (now < c.lastUseSeconds || now > c.lastUseSeconds + kResyncAfter) {
        setMainWindowTitle(kClockDriftTitle);
        std::string reply = clockReply();
        c.syncDate = replyDate(reply);
        c.syncTime = reply.substr(0, 8);
        c.syncSeconds = results::Clock::secondsOfDay();
        c.lastUseSeconds = c.syncSeconds;
        setMainWindowTitle(kMainTitle);
        now = results::Clock::secondsOfDay();
    }
    c.lastUseSeconds = now;
    return now - c.syncSeconds;
}

std::string svrTime() {
    double elapsed = svrSeconds();
    return results::timeAsString(elapsed + results::timeAsSeconds(serverClock().syncTime));
}

rt::Date sDate() {
    rt::setDateFormat("dd/mm/yyyy");
    ServerClock& c = serverClock();
    if (c.syncDate.empty()) c.syncDate = replyDate(clockReply());
    return c.syncDate;
}

rt::Date svrDate() {
    rt::Value sock = rt::readPublic("oSocket");
    if (!sock.isObject()) return {};
    return rt::ctod(sock.object()->slot(SS_CNEWDATE).text());
}

namespace {

void registerServerTime() {
    rt::defineFunction("SVRSECONDS", [](rt::Args&) -> rt::Value { return rt::Value(svrSeconds()); });
    rt::defineFunction("SVRTIME", [](rt::Args&) -> rt::Value { return rt::Value(svrTime()); });
    rt::defineFunction("SDATE", [](rt::Args&) -> rt::Value { return rt::Value(sDate()); });
    rt::defineFunction("SVRDATE", [](rt::Args&) -> rt::Value { return rt::Value(svrDate()); });
    // The keep-alive is switched off for the whole run: nothing to do.
    rt::defineFunction("PING", [](rt::Args&) -> rt::Value { return {}; });
}

const rt::SurfaceRegistrar registrar(registerServerTime);

}  // namespace

}  // namespace net
