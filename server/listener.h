// The reference server's TCP side: one thread per station connection, one framed request line
// answered at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "chunk_pipeline.h"
#include "commands.h"

namespace server {

class Listener {
public:
    // Binds the address and port (0 picks a free port). At most `maxConnections` stations are
    // served at once: a connection beyond them, or one whose thread cannot start, is closed
    // at once and the others go on.
    Listener(Commands& commands, const std::string& address, int port,
             int maxConnections = kMaxConnections);
    static constexpr int kMaxConnections = 256;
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
    void serve(int fd);
    Commands& commands_;
    ChunkBufferPool chunkBuffers_;  // kept for the connections to come
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    int maxConnections_;
    std::mutex mu_;
    std::condition_variable idle_;  // signalled as each connection's thread ends
    std::set<int> open_;            // the connections being served, each by its own thread
};

// The lines of a connection's byte stream, each up to its CR LF. Bytes are searched once:
// a long line costs time in proportion to its length, whatever the sizes it arrives in.
class LineBuffer {
public:
    void append(const char* bytes, size_t n);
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
