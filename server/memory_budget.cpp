/*
 * Keeps one shared byte count under a fixed limit. MemoryBudget::take and give change the count
 * atomically, and BudgetShare records one holder's part so that hold can grow or shrink it and its
 * destructor gives it back.
 */
#include "memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace server {

bool MemoryBudget::take(size_t n) {
    size_t held = held_.load();
    do {
        // Tests held against limit_ - n, not held + n against limit_, so the sum cannot wrap. When
        // the exchange fails, held is reloaded and the test runs again.
        if (n > limit_ || held > limit_ - n) return false;
    } while (!held_.compare_exchange_weak(held, held + n));
    return true;
}

size_t defaultMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    size_t memory = pages > 0 && pageSize > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(pageSize)
                                              : size_t{1} << 30;
    rlimit rl{};
    if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        memory = std::min(memory, static_cast<size_t>(rl.rlim_cur));
    return memory / 4;
}

bool BudgetShare::hold(size_t total) {
    if (total <= held_) {
        budget_.give(held_ - total);
    } else if (!budget_.take(total - held_)) {
        return false;
    }
    held_ = total;
    return true;
}

}  // namespace server
