// The reference server's TCP side: one thread per station connection, one framed request line
// answered at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "chunk_pipeline.h"
#include "commands.h"
#include "memory_budget.h"

namespace server {

// What the server allows its stations.
struct ServeLimits {
    static constexpr int kMaxConnections = 256;
    // Stations served at once. When every place is taken, a new connection takes the place of
    // one that waits for a request and has not yet sent a whole one (the one that has waited
    // longest), or else of one that has waited for its next request longer than `timeout`;
    // with none such, the new connection is closed. A connection being answered keeps its place.
    int maxConnections = kMaxConnections;
    // Once a request's first byte has come, the whole request must come within this time; a
    // reply must be written whole within it. Past it the connection is closed. The wait for a
    // request's first byte has no limit: a station may rest for hours between exchanges.
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};
    // The bytes all connections may hold at a time in requests and replies; a request that
    // would pass it gets an error reply and its connection is closed.
    size_t memoryBudget = defaultMemoryBudget();
};

class Listener {
public:
    // Binds the address and port (0 picks a free port). A connection that cannot be served
    // (no place, no thread, no memory) is closed and the others go on.
    Listener(Commands& commands, const std::string& address, int port, ServeLimits limits = {});
    static constexpr int kMaxConnections = ServeLimits::kMaxConnections;
    // Ends the connections still open and waits for their threads, which use this object
    // to the last. The thread that called run() must have returned from it.
    ~Listener();
    int port() const { return port_; }
    // Accepts and serves connections until stop() is called.
    void run();
    void stop();
    // Waits until no connection is being served (each closed one's thread has ended).
    void waitIdle();

private:
    // What the listener knows of a connection being served.
    struct Open {
        bool waiting = true;    // for a request (none of it yet, or part of it)
        bool answered = false;  // it has sent a whole request since it connected
        std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();  // of the wait
        bool closing = false;   // its place was given to a newer connection
    };
    void serve(int fd);
    // Under mu_: the places taken.
    int taken() const;
    // Under mu_: at the cap, ends a connection that may give its place (see ServeLimits);
    // false when none may.
    bool makeRoom();
    // The connection waits for a request again, or has one whole.
    void setWaiting(int fd, bool waiting);

    Commands& commands_;
    ChunkBufferPool chunkBuffers_;  // kept for the connections to come
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    const ServeLimits limits_;
    MemoryBudget budget_;
    std::mutex mu_;
    std::condition_variable idle_;  // signalled as each connection's thread ends
    std::map<int, Open> open_;      // the connections being served, each by its own thread
};

// The lines of a connection's byte stream, each up to its CR LF. Bytes are searched once:
// a long line costs time in proportion to its length, whatever the sizes it arrives in.
class LineBuffer {
public:
    // Appending n bytes grows the room to roomAfter(n): the room doubles, so that bytes arriving
    // in small reads are not copied again and again.
    void append(const char* bytes, size_t n);
    size_t roomAfter(size_t n) const;
    size_t room() const { return buffer_.capacity(); }
    // Gives back a room far larger than the bytes still held (after a long line).
    void trim();
    // The next whole line without its CR LF, or nothing while none is complete.
    std::optional<std::string> next();
    // Bytes held that belong to no whole line yet.
    size_t pending() const { return buffer_.size() - start_; }
    // Bytes examined by the line-end search so far.
    size_t searched() const { return searched_; }

private:
    std::string buffer_;
    size_t start_ = 0;     // where the next line begins
    size_t scanned_ = 0;   // from start_ on, no line end begins before this
    size_t searched_ = 0;
};

}  // namespace server
