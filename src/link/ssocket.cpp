#include "link/ssocket.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "kit/kit.h"
#include "link/connection.h"
#include "link/frame.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace net {

namespace {

constexpr int kLeastTimeoutMs = 50000;
constexpr int kDefaultPort = 12528;

struct SocketObject : rt::Object {
    using rt::Object::Object;
    Connection conn;
    int timeoutMs = 0;
    // Kept from request to request, so that a large request does not take fresh pages each
    // time (on this kind of system a fresh page costs far more than rewriting one): the room the
    // frame is made in, and the text cOutBuffer held until Receive emptied it. Neither is kept
    // when a request needs less than half of it, so neither outgrows about twice the last
    // request (which cSend holds anyway).
    std::string frameRoom;
    rt::Value spareOut;
    // Set when this object's link was found closed by its peer before a request, and the
    // request went out on the new link of the connection sequence: that object's. A caller
    // still holding this one has its request's reply, and what follows, from there.
    rt::ObjectRef successor;
};

// An output buffer from this size on is kept for the next request's frame.
constexpr size_t kSpareOutFrom = 1024 * 1024;

Timing& timingState() {
    static Timing t;
    return t;
}

SocketObject* native(const rt::ObjectRef& obj) {
    auto* s = dynamic_cast<SocketObject*>(obj.get());
    if (!s) rt::argError(1099, "SSOCKET", {obj ? rt::Value(obj) : rt::Value()});
    return s;
}

// The object whose link carries this one's exchanges now (see successor).
const rt::ObjectRef& live(const rt::ObjectRef& obj) {
    const rt::ObjectRef* at = &obj;
    while (auto* s = dynamic_cast<SocketObject*>(at->get())) {
        if (!s->successor) break;
        at = &s->successor;
    }
    return *at;
}

// Empty in the runtime's sense: no value, blank text, 0, false, empty date, list or hash.
bool isEmptyValue(const rt::Value& v) {
    switch (v.type()) {
        case rt::Type::U: return true;
        case rt::Type::C: return v.text().find_first_not_of(" \t\r\n") == std::string::npos;
        case rt::Type::N: return v.num() == 0;
        case rt::Type::L: return !v.logical();
        case rt::Type::D: return v.date().empty();
        case rt::Type::A: return v.array()->size() == 0;
        case rt::Type::H: return v.hash()->items.empty();
        default: return false;
    }
}

// The settings table when it exists as a hash.
rt::HashRef settings() {
    if (!rt::hasPublic("oMain")) return nullptr;
    const rt::Value& m = rt::publicVar("oMain");
    return m.isHash() ? m.hash() : nullptr;
}

std::string dayDirectory() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "data/%02d%02d%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

// A failed write: the connection sequence runs again when it has completed once (its labels
// are stored); before that the program ends without a message.
void reconnectOrQuit() {
    rt::HashRef main = settings();
    rt::Value lbl = main && main->has("lbl") ? main->items["lbl"] : rt::Value();
    if (isEmptyValue(lbl)) rt::quit(0);
    rt::Value lbl1 = main->has("lbl1") ? main->items["lbl1"] : rt::Value();
    rt::call("INETCONNECTION", {lbl, lbl1});
}

// A message the class lacks: Error answers it when the object holds a handle; otherwise it is
// the runtime's own error.
rt::Value unknownMessage(const rt::ObjectRef& self, const std::string& message, rt::Args&) {
    if (!self->slot(SS_OSOCKET).isNil()) return rt::Value(errorText(self));
    bool assign = message.size() > 1 && message[0] == '_';
    rt::ErrorSpec e;
    e.genCode = assign ? rt::EG_NOVARMETHOD : rt::EG_NOMETHOD;
    e.subCode = assign ? 1005 : 1004;
    e.description = assign ? "No exported variable" : "No exported method";
    e.operation = message;
    e.args = rt::newArray({rt::Value(self->className())});
    e.canSubstitute = true;
    return rt::raiseValue(e);
}

rt::Value arg(const rt::Args& args, size_t i) { return i < args.size() ? args[i] : rt::Value(); }

rt::ObjectRef connectTo(const rt::ObjectRef& obj, double port, const std::string& host);

rt::Value methodNew(const rt::ObjectRef& self, rt::Args& args) {
    rt::Value port = arg(args, 0);
    rt::Value host = arg(args, 1);
    return connectTo(self, port.isNumber() ? port.num() : kDefaultPort,
                     host.isText() ? std::string(host.text()) : std::string("localhost"));
}

rt::Value methodSend(const rt::ObjectRef& self, rt::Args& args) {
    rt::Value text = arg(args, 0);
    if (text.isNil()) {
        self->slot(SS_CSEND) = rt::Value();
        return -1;
    }
    if (!text.isText()) return rt::argError(1099, "SEND", args);
    return net::send(self, text.text());
}

rt::Value methodReceive(const rt::ObjectRef& self, rt::Args&) {
    auto reply = receive(self);
    return reply ? rt::Value(std::move(*reply)) : rt::Value();
}

rt::ClassRef buildClass() {
    auto c = std::make_shared<rt::Class>("SSocket");
    const rt::Value none;
    const rt::Value empty("");
    auto list = [] { return rt::Value(rt::newArray()); };
    const std::pair<const char*, rt::Value> members[SS_COUNT] = {
        {"cHost", none}, {"nPort", none}, {"nError", 0}, {"cOutBuffer", none},
        {"cSend", none}, {"lConnected", false}, {"oSocket", none}, {"lDone", none},
        {"nErrorCode", none}, {"cErrorDesc", none}, {"nType", none}, {"oThreadID", none},
        {"cInBuffer", none}, {"nSocketStatus", none}, {"cargo", none}, {"cfg", none},
        {"aSockets", none}, {"IpAddress", none}, {"aTicket", none}, {"aPeos", none},
        {"cAgencia", none}, {"cID", none}, {"cNumTicket", empty}, {"cUserID", empty},
        {"cUsuario", empty}, {"cJugador", empty}, {"cPath", "data"}, {"dNewDate", none},
        {"cNewDate", empty}, {"nITEMS", 0}, {"nTOTALBS", 0}, {"aVentas", list()},
        {"RIF_COMERCIALIZADORA", empty}, {"DIRECCION_COMERCIALIZADORA", empty},
        {"COMERCIALIZADORA", empty}, {"cVersion", "0.00.00"}, {"ClientVersion", "0.00.00"},
        {"cNombre_interno", empty}, {"cNombre", empty}, {"caducan", empty}, {"nPrinter", 0},
        {"nPrnSup", 0}, {"nPrnInf", 0}, {"nPrnIzq", 0}, {"nPrnCols", 0}, {"nPrnBack", 0},
        {"lDirect", 0}, {"nPrnPort", 0}, {"cTicket", empty}, {"aCfg", list()},
        {"aPrnCfg", list()}, {"oLbl", none}, {"oLbl1", none}, {"lConnet2Server", false},
        {"lAllDataSend", false}, {"cUID", empty}, {"cSID", empty},
    };
    for (const auto& [name, def] : members) c->addMember(name, def);

    c->addMethod("New", methodNew);
    c->addMethod("Destroy", [](const rt::ObjectRef& self, rt::Args&) {
        destroy(self);
        return rt::Value();
    });
    c->addMethod("Send", methodSend);
    c->addMethod("Error", [](const rt::ObjectRef& self, rt::Args&) {
        return rt::Value(errorText(self));
    });
    c->addMethod("ErrorNo", [](const rt::ObjectRef& self, rt::Args&) {
        return rt::Value(errorNo(self));
    });
    c->addMethod("Receive", methodReceive);
    c->setUnknownHandler(unknownMessage);
    c->setFactory([](const rt::ClassRef& cls) -> rt::ObjectRef {
        return std::make_shared<SocketObject>(cls);
    });
    return c;
}

void registerNames() { rt::defineClass(socketClass()); }
const rt::SurfaceRegistrar registrar(registerNames);

}  // namespace

