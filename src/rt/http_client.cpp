// HTTP over libcurl, one easy handle per request, run through a multi handle in short slices.
#include "rt/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "rt/curl_global.h"

namespace rt::http {

namespace {

using Clock = std::chrono::steady_clock;

// Deleters for unique_ptr, so each curl handle, header list and URL object is freed on every
// return path, the early failures in perform included.
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

// Aborts a transfer when no byte has moved for the time-out.
struct Idle {
    // Longest pause in milliseconds; moved starts at -1 so the first progress call always records
    // the current count and starts the clock.
    long timeoutMs;
    curl_off_t moved = -1;
    Clock::time_point since = Clock::now();
};

// curl calls this periodically, and a non-zero return aborts the transfer with
// CURLE_ABORTED_BY_CALLBACK. Download and upload counts are summed, so progress either way
// restarts the clock; with timeoutMs 5000, a sum unchanged for 5001 ms returns 1.
int onProgress(void* p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    (void)dltotal;
    (void)ultotal;
    auto* idle = static_cast<Idle*>(p);
    curl_off_t now = dlnow + ulnow;
    if (now != idle->moved) {
        idle->moved = now;
        idle->since = Clock::now();
        return 0;
    }
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idle->since);
    return waited.count() > idle->timeoutMs ? 1 : 0;
}

// The body as it arrives, up to its bound: past it the transfer stops.
struct Body {
    std::string& text;
    size_t most;
    bool tooLong = false;
};

size_t onBody(char* data, size_t size, size_t n, void* p) {
    auto* body = static_cast<Body*>(p);
    // Returning a count other than the one curl passed ends the transfer with a write error, and
    // tooLong lets perform report it as an oversize body. Each append is checked first, so
    // text.size() never exceeds most and the subtraction cannot wrap: with most 10 and 8 bytes
    // held, a 3-byte chunk is refused.
    if (size * n > body->most - body->text.size()) {
        body->tooLong = true;
        return 0;
    }
    body->text.append(data, size * n);
    return size * n;
}

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Header lines as they arrive: a status line starts a new reply (an interim 100 Continue is
// replaced by the final reply); a line that starts with a blank continues the previous value.
size_t onHeader(char* data, size_t size, size_t n, void* p) {
    auto* reply = static_cast<Reply*>(p);
    std::string_view line(data, size * n);
    // Each call gets one line with its CRLF. For "HTTP/1.1 200 OK" the second space gives the
    // reason "OK"; a status line with no second space, such as "HTTP/2 200", leaves the reason
    // empty.
    if (line.substr(0, 5) == "HTTP/") {
        reply->statusLine = trimmed(line);
        reply->headers.clear();
        size_t sp = reply->statusLine.find(' ');
        size_t sp2 = sp == std::string::npos ? sp : reply->statusLine.find(' ', sp + 1);
        reply->reason = sp2 == std::string::npos ? std::string() : reply->statusLine.substr(sp2 + 1);
    } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        if (!reply->headers.empty()) reply->headers.back().second += " " + trimmed(line);
    } else {
        size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            reply->headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return size * n;
}

void common(CURL* h, long timeoutMs, char* errbuf) {
    // Only http and https are allowed for the transfer itself; NOSIGNAL keeps curl from using
    // signals for its time-outs.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Both the peer's certificate and the host name are verified; 2 is the value that checks the
    // host name against the certificate.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
}

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool lacksCharsOfLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;

// Runs one transfer to its end through a multi handle, waiting for it in slices of at most
// kSliceMs and running `between` after each slice, so that the caller's thread can go on with
// other work (the GUI's events) while the transfer waits. The easy handle is taken off the
// multi handle however this ends, an exception of `between` included.
CURLcode runInSlices(CURL* easy, const std::function<void()>& between) {
    MultiPtr multi(curl_multi_init());
    // A multi handle that cannot be made or cannot take the easy handle is reported as out of
    // memory; failures of perform or poll below become CURLE_FAILED_INIT.
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), easy};
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (running == 0) break;
        // Waits for socket activity or the end of the slice, so between runs after each wait of at
        // most kSliceMs.
        if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(kSliceMs), nullptr) != CURLM_OK)
            return CURLE_FAILED_INIT;
        if (between) between();
    }
    int left = 0;
    // The transfer's own result comes from its DONE message; without one the run counts as a
    // failed start.
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) return msg->data.result;
    return CURLE_FAILED_INIT;
}

}  // namespace

bool validUrl(const std::string& url) {
    curlGlobalInit();
    UrlPtr u(curl_url());
    // Fails for text curl cannot parse as a URL; a parsed URL must also have the scheme http or
    // https.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    std::string s = scheme;
    curl_free(scheme);
    return s == "http" || s == "https";
}

