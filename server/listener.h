// The reference server's TCP side: one thread per station connection, one framed request line
// answered at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "chunk_pipeline.h"
#include "commands.h"
#include "connection.h"
#include "line_buffer.h"
#include "memory_budget.h"

namespace server {

// What the server allows its stations.
struct ServeLimits {
    static constexpr int kMaxConnections = 256;
    // Stations served at once. When every place is taken, a new connection takes the place of
    // one that may give it (see Connection::giveRank, with `timeout` for the rest); with none
    // such, the new connection is closed.
    int maxConnections = kMaxConnections;
    // Once a request's first byte has come, the whole request must come within this time; a
    // reply must be written whole within it. Past it the connection is closed. The wait for a
    // request's first byte has no limit: a station may rest for hours between exchanges.
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};
    // The bytes all connections may hold at a time in requests and replies; a request that
    // would pass it gets an error reply and its connection is closed.
    size_t memoryBudget = defaultMemoryBudget();
    // How long a station's statement may run. It is also stopped once its station has gone.
    std::chrono::milliseconds statementLimit{std::chrono::seconds(30)};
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
    void serve(int fd, Connection& connection);
    // Under mu_: the places taken.
    int taken() const;
    // Under mu_: at the cap, ends a connection that may give its place (see ServeLimits);
    // false when none may.
    bool makeRoom();

    Commands& commands_;
    ChunkBufferPool chunkBuffers_;  // kept for the connections to come
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    const ServeLimits limits_;
    MemoryBudget budget_;
    std::mutex mu_;                 // guards open_ and the connections' states
    std::condition_variable idle_;  // signalled as each connection's thread ends
    std::map<int, std::unique_ptr<Connection>> open_;  // being served, each by its own thread
};

}  // namespace server
