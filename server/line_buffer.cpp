#include "line_buffer.h"

#include <algorithm>

#include "link/room.h"

namespace server {

void LineBuffer::append(const char* bytes, size_t n) {
    if (buffer_.size() + n > buffer_.capacity()) {
        const size_t room = roomAfter(n);
        // The lines already taken are dropped before the buffer would grow.
        if (start_ > 0) {
            buffer_.erase(0, start_);
            scanned_ -= start_;
            start_ = 0;
        }
        buffer_.reserve(room);
    }
    buffer_.append(bytes, n);
}

size_t LineBuffer::roomAfter(size_t n) const {
    if (buffer_.size() + n <= buffer_.capacity()) return buffer_.capacity();
    const size_t held = pending() + n;
    return held <= buffer_.capacity() ? buffer_.capacity() : std::max(held, 2 * buffer_.capacity());
}

void LineBuffer::trim() {
    if (!net::roomToGiveBack(buffer_.capacity(), pending())) return;
    std::string(buffer_, start_).swap(buffer_);
    scanned_ -= start_;
    start_ = 0;
}

std::optional<std::string> LineBuffer::next() {
    // A CR LF may straddle the bytes searched before and the new ones: the search begins one
    // byte back.
    size_t from = std::max(start_, scanned_ > start_ ? scanned_ - 1 : start_);
    size_t end = buffer_.find("\r\n", from);
    searched_ += (end == std::string::npos ? buffer_.size() : end + 2) - from;
    if (end == std::string::npos) {
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    std::string line = buffer_.substr(start_, end - start_);
    start_ = scanned_ = end + 2;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = scanned_ = 0;
    }
    return line;
}

}  // namespace server
