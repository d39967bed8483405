// The update chunks of one connection, the next ones built while the one in hand goes out.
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
    explicit ChunkBufferPool(size_t keep = 6) : keep_(keep) {}
    std::unique_ptr<ChunkBuffers> take();
    void giveBack(std::unique_ptr<ChunkBuffers> set);

private:
    const size_t keep_;
    std::mutex mu_;
    std::vector<std::unique_ptr<ChunkBuffers>> kept_;
};

// The chunk lines of one connection, read ahead: while the line of one chunk is being sent,
// the lines of the next two are built in sets of buffers of their own, on a thread of the
// connection's own. A station that asks for the chunks in order then finds each line ready
// when its request comes, and the reading, checking and escaping of a chunk costs the station
// no time, even when one chunk takes the thread longer than an exchange does.
class ChunkPipeline {
public:
    ChunkPipeline(const Commands& commands, ChunkBufferPool& pool);
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    // The whole reply line of a chunk request (as Commands::chunkLine gives it), valid until
    // the next call; nothing for any other request. A line built ahead for exactly this
    // request is taken (waited for while it is being built); for any other chunk request the
    // lines built ahead are dropped and this one is built at once.
    std::optional<std::string_view> line(const std::string& request);
    // Right after line() gave the line of `request`, before it is sent: reading ahead goes on
    // from it. When no thread can be started, the one chunk after it is built once the line
    // has gone out, at sent().
    void buildNext(const std::string& request);
    // The line of the last line() has gone out.
    void sent();

private:
    static constexpr int kSets = 3;
    enum class Use { Free, Building, Ready, Sending };

    void work();
    // Builds the chunk after `request` (whose reply was `servedLength` long) in set i; true
    // when it was built.
    bool buildAfter(const std::string& request, size_t servedLength, int i);
    int firstWith(Use use) const;

    const Commands& commands_;
    ChunkBufferPool& pool_;
    std::unique_ptr<ChunkBuffers> sets_[kSets];
    Use use_[kSets] = {};
    std::string target_[kSets];  // the request a set's line is built, or being built, for
    int sending_ = -1;           // the set whose line line() gave last
    bool onDemand_ = false;      // and it was built on demand, not read ahead
    size_t servedLast_ = 0;      // the length of the reply sent last

    std::thread worker_;
    bool noWorker_ = false;  // it could not be started: chunks are built at sent()
    std::mutex mu_;
    std::condition_variable cv_;
    // The chain read ahead: the last request whose line is built (or sent) and its reply's
    // length. Closed when a chunk is not followed by another, or the station asked for
    // another than the next.
    bool chainOpen_ = false;
    std::string chainRequest_;
    size_t chainServed_ = 0;
    unsigned generation_ = 0;  // a build of an older chain is not kept
    bool stop_ = false;
    std::string deferred_;  // without a worker: the request whose next chunk sent() builds
};

}  // namespace server
