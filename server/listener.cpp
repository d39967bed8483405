#include "listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "chunk_pipeline.h"
#include "link/cr_escape.h"
#include "link/frame.h"
#include "link/room.h"
#include "update_files.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// An eight-digit size field plus its compressed stream, escaped: a generous upper bound.
constexpr size_t kMaxLine = 400u * 1024 * 1024;
// The reply to a request that would pass the memory budget.
constexpr const char* kBusyReply = "ERROR server busy";
// Buffers a connection kept from its last reply are given back when no request follows
// within this time.
constexpr auto kKeptGrace = std::chrono::seconds(5);

// Waits until the socket is ready for `events` (or has failed, which the next read or write
// tells); false when the deadline passes first.
bool waitFor(int fd, short events, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int ms = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return false;
            ms = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, ms);
        if (r > 0 || (r < 0 && errno != EINTR)) return true;
    }
}

// The whole of `bytes` written by the deadline; false when it passes first or the connection
// fails. With `more`, further bytes of the same reply follow at once: the kernel holds a short
// tail back for them rather than sending it alone (and waiting for its acknowledgement).
bool writeAll(int fd, std::string_view bytes, Clock::time_point deadline, bool more = false) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done,
                           MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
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

// The most a request line can inflate to: the size its field announces, and never more than
// a zlib stream of the line's length can give (about 1,032 bytes per byte).
size_t inflatedBound(std::string_view line) {
    const std::string field = net::unescapeCR(line.substr(0, 8 * 7)).substr(0, 8);
    size_t i = 0, announced = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') announced = announced * 10 + (field[i++] - '0');
    return std::min(announced, line.size() * 1032 + 64);
}

// About what the reply frame of a text of n bytes holds: its compressed stream with room for
// escapes.
size_t frameBound(size_t n) {
    const size_t stream = compressBound(static_cast<uLong>(n));
    return stream + stream / 32 + 16;
}

// The room a string of capacity `room` has once it holds n bytes.
size_t grownRoom(size_t room, size_t n) { return n <= room ? room : std::max(n, 2 * room); }

}  // namespace

Listener::Listener(Commands& commands, const std::string& address, int port, ServeLimits limits)
    : commands_(commands), limits_(limits), budget_(limits.memoryBudget) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("bad address " + address);
    // A backlog for a full house of stations connecting at once (after a restart, say): beyond
    // it the kernel drops their connects, and each waits a second before trying again.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, std::max(16, limits_.maxConnections)) != 0)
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
    for (const auto& [fd, connection] : open_) ::shutdown(fd, SHUT_RDWR);
    idle_.wait(lock, [this] { return open_.empty(); });
}

void Listener::stop() { stopping_ = true; }

void Listener::waitIdle() {
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [this] { return open_.empty(); });
}

int Listener::taken() const {
    int n = 0;
    for (const auto& [fd, connection] : open_) n += connection->givenAway() ? 0 : 1;
    return n;
}

bool Listener::makeRoom() {
    const Clock::time_point now = Clock::now();
    Connection* given = nullptr;
    std::pair<bool, Clock::time_point> first;
    for (const auto& [fd, connection] : open_) {
        const auto rank = connection->giveRank(now, limits_.timeout);
        if (rank && (!given || *rank < first)) {
            given = connection.get();
            first = *rank;
        }
    }
    if (!given) return false;
    given->giveAway();
    return true;
}

void Listener::run() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Without a place, a thread or the memory to serve it, this one connection is refused.
        std::lock_guard<std::mutex> lock(mu_);
        if (taken() >= limits_.maxConnections && !makeRoom()) {
            ::close(fd);
            continue;
        }
        try {
            Connection& connection = *(open_[fd] = std::make_unique<Connection>(fd, mu_, budget_));
            std::thread([this, fd, &connection] {
                // Whatever fails in serving a connection ends that connection only.
                try {
                    serve(fd, connection);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "connection ended: %s\n", e.what());
                } catch (...) {
                    std::fprintf(stderr, "connection ended\n");
                }
                connection.chunks.reset();  // its reading thread ends before the lock is taken
                std::lock_guard<std::mutex> done(mu_);
                open_.erase(fd);
                ::close(fd);
                idle_.notify_all();
            }).detach();
        } catch (const std::exception&) {
            open_.erase(fd);
            ::close(fd);
        }
    }
}