rt::ClassRef socketClass() {
    static rt::ClassRef cls = buildClass();
    return cls;
}

rt::ObjectRef newSocket() { return socketClass()->instantiate(); }

rt::ObjectRef connect(const rt::ObjectRef& obj, int port, const std::string& host) {
    return connectTo(obj, port, host);
}

namespace {

// The port is checked as the caller gave it: a number outside the TCP range (2^32 + P
// included) is a failed connect, and nPort and the message keep that number.
rt::ObjectRef connectTo(const rt::ObjectRef& obj, double port, const std::string& host) {
    SocketObject* s = native(obj);
    if (!s) return obj;
    obj->slot(SS_CINBUFFER) = "";
    obj->slot(SS_COUTBUFFER) = "";
    obj->slot(SS_CARGO) = "";
    obj->slot(SS_IPADDRESS) = "";
    obj->slot(SS_CAGENCIA) = "";
    obj->slot(SS_NSOCKETSTATUS) = 1;
    obj->slot(SS_LDONE) = false;
    for (size_t slot : {SS_CFG, SS_ASOCKETS, SS_ATICKET, SS_APEOS})
        obj->slot(slot) = rt::newArray();
    obj->slot(SS_CPATH) = dayDirectory();
    obj->slot(SS_OSOCKET) = rt::Value(static_cast<void*>(&s->conn));
    obj->slot(SS_CHOST) = host;
    obj->slot(SS_NPORT) = port;

    s->timeoutMs = timingState().timeoutOverrideMs > 0 ? timingState().timeoutOverrideMs
                                                       : timeoutMs();
    const int tcpPort = port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
    if (s->conn.connect(host, tcpPort, s->timeoutMs)) return obj;

    obj->slot(SS_NERROR) = -1;
    kit::stopBox("La conexión a internet está inestable...\nNo hay conexion con el puerto:" +
                 rt::trim(rt::str(port)) + "\r\n Direccion: " + host);
    rt::quit(0);
}

}  // namespace

