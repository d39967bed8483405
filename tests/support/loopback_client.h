// The plain TCP side of tests that speak to a server on loopback byte by byte: connect, send
// every byte, read one line.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace support {

// A connection to 127.0.0.1:`port`, or -1. A receive buffer size other than 0 is set before
// the connect (a small one makes the server's writes stall sooner).
inline int connectLoopback(int port, int receiveBuffer = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends every byte; false when the connection refuses some.
inline bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// One line up to CR LF, without it; no value when the connection ends, or is silent for
// `silenceMs`, first.
inline std::optional<std::string> receiveLine(int fd, int silenceMs) {
    std::string line;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
        if (::poll(&p, 1, silenceMs) != 1 || ::recv(fd, &c, 1, 0) != 1) return std::nullopt;
        line.push_back(c);
    }
    line.resize(line.size() - 2);
    return line;
}

}  // namespace support
