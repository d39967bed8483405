// HTTP requests on libcurl: what the class TIPCLIENTHTTP sends and receives.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rt::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// What a request's bounds are when none (or one of 0 or less) is given.
constexpr long kDefaultTotalTimeoutMs = 60000;
constexpr long long kDefaultMaxBody = 16LL * 1024 * 1024;
// The longest slice of a wait between two runs of a request's whileWaiting.
constexpr long kSliceMs = 20;

struct Request {
    std::string method = "GET";  // GET or POST
    std::string url;             // http:// or https:// only
    Headers headers;             // sent as they are; a header here replaces curl's own
    std::string body;            // the POST body
    std::string userAgent;       // none sent when empty
    // Connect time-out, and the longest wait with no byte moving either way.
    long timeoutMs = 5000;
    // The longest the whole request may take, from the connect to the body's last byte.
    long totalTimeoutMs = kDefaultTotalTimeoutMs;
    // The largest body taken; a longer one fails the request.
    long long maxBody = kDefaultMaxBody;
    // Run between slices of at most kSliceMs of the wait (the GUI's event dispatch); what it
    // throws ends the request and comes out of perform.
    std::function<void()> whileWaiting;
};

struct Reply {
    long status = 0;
    std::string statusLine;  // "HTTP/1.1 200 OK"
    std::string reason;      // "OK"
    Headers headers;         // in the order received, names as the server wrote them
    std::string body;
};

// Runs the request. TLS certificates and host names are always checked against the system's
// trusted authorities; redirects are not followed (they are replies like any other). False
// when no whole reply arrived (bad URL, connect failure, TLS failure, a time-out, a body
// larger than maxBody), with the reason in `error`.
bool perform(const Request& req, Reply& reply, std::string* error = nullptr);

// Connects to the URL's server (TLS handshake included) within the time-out and disconnects:
// whether a request could be made now. `whileWaiting` as for a request.
bool canConnect(const std::string& url, long timeoutMs, std::string* error = nullptr,
                const std::function<void()>& whileWaiting = {});

// True for an http:// or https:// URL that curl can parse.
bool validUrl(const std::string& url);

// "k=v&k2=v2" with keys and values percent-encoded.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

// The URL with its path and query replaced by `target` when it begins with "/", else with its
// query replaced by `target` (a leading "?" dropped). Empty when the URL is not valid.
std::string withTarget(const std::string& url, const std::string& target);

}  // namespace rt::http