namespace {

// The current connection object, when the public variable holds one.
rt::ObjectRef currentSocket() {
    if (!rt::hasPublic("oSocket")) return nullptr;
    const rt::Value& v = rt::publicVar("oSocket");
    return v.isObject() && dynamic_cast<SocketObject*>(v.object().get()) ? v.object() : nullptr;
}

int sendOn(const rt::ObjectRef& obj, SocketObject* s, std::string_view text);

}  // namespace

int send(const rt::ObjectRef& given, std::string_view text) {
    const rt::ObjectRef obj = live(given);
    SocketObject* s = native(obj);
    if (!s) return -1;
    // A link its peer has closed (a server restarted, or one that gave this station's place to
    // another) would swallow the request: the connection sequence runs first, as for a failed
    // write, and the request goes out on the new link. Nothing went out on the old one, so
    // nothing is sent twice.
    if (s->conn.ended()) {
        const std::string request(text);  // the sequence runs events: the text must outlive it
        s->conn.fail(-2, "Connection closed");
        reconnectOrQuit();
        rt::ObjectRef fresh = currentSocket();
        if (fresh && fresh != obj) {
            s->successor = fresh;
            return sendOn(fresh, native(fresh), request);
        }
        // No new link came: as after a failed write.
        obj->slot(SS_CSEND).assignText(request);
        return -2;
    }
    return sendOn(obj, s, text);
}

int sendInSequence(const rt::ObjectRef& obj, std::string_view text) {
    SocketObject* s = native(obj);
    if (!s) return -1;
    return sendOn(obj, s, text);
}

namespace {

int sendOn(const rt::ObjectRef& obj, SocketObject* s, std::string_view text) {
    obj->slot(SS_CSEND).assignText(text);  // one copy of the text, into the last one's memory
    if (text.size() > kMaxPlainText) {
        obj->slot(SS_COUTBUFFER) = "";
        s->conn.fail(EMSGSIZE, std::strerror(EMSGSIZE));
        return -1;
    }
    requestFrameInto(s->frameRoom, text);
    rt::Value& out = obj->slot(SS_COUTBUFFER);
    if (s->spareOut.isText()) out = std::move(s->spareOut);
    s->spareOut = rt::Value();
    out.assignText(s->frameRoom);
    if (roomToGiveBack(s->frameRoom.capacity(), s->frameRoom.size()))
        std::string().swap(s->frameRoom);
    std::string_view frame = out.text();
    int written = static_cast<int>(frame.size()) + 1;
    if (s->conn.write(frame, "\r\n", s->timeoutMs)) return written;
    reconnectOrQuit();
    return -2;
}

}  // namespace

std::optional<std::string> receive(const rt::ObjectRef& obj) {
    std::string room;
    std::optional<std::string_view> text = receiveInPlace(obj, room);
    if (!text) return std::nullopt;
    if (!room.empty() && text->data() == room.data()) {
        room.resize(text->size());
        return room;
    }
    return std::string(*text);
}

