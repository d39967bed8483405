/*
 * Keeps each connection's state under the listener's shared lock, so the listener can pick which
 * place to give a newcomer. It also sets the connection's budget share from the buffers it keeps.
 */
#include "connection.h"

#include <sys/socket.h>

namespace server {

bool Connection::moveTo(State next) {
    std::lock_guard<std::mutex> hold(lock_);
    // GivenAway is final: no later move leaves it.
    if (state_ == State::GivenAway) return false;
    if (next == State::Answering) answered_ = true;
    if (next == State::Waiting) since_ = Clock::now();
    state_ = next;
    return true;
}

std::optional<std::pair<bool, Connection::Clock::time_point>> Connection::giveRank(Clock::time_point now,
                                                                                   Clock::duration rest) const {
    const bool mayGive = answered_ ? state_ == State::Waiting && now - since_ > rest
                                   : state_ == State::Waiting || state_ == State::Receiving;
    if (!mayGive) return std::nullopt;
    // Pairs compare false before true, so a never-answered connection goes before an answered one,
    // and among equals the earliest since_ goes first.
    return std::pair(answered_, since_);
}

void Connection::giveAway() {
    state_ = State::GivenAway;
    ::shutdown(fd_, SHUT_RDWR);
}

// The share is set to an absolute total, not increased, so a later hold() with no argument shrinks
// it back to what is kept.
bool Connection::hold(size_t extra) { return share_.hold(kept() + extra); }

size_t Connection::kept() const {
    // While a pipeline exists it is counted at its fixed kChunkBytes, whatever its buffers hold.
    return line.room() + files.file.capacity() + files.frame.capacity() + (chunks ? kChunkBytes : 0);
}

}  // namespace server
