// Loopback servers for the tests of the runtime's mail and HTTP client, each a Python script
// of servers/ run by Debian's python3 (whose packages hold aiosmtpd) as a child process for
// the object's lifetime.
#pragma once

#include <memory>
#include <string>

#include "rt/value.h"
#include "support/child_process.h"

namespace test {

// An SMTP server (aiosmtpd) that keeps every message it receives. With a user, it requires
// authentication with that user and password; with a certificate and key, it offers STARTTLS.
class SmtpSink {
public:
    explicit SmtpSink(const std::string& user = "", const std::string& password = "",
                      const std::string& cert = "", const std::string& key = "");
    ~SmtpSink();
    bool ready() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& dir() const { return dir_; }
    // The n-th message received (1 first), waiting up to `waitMs` for it; no value when none
    // came. A hash: "from", "rcpt" (array), "subject" (decoded, UTF-8), "to", "cc", "body",
    // "attachments" (array of hashes "name", "hex"), "raw" (the message as received).
    rt::Value message(int n, int waitMs = 5000) const;

private:
    std::string dir_;
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
};

// An HTTP server (http.server; see servers/http_echo.py for its paths). With a certificate
// and key, HTTPS.
class HttpEcho {
public:
    explicit HttpEcho(const std::string& cert = "", const std::string& key = "");
    bool ready() const { return child_.ready(); }
    // "http://127.0.0.1:PORT" (https with a certificate).
    std::string base() const;

private:
    bool tls_;
    ChildProcess child_;
};

// A self-signed certificate for 127.0.0.1 (openssl), written as cert.pem and key.pem into
// `dir`. False when it could not be made.
bool makeSelfSignedCertificate(const std::string& dir);

}  // namespace test