std::string withTarget(const std::string& url, const std::string& target) {
    if (!validUrl(url)) return {};
    UrlPtr u(curl_url());
    curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0);
    // "/a/b?x=1" sets path /a/b and query x=1, while "/a" sets path /a and removes the query,
    // since a null part clears it. Both "?x=1" and "x=1" keep the path and set query x=1.
    if (!target.empty() && target[0] == '/') {
        size_t q = target.find('?');
        std::string path = target.substr(0, q);
        if (curl_url_set(u.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) return {};
        std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
        curl_url_set(u.get(), CURLUPART_QUERY, query.empty() ? nullptr : query.c_str(), 0);
    } else {
        std::string query = !target.empty() && target[0] == '?' ? target.substr(1) : target;
        curl_url_set(u.get(), CURLUPART_QUERY, query.empty() ? nullptr : query.c_str(), 0);
    }
    char* out = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return {};
    std::string s = out;
    curl_free(out);
    return s;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    curlGlobalInit();
    EasyPtr h(curl_easy_init());
    std::string out;
    for (const auto& [k, v] : fields) {
        // The easy handle serves only the escaping: {"a b", "1&2"} gives a%20b=1%262, and a failed
        // escape adds an empty key or value.
        char* ek = curl_easy_escape(h.get(), k.data(), static_cast<int>(k.size()));
        char* ev = curl_easy_escape(h.get(), v.data(), static_cast<int>(v.size()));
        if (!out.empty()) out += '&';
        out += std::string(ek ? ek : "") + "=" + (ev ? ev : "");
        curl_free(ek);
        curl_free(ev);
    }
    return out;
}

bool perform(const Request& req, Reply& reply, std::string* error) {
    curlGlobalInit();
    // Cleared first so that no earlier reply survives a failure.
    reply = Reply{};
    if (!validUrl(req.url)) return fail(error, "invalid URL");
    if (req.method != "GET" && req.method != "POST") return fail(error, "unsupported method");
    char errbuf[CURL_ERROR_SIZE] = "";  // outlives the handle that writes into it
    EasyPtr h(curl_easy_init());
    if (!h) return fail(error, "out of memory");
    // A time-out of 0 or less means 5000 ms, used both as the connect time-out and as the idle
    // limit in onProgress.
    long timeout = req.timeoutMs > 0 ? req.timeoutMs : 5000;
    common(h.get(), timeout, errbuf);
    curl_easy_setopt(h.get(), CURLOPT_URL, req.url.c_str());

    // "Expect:" keeps curl from waiting for a 100 Continue before a larger body.
    SlistPtr headers(curl_slist_append(nullptr, "Expect:"));
    for (const auto& [name, value] : req.headers) {
        // A name or value with a line break would smuggle further header lines.
        if (!lacksCharsOfLine(name) || !lacksCharsOfLine(value) || trimmed(name).empty())
            return fail(error, "line break in a header");
        // An empty value is written as "Name;", curl's form for sending a header with no value;
        // "Name:" would instead remove curl's own header of that name.
        std::string line = trimmed(name) + (value.empty() ? ";" : ": " + value);
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get());
    if (!req.userAgent.empty() && lacksCharsOfLine(req.userAgent))
        curl_easy_setopt(h.get(), CURLOPT_USERAGENT, req.userAgent.c_str());
    if (req.method == "POST") {
        curl_easy_setopt(h.get(), CURLOPT_POST, 1L);
        curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        // CURLOPT_POSTFIELDS does not copy the data, so curl reads req.body's buffer until
        // runInSlices returns.
        curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, req.body.data());
    }
    Idle idle{timeout};
    curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, &idle);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS,
                     req.totalTimeoutMs > 0 ? req.totalTimeoutMs : kDefaultTotalTimeoutMs);
    const curl_off_t most = static_cast<curl_off_t>(req.maxBody > 0 ? req.maxBody : kDefaultMaxBody);
    // A body announced larger than the bound is refused before it comes.
    curl_easy_setopt(h.get(), CURLOPT_MAXFILESIZE_LARGE, most);
    // Body and idle live in this stack frame; curl holds pointers to them only until the transfer
    // ends inside runInSlices.
    Body body{reply.body, static_cast<size_t>(most)};
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &reply);

    CURLcode rc = runInSlices(h.get(), req.whileWaiting);
    // On failure the reply is emptied again, so partial headers or body never reach the caller.
    // The idle abort is tested first; an oversize body shows either as onBody's refusal or as
    // curl's own size check.
    if (rc != CURLE_OK) {
        Reply none;
        reply = none;
        if (rc == CURLE_ABORTED_BY_CALLBACK) return fail(error, "time-out: no data received");
        if (body.tooLong || rc == CURLE_FILESIZE_EXCEEDED)
            return fail(error, "reply body larger than " + std::to_string(most) + " bytes");
        // curl's detailed message when it wrote one, else the generic text for the code.
        return fail(error, *errbuf ? errbuf : curl_easy_strerror(rc));
    }
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return true;
}

bool canConnect(const std::string& url, long timeoutMs, std::string* error,
                const std::function<void()>& whileWaiting) {
    curlGlobalInit();
    if (!validUrl(url)) return fail(error, "invalid URL");
    char errbuf[CURL_ERROR_SIZE] = "";  // outlives the handle that writes into it
    EasyPtr h(curl_easy_init());
    if (!h) return fail(error, "out of memory");
    common(h.get(), timeoutMs > 0 ? timeoutMs : 5000, errbuf);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, timeoutMs > 0 ? timeoutMs : 5000);
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    // CONNECT_ONLY stops once the connection, including the TLS handshake for https, is made; the
    // easy handle's cleanup on return closes it.
    curl_easy_setopt(h.get(), CURLOPT_CONNECT_ONLY, 1L);
    CURLcode rc = runInSlices(h.get(), whileWaiting);
    if (rc != CURLE_OK) return fail(error, *errbuf ? errbuf : curl_easy_strerror(rc));
    return true;
}

}  // namespace rt::http