namespace {

// A reply line, its first byte awaited in `slices` slices of `sliceMs`, its escapes reversed and
// given to `take`, which makes the reply of it.
template <class Take>
std::optional<std::string_view> receiveWaiting(const rt::ObjectRef& given, int sliceMs, int slices, Take take) {
    const rt::ObjectRef& obj = live(given);
    SocketObject* s = native(obj);
    if (!s) return std::nullopt;
    obj->slot(SS_CINBUFFER) = "";
    std::optional<std::string_view> reply;
    if (s->conn.waitReadable(sliceMs, slices)) {
        if (auto line = s->conn.readLineInPlace(s->timeoutMs, true)) reply = take(*line);
    } else if (s->conn.errorCode() == -1) {
        // Given up waiting: a reply arriving later must not answer the next request.
        s->conn.shutdown();
    }
    rt::Value& out = obj->slot(SS_COUTBUFFER);
    if (out.isText() && out.text().size() > kSpareOutFrom) s->spareOut = std::move(out);
    out = "";
    obj->slot(SS_CINBUFFER) = "";
    return reply;
}

// A reply line decoded: plain, or inflated into `room`.
template <class R>
std::optional<std::string_view> receiveDecoded(const rt::ObjectRef& obj, R& room, int sliceMs, int slices) {
    return receiveWaiting(obj, sliceMs, slices, [&room](std::span<char> line) {
        return decodeUnescapedReply(std::string_view(line.data(), line.size()), room);
    });
}

}  // namespace

std::optional<std::string_view> receiveInPlace(const rt::ObjectRef& obj, std::string& room) {
    const Timing& t = timingState();
    return receiveDecoded(obj, room, t.sliceMs, t.slices);
}

std::optional<std::span<char>> receiveUnescaped(const rt::ObjectRef& obj) {
    const Timing& t = timingState();
    std::optional<std::span<char>> raw;
    receiveWaiting(obj, t.sliceMs, t.slices, [&raw](std::span<char> line) {
        raw = line;
        return std::optional<std::string_view>();
    });
    return raw;
}

void takeLine(const rt::ObjectRef& obj, Room& room) {
    if (SocketObject* s = native(live(obj))) s->conn.swapLine(room);
}

std::optional<std::string> receiveWithin(const rt::ObjectRef& obj) {
    SocketObject* s = native(live(obj));
    if (!s) return std::nullopt;
    std::string room;
    std::optional<std::string_view> text = receiveDecoded(obj, room, s->timeoutMs, 1);
    if (!text) return std::nullopt;
    return std::string(*text);
}

void destroy(const rt::ObjectRef& obj) {
    SocketObject* s = native(obj);
    if (!s) return;
    obj->slot(SS_LDONE) = true;
    s->conn.close();
    obj->slot(SS_OSOCKET) = rt::Value();
}

std::string errorText(const rt::ObjectRef& given) {
    const rt::ObjectRef& obj = live(given);
    SocketObject* s = native(obj);
    std::string text = s ? s->conn.errorText() : std::string();
    if (s) obj->slot(SS_CERRORDESC) = text;
    return text;
}

int errorNo(const rt::ObjectRef& given) {
    const rt::ObjectRef& obj = live(given);
    SocketObject* s = native(obj);
    int code = s ? s->conn.errorCode() : 0;
    if (s) obj->slot(SS_NERRORCODE) = code;
    return code;
}

int timeoutMs() {
    rt::HashRef main = settings();
    if (!main || !main->has("timeout")) return kLeastTimeoutMs;
    const rt::Value& v = main->items["timeout"];
    double n = v.isText() ? rt::val(v.text(), false) : v.isNumber() ? v.num() : 0;
    if (n < kLeastTimeoutMs) return kLeastTimeoutMs;
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int timeoutOf(const rt::ObjectRef& obj) {
    auto* s = dynamic_cast<SocketObject*>(obj.get());
    return s ? s->timeoutMs : 0;
}

int socketFd(const rt::ObjectRef& obj) {
    auto* s = dynamic_cast<SocketObject*>(obj.get());
    return s ? s->conn.fd() : -1;
}

void setTiming(const Timing& t) { timingState() = t; }
const Timing& timing() { return timingState(); }

}  // namespace net
