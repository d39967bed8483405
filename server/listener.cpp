#include "listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "chunk_pipeline.h"
#include "link/frame.h"

namespace server {

namespace {

// An eight-digit size field plus its compressed stream, escaped: a generous upper bound.
constexpr size_t kMaxLine = 400u * 1024 * 1024;

// With `more`, further bytes of the same reply follow at once: the kernel holds a short tail
// back for them rather than sending it alone (and waiting for its acknowledgement).
bool writeAll(int fd, std::string_view bytes, bool more = false) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done,
                           MSG_NOSIGNAL | (more ? MSG_MORE : 0));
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

void LineBuffer::append(const char* bytes, size_t n) {
    // The lines already taken are dropped before the buffer would grow.
    if (start_ > 0 && buffer_.size() + n > buffer_.capacity()) {
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    buffer_.append(bytes, n);
}

std::optional<std::string> LineBuffer::next() {
    // A CR LF may straddle the bytes searched before and the new ones: the search begins one
    // byte back.
    size_t from = std::max(start_, scanned_ > start_ ? scanned_ - 1 : start_);
    size_t end = buffer_.find("\r\n", from);
    searched_ += (end == std::string::npos ? buffer_.size() : end + 2) - from;
    if (end == std::string::npos) {
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    std::string line = buffer_.substr(start_, end - start_);
    start_ = scanned_ = end + 2;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = scanned_ = 0;
    }
    return line;
}

Listener::Listener(Commands& commands, const std::string& address, int port, int maxConnections)
    : commands_(commands), maxConnections_(maxConnections) {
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
    stopping_ = true;
    if (listenFd_ >= 0) ::close(listenFd_);
    // A shut-down socket ends its thread's wait for a request and fails its writes; the socket
    // itself is closed by that thread, so its number cannot be reused before it is taken out.
    std::unique_lock<std::mutex> lock(mu_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    idle_.wait(lock, [this] { return open_.empty(); });
}

void Listener::stop() { stopping_ = true; }

void Listener::waitIdle() {
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [this] { return open_.empty(); });
}

void Listener::run() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Past the cap, or without a thread to serve it, this one connection is refused.
        std::lock_guard<std::mutex> lock(mu_);
        if (static_cast<int>(open_.size()) >= maxConnections_) {
            ::close(fd);
            continue;
        }
        open_.insert(fd);
        try {
            std::thread([this, fd] {
                serve(fd);
                std::lock_guard<std::mutex> done(mu_);
                open_.erase(fd);
                ::close(fd);
                idle_.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            open_.erase(fd);
            ::close(fd);
        }
    }
}

void Listener::serve(int fd) {
    LineBuffer buffer;
    ChunkPipeline chunks(commands_, chunkBuffers_);  // so that the chunks of a download reuse memory
    FileBuffers fileBuffers;    // and the module and image files fetched one after another
    char chunk[65536];
    for (;;) {
        std::optional<std::string> next = buffer.next();
        if (!next) {
            // A line longer than the largest request frame can carry is no request.
            if (buffer.pending() > kMaxLine) break;
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        const std::string line = std::move(*next);
        auto request = net::requestText(line);
        std::string reply;
        // A reply line made in the kept buffers (a file's frame, or an update chunk's whole
        // line); empty when the reply is made below.
        std::string_view fileFrame, chunkLine;
        if (!request) {
            reply = "ERROR bad frame";
        } else {
            std::fprintf(stderr, "request: %s\n", logLine(*request).c_str());
            try {
                if (auto f = commands_.fileFrame(*request, fileBuffers))
                    fileFrame = *f;
                else if (auto c = chunks.line(*request))
                    chunkLine = *c;
                else
                    reply = commands_.answer(*request);
            } catch (const std::exception& e) {
                fileFrame = chunkLine = {};
                reply = std::string("ERROR ") + e.what();
            }
        }
        if (!fileFrame.empty()) {
            if (!writeAll(fd, fileFrame, true) || !writeAll(fd, "\r\n")) break;
        } else if (!chunkLine.empty()) {
            chunks.buildNext(*request);
            if (!writeAll(fd, chunkLine)) break;
            chunks.sent();
        } else {
            // The frame and its line end written apart: a large frame is not copied to add two bytes.
            const std::string frame = commands_.frame(request.value_or(""), reply);
            if (!writeAll(fd, frame, true) || !writeAll(fd, "\r\n")) break;
        }
    }
}

}  // namespace server
