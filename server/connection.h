// A station connection as the listener serves it: the state that decides whether a newcomer may
// take its place when every place is taken, and its share of the memory budget with the buffers
// it keeps from request to request.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "chunk_pipeline.h"
#include "line_buffer.h"
#include "memory_budget.h"
#include "sync_files.h"

namespace server {

class Connection {
public:
    using Clock = std::chrono::steady_clock;
    enum class State {
        Waiting,    // for the first byte of a request
        Receiving,  // a request has begun and is not yet whole
        Answering,  // a whole request is being executed and its reply written
        GivenAway,  // its place went to a newer connection: it ends
    };
    // `lock` guards the states of all connections; the listener holds it while it looks for a
    // place to give. `fd` is shut down when the place is given away.
    Connection(int fd, std::mutex& lock, MemoryBudget& budget) : fd_(fd), lock_(lock), share_(budget) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection's one state change (to any state but GivenAway), made under the lock. False,
    // changing nothing, once its place was given away: a request is then not executed.
    bool moveTo(State next);

    // Under the lock: whether a newcomer may take this place at `now`, and if so its rank (the
    // lowest goes first). A connection that has not yet sent a whole request may give its place,
    // the one that came first before the others; so may a station waiting for the first byte of
    // its next request longer than `rest`. A station whose next request has begun, and one
    // being answered, keep their places.
    std::optional<std::pair<bool, Clock::time_point>> giveRank(Clock::time_point now, Clock::duration rest) const;
    // Under the lock: the place goes to a newcomer; the connection's thread sees its socket end.
    void giveAway();
    // Under the lock.
    bool givenAway() const { return state_ == State::GivenAway; }

    // What its update chunks hold while it downloads: three sets, each with a chunk's bytes and
    // its reply line.
    static constexpr size_t kChunkBytes = 3 * 2 * (8 + kUpdateChunk);

    // Moves the connection's share of the budget to what it keeps plus `extra` bytes (a request
    // in hand, a reply being made); false, leaving the share as it was, when that would pass
    // the budget.
    bool hold(size_t extra = 0);
    // What it keeps between requests.
    size_t kept() const;

    LineBuffer line;
    FileBuffers files;  // the module and image files fetched one after another
    std::optional<ChunkPipeline> chunks;  // the chunks of a download, made at its first chunk request

private:
    const int fd_;
    std::mutex& lock_;
    State state_ = State::Waiting;
    bool answered_ = false;  // a whole request of it has been taken since it connected
    Clock::time_point since_ = Clock::now();  // of its wait for a request
    BudgetShare share_;
};

}  // namespace server
