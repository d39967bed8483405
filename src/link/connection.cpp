#include "link/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link/cr_escape.h"

namespace net {

namespace {

// Waits for `events` on fd: 1 ready, 0 time-out, -1 failure (errno set). An interrupted wait
// is resumed for the rest of its time.
int waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

constexpr size_t kFirstRoom = 64 * 1024;
// A line that outgrows the first room goes straight to this: growing in doublings in between
// would map, fault in page by page and copy three more rooms on the way.
constexpr size_t kLargeRoom = 2 * 1024 * 1024;
constexpr size_t kLargestGrowth = 16 * 1024 * 1024;

}  // namespace

Connection::~Connection() { close(); }

void Connection::clearError() {
    code_ = 0;
    text_.clear();
}

void Connection::fail(int code, std::string text) {
    code_ = code;
    text_ = std::move(text);
}

void Connection::failErrno(int err) { fail(err, std::strerror(err)); }

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    shut_ = false;
}

void Connection::shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    shut_ = fd_ >= 0;
}

bool Connection::connect(const std::string& host, int port, int timeoutMs) {
    close();
    clearError();
    // A port outside the TCP range is a failed connect, never a silently different port.
    if (port < 1 || port > 65535) {
        fail(2, "Connection failed");
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        fail(rc, "Generic error in GetHostByName()");
        return false;
    }
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    ::freeaddrinfo(found);
    addr.sin_port = htons(static_cast<uint16_t>(port));

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        failErrno(errno);
        return false;
    }
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc < 0 && errno != EINPROGRESS) {
        fail(2, "Connection failed");
        return false;
    }
    if (rc < 0) {
        int w = waitFor(fd_, POLLOUT, timeoutMs);
        if (w == 0) {
            fail(-1, "Timeout");
            return false;
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (w < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0) {
            fail(2, "Connection failed");
            return false;
        }
    }
    ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

bool Connection::write(std::string_view head, std::string_view tail, int timeoutMs) {
    clearError();
    if (fd_ < 0) {
        failErrno(EBADF);
        return false;
    }
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                      {const_cast<char*>(tail.data()), tail.size()}};
    size_t first = 0;
    while (first < 2) {
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        msghdr msg{};
        msg.msg_iov = parts + first;
        msg.msg_iovlen = 2 - first;
        ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                failErrno(errno);
                return false;
            }
            int w = waitFor(fd_, POLLOUT, timeoutMs);
            if (w == 0) {
                fail(-1, "Timeout");
                return false;
            }
            if (w < 0) {
                failErrno(errno);
                return false;
            }
            continue;
        }
        size_t done = static_cast<size_t>(n);
        for (size_t i = first; i < 2 && done > 0; ++i) {
            size_t take = std::min(done, parts[i].iov_len);
            parts[i].iov_base = static_cast<char*>(parts[i].iov_base) + take;
            parts[i].iov_len -= take;
            done -= take;
        }
    }
    return true;
}

bool Connection::waitReadable(int sliceMs, int slices) {
    clearError();
    if (fd_ < 0 || shut_) {
        failErrno(fd_ < 0 ? EBADF : ENOTCONN);
        return false;
    }
    for (int i = 0; slices == 0 || i < slices; ++i) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, sliceMs) > 0) return true;
    }
    fail(-1, "Timeout");
    return false;
}

namespace {
// How many of the n peeked bytes belong to the line: up to and including the first CR LF (the
// CR may have ended the previous read), else all of them.
size_t lineEndWithin(const char* at, size_t n, char previous) {
    if (n > 0 && previous == '\r' && at[0] == '\n') return 1;
    const char* p = at;
    const char* end = at + n;
    while (p < end) {
        const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p));
        if (!cr) return n;
        const char* c = static_cast<const char*>(cr);
        if (c + 1 == end) return n;  // the LF may follow in the next read
        if (c[1] == '\n') return static_cast<size_t>(c - at) + 2;
        p = c + 1;
    }
    return n;
}
}  // namespace

bool Connection::ended() const {
    if (fd_ < 0) return false;
    if (shut_) return true;
    char c;
    ssize_t n;
    do {
        n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0) return true;
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
}

std::optional<std::string> Connection::readLine(int timeoutMs, size_t longest) {
    std::optional<std::span<char>> line = readLineInPlace(timeoutMs, false, longest);
    if (!line) return std::nullopt;
    return std::string(line->data(), line->size());
}

std::optional<std::span<char>> Connection::readLineInPlace(int timeoutMs, bool unescape, size_t longest) {
    clearError();
    if (fd_ < 0 || shut_) {
        failErrno(fd_ < 0 ? EBADF : ENOTCONN);
        return std::nullopt;
    }
    // A line buffer far larger than the last line is given back before the next one.
    if (roomToGiveBack(line_.size(), lastLine_)) line_.release();
    // Each read peeks into the line's buffer (the one copy out of the kernel), then consumes
    // the peeked bytes up to and including the line's CR LF with MSG_TRUNC, which on TCP drops
    // them without copying them again. Nothing after the line end leaves the connection, and
    // bytes before a CR LF all belong to the line, so a peek is never taken twice.
    size_t used = 0;
    size_t scan = 0;  // unescaping: the raw bytes from here on are still to be done
    size_t done = 0;  // and the line so far ends here
    char last = 0;
    for (;;) {
        if (used == line_.size())
            line_.grow(line_.size() < kFirstRoom ? kFirstRoom
                       : line_.size() < kLargeRoom
                           ? kLargeRoom
                           : line_.size() + std::min(line_.size(), kLargestGrowth),
                       used);
        char* at = line_.data() + used;
        ssize_t n = ::recv(fd_, at, line_.size() - used, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int w = waitFor(fd_, POLLIN, timeoutMs);
            if (w == 0) {
                fail(-1, "Timeout");
                return std::nullopt;
            }
            if (w < 0) {
                failErrno(errno);
                return std::nullopt;
            }
            continue;
        }
        if (n == 0) {
            fail(-2, "Connection closed");
            return std::nullopt;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            failErrno(errno);
            return std::nullopt;
        }
        size_t take = lineEndWithin(at, static_cast<size_t>(n), last);
        // Were MSG_TRUNC to copy after all, it would copy the same bytes over themselves.
        ssize_t got = ::recv(fd_, at, take, MSG_TRUNC | MSG_DONTWAIT);
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (got == 0)
                fail(-2, "Connection closed");
            else
                failErrno(errno);
            return std::nullopt;
        }
        size_t g = std::min(static_cast<size_t>(got), take);
        char before = g >= 2 ? at[g - 2] : last;
        last = at[g - 1];
        used += g;
        const bool complete = last == '\n' && before == '\r';
        // Past the longest line (its CR may still be the last byte in).
        if (complete ? used - 2 > longest : used > longest + 1) {
            fail(EMSGSIZE, std::strerror(EMSGSIZE));
            shutdown();
            return std::nullopt;
        }
        if (unescape) {
            // While the rest is on its way, and on bytes still in the cache.
            const size_t end = complete ? used - 2 : used;
            size_t taken = 0;
            done += unescapePart(line_.data() + done, line_.data() + scan, end - scan, complete, taken);
            scan += taken;
        }
        if (complete) break;
    }
    lastLine_ = used;
    // Without its CR LF.
    return std::span<char>(line_.data(), unescape ? done : used - 2);
}

}  // namespace net