void Listener::serve(int fd, Connection& c) {
    using State = Connection::State;
    LineBuffer& buffer = c.line;
    FileBuffers& fileBuffers = c.files;
    // A request past the budget is answered with the error reply, and the connection closed.
    auto refuse = [&] {
        std::fprintf(stderr, "request refused: memory budget (%zu of %zu bytes held)\n", budget_.held(),
                     budget_.limit());
        const std::string frame = commands_.frame("", kBusyReply);
        const Clock::time_point deadline = Clock::now() + limits_.timeout;
        if (writeAll(fd, frame, deadline, true)) writeAll(fd, "\r\n", deadline);
    };
    std::optional<Clock::time_point> requestDeadline;  // once a request's first byte has come
    char chunk[65536];
    for (;;) {
        std::optional<std::string> next = buffer.next();
        if (!next) {
            // A line longer than the largest request frame can carry is no request.
            if (buffer.pending() > kMaxLine) break;
            if (buffer.pending() == 0) {
                // Between requests: buffers kept for a next reply are given back after a rest.
                if (c.kept() > buffer.room() && !waitFor(fd, POLLIN, Clock::now() + kKeptGrace)) {
                    std::string().swap(fileBuffers.file);
                    std::string().swap(fileBuffers.frame);
                    c.chunks.reset();
                    c.hold();
                }
                waitFor(fd, POLLIN, std::nullopt);
            } else {
                if (!requestDeadline) requestDeadline = Clock::now() + limits_.timeout;
                if (!waitFor(fd, POLLIN, *requestDeadline)) {
                    std::fprintf(stderr, "connection closed: no whole request within the time-out\n");
                    break;
                }
            }
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) break;
            // A request's first byte ends the station's rest.
            if (!requestDeadline) {
                requestDeadline = Clock::now() + limits_.timeout;
                if (!c.moveTo(State::Receiving)) break;
            }
            const size_t got = static_cast<size_t>(n);
            if (!c.hold(buffer.roomAfter(got) - buffer.room())) {
                refuse();
                break;
            }
            buffer.append(chunk, got);
            continue;
        }
        // From here the connection keeps its place until the reply is written; one given away
        // before has its request not executed.
        if (!c.moveTo(State::Answering)) break;
        requestDeadline.reset();  // the next request's time starts with its own first byte
        std::optional<std::string> request;
        {
            const std::string line = std::move(*next);
            buffer.trim();
            // While it is decoded: the line, its unescaped copy and what its stream may give,
            // twice, since the room it inflates into grows by steps and a step holds the room
            // before it while it is made.
            if (!c.hold(2 * line.size() + 2 * inflatedBound(line))) {
                refuse();
                break;
            }
            request = net::requestText(line);
        }
        const size_t requestBytes = request ? request->size() : 0;
        c.hold(requestBytes);
        std::string reply;
        // A reply line made in the kept buffers (a file's frame, or an update chunk's whole
        // line); empty when the reply is made below.
        std::string_view fileFrame, chunkLine;
        bool busy = false;
        if (!request) {
            reply = "ERROR bad frame";
        } else {
            std::fprintf(stderr, "request: %s\n", logLine(*request).c_str());
            try {
                if (const std::optional<size_t> size = commands_.fileSize(*request)) {
                    // The file and its frame, in the kept buffers.
                    busy = !c.hold(requestBytes + grownRoom(fileBuffers.file.capacity(), *size) -
                                   fileBuffers.file.capacity() +
                                   grownRoom(fileBuffers.frame.capacity(), frameBound(*size)) -
                                   fileBuffers.frame.capacity());
                    if (!busy) fileFrame = commands_.fileFrame(*request, fileBuffers).value_or("");
                } else if (asksForChunk(*request)) {
                    if (!c.chunks) {
                        busy = !c.hold(Connection::kChunkBytes + requestBytes);
                        if (!busy) c.chunks.emplace(commands_, chunkBuffers_);
                    }
                    if (c.chunks) chunkLine = c.chunks->line(*request).value_or("");
                }
                // What an answer reads at a time (the files of a list, see syncList).
                if (!busy && fileFrame.empty() && chunkLine.empty()) busy = !c.hold(requestBytes + kChecksumPiece);
                if (!busy && fileFrame.empty() && chunkLine.empty()) {
                    // A station's statement stops at its time limit, or once the station has gone;
                    // a query's rows count against the budget as they come.
                    StatementBounds bounds;
                    bounds.deadline = Clock::now() + limits_.statementLimit;
                    bounds.clientGone = [fd] {
                        pollfd p{fd, POLLRDHUP, 0};
                        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
                    };
                    bounds.hold = [&](size_t bytes) {
                        busy = !c.hold(requestBytes + bytes);
                        return !busy;
                    };
                    reply = commands_.answer(*request, bounds);
                    // The reply text and its frame.
                    busy = busy || !c.hold(requestBytes + reply.size() + frameBound(reply.size()));
                }
            } catch (const std::exception& e) {
                fileFrame = chunkLine = {};
                reply = std::string("ERROR ") + e.what();
            }
        }
        if (busy) {
            refuse();
            break;
        }
        const Clock::time_point deadline = Clock::now() + limits_.timeout;
        bool written;
        if (!fileFrame.empty()) {
            written = writeAll(fd, fileFrame, deadline, true) && writeAll(fd, "\r\n", deadline);
        } else if (!chunkLine.empty()) {
            c.chunks->buildNext(*request);
            written = writeAll(fd, chunkLine, deadline);
            c.chunks->sent();
        } else {
            // The frame and its line end written apart: a large frame is not copied to add two bytes.
            const std::string frame = commands_.frame(request.value_or(""), reply);
            written = writeAll(fd, frame, deadline, true) && writeAll(fd, "\r\n", deadline);
        }
        if (!written) {
            if (Clock::now() >= deadline)
                std::fprintf(stderr, "connection closed: reply not taken within the time-out\n");
            break;
        }
        c.hold();
        // Bytes already come of the next request begin it at once.
        if (!c.moveTo(buffer.pending() ? State::Receiving : State::Waiting)) break;
    }
}

}  // namespace server
