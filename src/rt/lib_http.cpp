// The HTTP client class TIPCLIENTHTTP for run-time modules:
//
//   oHttp := TIPClientHTTP():New(cUrl)
//   oHttp:nConnTimeout := 3000            // ms: connect, and the longest wait for data
//   oHttp:nRequestTimeout := 20000        // ms: the whole request (default 60000)
//   oHttp:nMaxBodySize := 1048576         // bytes: the largest body taken (default 16 MB)
//   oHttp:hFields["X-Station"] := "001"   // request headers
//   IF oHttp:Open()                       // connects (TLS included); false when it cannot
//      IF oHttp:Get()                     // or oHttp:Post(cBody | hForm, [cTarget])
//         ? oHttp:nReplyCode, oHttp:cReplyDescr, oHttp:hHeaders["Content-Type"]
//         ? oHttp:ReadAll()
//      ENDIF
//      oHttp:Close()
//   ENDIF
//
// Get and Post give true when the server replied, whatever the status; nReplyCode tells the
// status. ReadAll gives the reply's body (making a GET first when no request was made yet).
// TLS certificates are always checked. A request that passes a time-out, or whose body passes
// nMaxBodySize, fails (false). While Open or a request waits, the GUI's events are dispatched
// as by SYSREFRESH, so timers run and windows repaint; a request of the same object started
// meanwhile (by a timer's action) fails at once.
#include <algorithm>
#include <memory>
#include <string>

#include "rt/event_dispatch.h"
#include "rt/http_client.h"
#include "rt/object.h"
#include "rt/registry.h"

