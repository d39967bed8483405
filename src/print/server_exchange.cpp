/*
 * Finds the connection object in oSocket, sends one request over it and takes the reply, and
 * writes the dialog's numbers into SQL text.
 */
#include "print/server_exchange.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "link/ssocket.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace print {

rt::ObjectRef connectionObject(std::string_view operation) {
    const rt::Value& sock = rt::publicVar("oSocket");
    if (sock.isObject()) return sock.object();
    rt::argError(1099, operation, {sock});
    return nullptr;
}

std::optional<std::string> exchange(const rt::ObjectRef& sock, const std::string& request) {
    if (net::send(sock, request) <= 0) return std::nullopt;
    return net::receive(sock);
}

std::string sqlNumber(double n) {
    if (!std::isfinite(n)) return "0";
    if (n == std::trunc(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
    char buf[40];
    // Tries 15, 16, then 17 significant digits and keeps the first text that reads back as the
    // same double, so 0.1 stops at 15 digits as "0.1".
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, n);
        if (std::strtod(buf, nullptr) == n) break;
    }
    return buf;
}

}  // namespace print
