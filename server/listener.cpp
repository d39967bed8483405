#include "listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "link/frame.h"

namespace server {

namespace {

// An eight-digit size field plus its compressed stream, escaped: a generous upper bound.
constexpr size_t kMaxLine = 400u * 1024 * 1024;

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// What the console shows of a request: the command, never a login's password (the station
// login, or a query that compares a user's password).
std::string logLine(const std::string& request) {
    if (request.rfind("USR", 0) == 0) return "USR (login)";
    if (request.find("passwd") != std::string::npos) return request.substr(0, 3) + " (user check)";
    return request.size() > 120 ? request.substr(0, 120) + "..." : request;
}

}  // namespace

Listener::Listener(Commands& commands, const std::string& address, int port)
    : commands_(commands) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("bad address " + address);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

Listener::~Listener() {
    if (listenFd_ >= 0) ::close(listenFd_);
}

void Listener::stop() { stopping_ = true; }

void Listener::run() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread([this, fd] { serve(fd); }).detach();
    }
}

void Listener::serve(int fd) {
    std::string buffer;
    ChunkBuffers chunkBuffers;  // kept, so that the chunks of a download reuse their memory
    char chunk[65536];
    for (;;) {
        size_t end = buffer.find("\r\n");
        if (end == std::string::npos) {
            // A line longer than the largest request frame can carry is no request.
            if (buffer.size() > kMaxLine) break;
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        auto request = net::requestText(line);
        std::string reply;
        std::optional<std::string_view> chunkLine;
        if (!request) {
            reply = "ERROR bad frame";
        } else {
            std::fprintf(stderr, "request: %s\n", logLine(*request).c_str());
            try {
                chunkLine = commands_.chunkLine(*request, chunkBuffers);
                if (!chunkLine) reply = commands_.answer(*request);
            } catch (const std::exception& e) {
                chunkLine.reset();
                reply = std::string("ERROR ") + e.what();
            }
        }
        if (chunkLine) {
            if (!writeAll(fd, *chunkLine)) break;
            // The next chunk is built while the station handles this one; should that fail,
            // the next chunk is read when it is asked for.
            try {
                commands_.prepareChunk(*request, chunkBuffers);
            } catch (const std::exception&) {
                chunkBuffers.prepared.clear();
            }
        } else if (!writeAll(fd, commands_.frame(request.value_or(""), reply) + "\r\n")) {
            break;
        }
    }
    ::close(fd);
}

}  // namespace server
