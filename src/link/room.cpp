#include "link/room.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace net {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHuge = 2u << 20;
constexpr size_t kHugeFrom = 512u << 10;

size_t roundUp(size_t n, size_t step) { return (n + step - 1) / step * step; }

// n bytes mapped at a multiple of `align` (a power of two, at least a page).
char* mapAligned(size_t n, size_t align) {
    const size_t extra = align > kPage ? align : 0;
    void* p = ::mmap(nullptr, n + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    char* base = static_cast<char*>(p);
    if (extra == 0) return base;
    char* at = reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(base), align));
    if (at > base) ::munmap(base, static_cast<size_t>(at - base));
    const size_t tail = static_cast<size_t>(base + n + extra - (at + n));
    if (tail > 0) ::munmap(at + n, tail);
    return at;
}

}  // namespace

Room::Room(Room&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Room& Room::operator=(Room&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void Room::grow(size_t n, size_t keep) {
    if (n <= size_) return;
    const bool huge = n >= kHugeFrom;
    const size_t size = huge ? roundUp(n, kHuge) : roundUp(n, kPage);
    if (size < n) throw std::bad_alloc();  // the rounding overflowed
    char* fresh = mapAligned(size, huge ? kHuge : kPage);
    // Only an advice: without huge pages the memory is faulted in page by page as usual.
    if (huge) ::madvise(fresh, size, MADV_HUGEPAGE);
    if (keep > 0 && data_) std::memcpy(fresh, data_, std::min(keep, size_));
    release();
    data_ = fresh;
    size_ = size;
}

void Room::populate() {
    if (!data_) return;
#ifdef MADV_POPULATE_WRITE
    if (::madvise(data_, size_, MADV_POPULATE_WRITE) == 0) return;
#endif
    // Older systems: every page written with the byte it holds.
    volatile char* p = data_;
    for (size_t at = 0; at < size_; at += kPage) p[at] = p[at];
}

void Room::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace net
