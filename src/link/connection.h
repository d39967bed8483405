// One TCP connection to the server: connect with a time-out, whole writes and line reads, each
// wait bounded, and the last error as a code and a text.
//
// Error codes: 0 none; -1 "Timeout"; -2 "Connection closed" (the peer closed it within a line);
// 2 "Connection failed" (connect refused or failed); the resolver's (getaddrinfo) code with
// "Generic error in GetHostByName()"; any other failure its errno and the system's text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/room.h"

namespace net {

// The longest reply line, without its CR LF: the lead character and the size field, then the
// zlib stream of the largest text the eight-digit size field announces (99,999,999 bytes, in
// zlib's bound for it), with every byte escaped as the seven characters "chr(13)".
inline constexpr size_t kLargestAnnounced = 99999999;
inline constexpr size_t kLongestReplyLine =
    7 * (9 + kLargestAnnounced + (kLargestAnnounced >> 12) + (kLargestAnnounced >> 14) +
         (kLargestAnnounced >> 25) + 13);

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // IPv4 TCP to host (name or dotted address) and port, keep-alive on, waiting at most
    // timeoutMs for the connect. Any earlier connection is closed first.
    bool connect(const std::string& host, int port, int timeoutMs);
    // Writes `head` then `tail` completely, waiting at most timeoutMs each time the connection
    // does not accept more.
    bool write(std::string_view head, std::string_view tail, int timeoutMs);
    // Waits for data in slices of sliceMs; a slice without data or whose wait fails is
    // followed by another, up to `slices` of them (0: no limit). False when they ran out.
    bool waitReadable(int sliceMs, int slices);
    // Whether the link has ended: the peer closed it (its end of file, or a reset, waits to be
    // read; found without waiting and without taking anything) or this end shut it.
    bool ended() const;
    // Reads one line up to its CR LF (not included) and consumes nothing after it; each part
    // awaited at most timeoutMs. Nothing when the peer closes, time runs out or reading fails.
    // A line longer than `longest` bytes (without its CR LF) is a failed read too (EMSGSIZE):
    // the connection is then shut, as the rest of the line would read as the next one.
    std::optional<std::string> readLine(int timeoutMs, size_t longest = kLongestReplyLine);
    // The same line left in the connection's own buffer, which is reused from line to line:
    // valid until the next read, and the caller may change it in place. With `unescape`,
    // every "chr(13)" in it is turned back into a CR, part by part as the line arrives.
    std::optional<std::span<char>> readLineInPlace(int timeoutMs, bool unescape = false,
                                                   size_t longest = kLongestReplyLine);
    // Hands the line buffer, with the line last read, over to the caller in exchange for
    // `room`, which becomes the buffer of the next line.
    void swapLine(Room& room) { std::swap(line_, room); }

    // Ends all traffic but keeps the descriptor, so a later write fails rather than reaching
    // a descriptor the number may have been given to since. Nothing is read from it afterwards,
    // not even bytes that had already come (ENOTCONN).
    void shutdown();
    void close();
    bool open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    int errorCode() const { return code_; }
    const std::string& errorText() const { return text_; }
    // Records an error found before the connection was used.
    void fail(int code, std::string text);

private:
    void clearError();
    void failErrno(int err);

    int fd_ = -1;
    bool shut_ = false;
    int code_ = 0;
    std::string text_;
    Room line_;  // the line buffer
    size_t lastLine_ = 0;  // the raw length of the last line read
};

}  // namespace net
