// The request lines of a station connection's byte stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace server {

// The lines of a connection's byte stream, each up to its CR LF. Bytes are searched once:
// a long line costs time in proportion to its length, whatever the sizes it arrives in.
class LineBuffer {
public:
    // Appending n bytes grows the room to roomAfter(n): the room doubles, so that bytes arriving
    // in small reads are not copied again and again.
    void append(const char* bytes, size_t n);
    size_t roomAfter(size_t n) const;
    size_t room() const { return buffer_.capacity(); }
    // Gives back a room far larger than the bytes still held (after a long line).
    void trim();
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