namespace rt {

namespace {

struct HttpObject : Object {
    using Object::Object;
    std::string url;
    std::string body;
    bool replied = false;
    bool waiting = false;  // Open or a request is under way
    std::string lastError;
};

enum Slot : size_t {
    kConnTimeout, kFields, kHeaders, kReplyCode, kReplyDescr, kReply, kUserAgent, kLastError,
    kRequestTimeout, kMaxBodySize
};

// Marks the object busy for the length of one wait on the network.
class Waiting {
public:
    explicit Waiting(HttpObject& st) : st_(st) { st_.waiting = true; }
    ~Waiting() { st_.waiting = false; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    HttpObject& st_;
};

constexpr const char* kBusy = "a request of this object is still under way";

HttpObject& state(const ObjectRef& self) { return static_cast<HttpObject&>(*self); }

const Value& arg(const Args& a, size_t i) {
    static const Value none;
    return i < a.size() ? a[i] : none;
}

void setFailure(const ObjectRef& self, const std::string& why) {
    state(self).lastError = why;
    self->slot(kLastError) = why.empty() ? 0 : -1;
}

// A positive number of a member, else the default.
double positive(const ObjectRef& self, Slot slot, double byDefault) {
    const Value& v = self->slot(slot);
    return v.isNumber() && v.num() > 0 ? v.num() : byDefault;
}

long timeoutOf(const ObjectRef& self) {
    return static_cast<long>(std::min(positive(self, kConnTimeout, 5000), 1e9));
}

// The request's URL: the object's, with the target a module gives to Get or Post.
std::string targetUrl(const ObjectRef& self, const Value& target) {
    const std::string& url = state(self).url;
    return target.isText() && !target.text().empty() ? http::withTarget(url, std::string(target.text()))
                                                     : url;
}

Value request(const ObjectRef& self, std::string method, const Value& target, std::string body) {
    HttpObject& st = state(self);
    if (st.waiting) {
        setFailure(self, kBusy);
        return false;
    }
    Waiting waiting(st);
    st.replied = false;
    st.body.clear();
    http::Request req;
    req.method = std::move(method);
    req.url = targetUrl(self, target);
    req.timeoutMs = timeoutOf(self);
    req.totalTimeoutMs = static_cast<long>(
        std::min(positive(self, kRequestTimeout, double(http::kDefaultTotalTimeoutMs)), 1e9));
    req.maxBody = static_cast<long long>(
        std::min(positive(self, kMaxBodySize, double(http::kDefaultMaxBody)), 1e18));
    req.whileWaiting = dispatchEvents;
    req.body = std::move(body);
    const Value& ua = self->slot(kUserAgent);
    if (ua.isText()) req.userAgent = std::string(ua.text());
    bool typeGiven = false;
    const Value& fields = self->slot(kFields);
    if (fields.isHash())
        for (const auto& [name, value] : fields.hash()->items) {
            std::string text = value.isText()     ? std::string(value.text())
                               : value.isNumber() ? std::to_string(value.integer())
                                                  : std::string();
            req.headers.emplace_back(name, text);
            typeGiven = typeGiven || upper(name) == "CONTENT-TYPE";
        }
    if (req.method == "POST" && !typeGiven)
        req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");

    http::Reply reply;
    std::string error;
    auto headers = newHash();
    if (!http::perform(req, reply, &error)) {
        self->slot(kHeaders) = headers;
        self->slot(kReplyCode) = 0;
        self->slot(kReplyDescr) = "";
        self->slot(kReply) = "";
        setFailure(self, error);
        return false;
    }
    for (const auto& [name, value] : reply.headers) {
        if (headers->has(name)) headers->set(name, std::string(headers->at(name).text()) + ", " + value);
        else headers->set(name, value);
    }
    self->slot(kHeaders) = headers;
    self->slot(kReplyCode) = Value::number(double(reply.status), 0);
    self->slot(kReplyDescr) = reply.reason;
    self->slot(kReply) = reply.statusLine;
    st.body = std::move(reply.body);
    st.replied = true;
    setFailure(self, "");
    return true;
}

// A POST body: a text as it is, a hash (or an array of {key, value} pairs) form-encoded.
std::string postBody(const Value& data) {
    auto textOf = [](const Value& v) {
        return v.isText() ? std::string(v.text()) : v.isNumber() ? std::to_string(v.integer()) : std::string();
    };
    if (data.isText()) return std::string(data.text());
    std::vector<std::pair<std::string, std::string>> fields;
    if (data.isHash())
        for (const auto& [k, v] : data.hash()->items) fields.emplace_back(k, textOf(v));
    if (data.isArray())
        for (const Value& pair : data.array()->items)
            if (pair.isArray() && pair.array()->size() >= 2)
                fields.emplace_back(textOf(pair.array()->at(1)), textOf(pair.array()->at(2)));
    return http::formEncode(fields);
}

ClassRef buildClass() {
    auto c = std::make_shared<Class>("TIPClientHTTP");
    c->addMember("nConnTimeout", 5000);
    c->addMember("hFields", newHash());
    c->addMember("hHeaders", newHash());
    c->addMember("nReplyCode", 0);
    c->addMember("cReplyDescr", "");
    c->addMember("cReply", "");
    c->addMember("cUserAgent", "");
    c->addMember("nLastError", 0);
    c->addMember("nRequestTimeout", Value::number(double(http::kDefaultTotalTimeoutMs), 0));
    c->addMember("nMaxBodySize", Value::number(double(http::kDefaultMaxBody), 0));

    // New(cUrl): further arguments (a trace, credentials) are accepted and not used; user
    // and password may stand in the URL.
    c->addMethod("New", [](const ObjectRef& self, Args& a) -> Value {
        if (arg(a, 0).isText()) state(self).url = std::string(arg(a, 0).text());
        return self;
    });
    c->addMethod("Open", [](const ObjectRef& self, Args& a) -> Value {
        if (state(self).waiting) {
            setFailure(self, kBusy);
            return false;
        }
        Waiting waiting(state(self));
        if (arg(a, 0).isText()) state(self).url = std::string(arg(a, 0).text());
        std::string error;
        bool ok = http::canConnect(state(self).url, timeoutOf(self), &error, dispatchEvents);
        setFailure(self, ok ? "" : error);
        return ok;
    });
    c->addMethod("Get", [](const ObjectRef& self, Args& a) -> Value {
        return request(self, "GET", arg(a, 0), {});
    });
    c->addMethod("Post", [](const ObjectRef& self, Args& a) -> Value {
        return request(self, "POST", arg(a, 1), postBody(arg(a, 0)));
    });
    c->addMethod("ReadAll", [](const ObjectRef& self, Args&) -> Value {
        if (!state(self).replied && !request(self, "GET", {}, {}).logical()) return {};
        return state(self).body;
    });
    c->addMethod("Close", [](const ObjectRef& self, Args&) -> Value {
        state(self).replied = false;
        state(self).body.clear();
        return true;
    });
    c->addMethod("LastErrorMessage", [](const ObjectRef& self, Args&) -> Value {
        return state(self).lastError;
    });
    c->setFactory([](const ClassRef& k) -> ObjectRef { return std::make_shared<HttpObject>(k); });
    return c;
}

void registerHttp() {
    static ClassRef cls = buildClass();
    defineClass(cls);
}

const SurfaceRegistrar registrar(registerHttp);

}  // namespace

}  // namespace rt
