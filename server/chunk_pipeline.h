// The update chunks of one connection, the next one built while the one in hand goes out.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands.h"
#include "update_files.h"

namespace server {

// Chunk buffers kept from connection to connection: the next download's connection takes the
// sets an earlier one gave back, memory already faulted in, instead of mapping its own afresh.
// At most `keep` sets are kept (by default those of two connections).
class ChunkBufferPool {
public:
    explicit ChunkBufferPool(size_t keep = 4) : keep_(keep) {}
    std::unique_ptr<ChunkBuffers> take();
    void giveBack(std::unique_ptr<ChunkBuffers> set);

private:
    const size_t keep_;
    std::mutex mu_;
    std::vector<std::unique_ptr<ChunkBuffers>> kept_;
};

// Two sets of kept buffers: the line of one is being sent while the chunk after it is built
// in the other, on a thread of the connection's own. A station that asks for the chunks in
// order then finds each line ready when its request comes, and the reading, checking and
// escaping of a chunk costs the station no time.
class ChunkPipeline {
public:
    ChunkPipeline(const Commands& commands, ChunkBufferPool& pool);
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    // The whole reply line of a chunk request (as Commands::chunkLine gives it), valid until
    // the next call; nothing for any other request. A chunk still being built ahead is waited
    // for first.
    std::optional<std::string_view> line(const std::string& request);
    // Right after line() gave the line of `request`, before it is sent: starts building the
    // chunk after it. When no thread can be started, it is built once the line has gone out,
    // at sent().
    void buildNext(const std::string& request);
    // The line of the last line() has gone out.
    void sent();

private:
    void work();
    void build(const std::string& request, ChunkBuffers& into, size_t servedLength);
    // Waits until no chunk is being built.
    void settle();

    const Commands& commands_;
    ChunkBufferPool& pool_;
    std::unique_ptr<ChunkBuffers> sets_[2];
    int current_ = 0;  // the set whose line line() last gave

    std::thread worker_;
    bool noWorker_ = false;  // it could not be started: chunks are built at sent()
    std::mutex mu_;
    std::condition_variable cv_;
    std::string job_;       // the request whose next chunk is to be built; empty: none
    bool busy_ = false;     // a chunk is being built
    bool stop_ = false;
    std::string deferred_;  // without a worker: the request whose next chunk sent() builds
};

}  // namespace server
