// Memory for a buffer of up to many megabytes that is kept and reused: a line being read, a
// reply being inflated, a chunk being built.
#pragma once

#include <cstddef>

namespace net {

// Whether a kept room of `room` bytes is given back rather than kept for what it now holds,
// `needed` bytes: when it is past 8 MB and more than twice that. A run of large replies keeps
// its room (fresh pages cost far more than reused ones); one unusually large reply among
// small ones does not keep its memory.
constexpr bool roomToGiveBack(size_t room, size_t needed) {
    return room > (size_t{8} << 20) && room / 2 > needed;
}

// Mapped apart from the heap and never zero-filled by hand. From half a megabyte on it goes in
// whole 2 MB steps, aligned and advised for transparent huge pages: where the system has them,
// fresh memory then costs one fault per 2 MB instead of one per 4 KB page, which on some
// virtual machines is most of the time a first large reply takes.
class Room {
public:
    Room() = default;
    ~Room() { release(); }
    Room(Room&& other) noexcept;
    Room& operator=(Room&& other) noexcept;
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    char* data() const { return data_; }
    // The room there is, at least what was asked for.
    size_t size() const { return size_; }
    // Room for at least n bytes, the first `keep` of the present ones kept (the rest of the
    // room holds whatever it held). Throws std::bad_alloc when the memory cannot be had.
    void grow(size_t n, size_t keep = 0);
    // Faults the whole room in now, e.g. while waiting for the network, so that filling it
    // later meets no fresh memory.
    void populate();
    void release();

private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace net
