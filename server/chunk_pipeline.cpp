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
    : commands_(commands), pool_(pool), sets_{pool.take(), pool.take()} {}

ChunkPipeline::~ChunkPipeline() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (std::unique_ptr<ChunkBuffers>& set : sets_) pool_.giveBack(std::move(set));
}

void ChunkPipeline::settle() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return !busy_; });
}

std::optional<std::string_view> ChunkPipeline::line(const std::string& request) {
    settle();
    // The chunk built ahead is in the other set; any other request is built in it too, as the
    // line in the current set has gone out.
    const int other = 1 - current_;
    std::optional<std::string_view> line = commands_.chunkLine(request, *sets_[other]);
    if (line) current_ = other;
    return line;
}

void ChunkPipeline::build(const std::string& request, ChunkBuffers& into, size_t servedLength) {
    // Should it fail, the chunk is read when it is asked for.
    try {
        commands_.prepareChunk(request, servedLength, into);
    } catch (const std::exception&) {
        into.prepared.clear();
    }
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
        job_ = request;
        busy_ = true;
    }
    cv_.notify_all();
}

void ChunkPipeline::sent() {
    if (deferred_.empty()) return;
    const std::string request = std::move(deferred_);
    deferred_.clear();
    build(request, *sets_[1 - current_], sets_[current_]->replyLength);
}

void ChunkPipeline::work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !job_.empty(); });
        if (stop_) return;
        const std::string request = std::move(job_);
        job_.clear();
        // The line in the current set is being sent meanwhile; only the other set is touched.
        ChunkBuffers& into = *sets_[1 - current_];
        const size_t servedLength = sets_[current_]->replyLength;
        lock.unlock();
        build(request, into, servedLength);
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

}  // namespace server
