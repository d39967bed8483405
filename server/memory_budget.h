// One budget for the bytes that all station connections hold at a time in requests and
// replies: a connection that would pass it is refused rather than let the server grow.
#pragma once

#include <atomic>
#include <cstddef>

namespace server {

class MemoryBudget {
public:
    explicit MemoryBudget(size_t limit) : limit_(limit) {}
    // Takes n bytes; false, taking nothing, when that would pass the limit.
    bool take(size_t n);
    void give(size_t n) { held_.fetch_sub(n); }
    size_t held() const { return held_.load(); }
    size_t limit() const { return limit_; }

private:
    const size_t limit_;
    std::atomic<size_t> held_{0};
};

// A quarter of the memory this process can have: the machine's memory, or the address-space
// limit (RLIMIT_AS) when that is lower.
size_t defaultMemoryBudget();

// What one connection holds of the budget, given back when it ends.
class BudgetShare {
public:
    explicit BudgetShare(MemoryBudget& budget) : budget_(budget) {}
    ~BudgetShare() { budget_.give(held_); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    // Moves the connection's share to `total` bytes. A smaller share always succeeds; a larger
    // one that would pass the budget fails and leaves the share as it was.
    bool hold(size_t total);
    size_t held() const { return held_; }

private:
    MemoryBudget& budget_;
    size_t held_ = 0;
};

}  // namespace server
