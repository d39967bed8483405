#include "chunk_pipeline.h"

#include <exception>
#include <system_error>

namespace server {

std::unique_ptr<ChunkBuffers> ChunkBufferPool::take() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!kept_.empty()) {
            std::unique_ptr<ChunkBuffers> set = std::move(kept_.back());
            kept_.pop_back();
            return set;
        }
    }
    return std::make_unique<ChunkBuffers>();
}

void ChunkBufferPool::giveBack(std::unique_ptr<ChunkBuffers> set) {
    // Nothing built for one connection is served on another.
    set->prepared.clear();
    set->lineLength = set->replyLength = 0;
    std::lock_guard<std::mutex> lock(mu_);
    if (kept_.size() < keep_) kept_.push_back(std::move(set));
}

ChunkPipeline::ChunkPipeline(const Commands& commands, ChunkBufferPool& pool)
    : commands_(commands), pool_(pool) {
    for (std::unique_ptr<ChunkBuffers>& set : sets_) set = pool.take();
}

ChunkPipeline::~ChunkPipeline() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (std::unique_ptr<ChunkBuffers>& set : sets_) pool_.giveBack(std::move(set));
}

int ChunkPipeline::firstWith(Use use) const {
    for (int i = 0; i < kSets; ++i)
        if (use_[i] == use) return i;
    return -1;
}

std::optional<std::string_view> ChunkPipeline::line(const std::string& request) {
    // Any other request leaves the chunks read ahead as they are.
    if (!asksForChunk(request)) return std::nullopt;
    std::unique_lock<std::mutex> lock(mu_);
    // The line given last has gone out by now.
    for (Use& u : use_)
        if (u == Use::Sending) u = Use::Free;
    auto usedFor = [&](Use use) {
        for (int i = 0; i < kSets; ++i)
            if (use_[i] == use && target_[i] == request) return i;
        return -1;
    };
    cv_.wait(lock, [&] { return usedFor(Use::Building) < 0; });
    int i = usedFor(Use::Ready);
    onDemand_ = i < 0;
    if (onDemand_) {
        // Not the chunk read ahead: the chain starts again from this one, once it is built.
        ++generation_;
        chainOpen_ = false;
        for (Use& u : use_)
            if (u == Use::Ready) u = Use::Free;
        i = firstWith(Use::Free);  // at most one set is still building, for the chain dropped
    }
    use_[i] = Use::Sending;
    sending_ = i;
    lock.unlock();
    cv_.notify_all();
    // A line read ahead is checked against the file as it is now, and built afresh if it changed.
    std::optional<std::string_view> line = commands_.chunkLine(request, *sets_[i]);
    if (!line) {
        lock.lock();
        use_[i] = Use::Free;
        lock.unlock();
        cv_.notify_all();
    }
    return line;
}

void ChunkPipeline::buildNext(const std::string& request) {
    if (!worker_.joinable() && !noWorker_) {
        try {
            worker_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            noWorker_ = true;
        }
    }
    if (noWorker_) {
        deferred_ = request;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A line read ahead was served: the chain goes on as it was.
        if (!onDemand_ || sending_ < 0) return;
        chainOpen_ = true;
        chainRequest_ = request;
        chainServed_ = sets_[sending_]->replyLength;
        onDemand_ = false;
    }
    cv_.notify_all();
}

void ChunkPipeline::sent() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        servedLast_ = sending_ >= 0 ? sets_[sending_]->replyLength : 0;
        if (sending_ >= 0 && use_[sending_] == Use::Sending) use_[sending_] = Use::Free;
        sending_ = -1;
    }
    cv_.notify_all();
    if (deferred_.empty()) return;
    // Without a worker: the one chunk after it, built here.
    const std::string request = std::move(deferred_);
    deferred_.clear();
    const int i = firstWith(Use::Free);
    if (i >= 0 && buildAfter(request, servedLast_, i)) {
        use_[i] = Use::Ready;
        target_[i] = sets_[i]->prepared;
    }
}

bool ChunkPipeline::buildAfter(const std::string& request, size_t servedLength, int i) {
    // Should it fail, the chunk is read when it is asked for.
    try {
        commands_.prepareChunk(request, servedLength, *sets_[i]);
    } catch (const std::exception&) {
        sets_[i]->prepared.clear();
    }
    return !sets_[i]->prepared.empty();
}

void ChunkPipeline::work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || (chainOpen_ && firstWith(Use::Free) >= 0); });
        if (stop_) return;
        const int i = firstWith(Use::Free);
        const std::string from = chainRequest_;
        const size_t served = chainServed_;
        const unsigned generation = generation_;
        std::optional<std::string> next = nextChunkRequest(from, served);
        if (!next) {
            // The chunk served last was the last one.
            chainOpen_ = false;
            continue;
        }
        use_[i] = Use::Building;
        target_[i] = std::move(*next);  // so that line() waits for it
        lock.unlock();
        const bool built = buildAfter(from, served, i);
        lock.lock();
        if (generation != generation_ || !built) {
            use_[i] = Use::Free;
            if (generation == generation_) chainOpen_ = false;
        } else {
            use_[i] = Use::Ready;
            chainRequest_ = target_[i];
            chainServed_ = sets_[i]->replyLength;
        }
        cv_.notify_all();
    }
}

}  // namespace server
