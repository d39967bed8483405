// A scripted server for the targets that fuzz what the station decodes from its link: it listens
// on 127.0.0.1 on a thread of its own, and hands the first connection of an input every reply
// of that input at once (then ends its sending side; keep a script within the socket buffers,
// some tens of kilobytes); later connections of the same input get
// nothing. The station reads the replies one by one as it asks, exactly as if they came one
// per request, and a reply that is missing is an end of the link.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/frame.h"

namespace fuzz {

class Peer {
public:
    Peer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listenFd_, 64) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        port_ = ntohs(a.sin_port);
        std::thread([this] { run(); }).detach();
    }

    int port() const { return port_; }

    // The bytes the next input's first connection receives.
    void script(std::string bytes) {
        std::lock_guard lock(mu_);
        pending_ = std::move(bytes);
        given_ = false;
    }

    // Closes every connection of the input that ended.
    void endInput() {
        std::lock_guard lock(mu_);
        for (int fd : open_) ::close(fd);
        open_.clear();
        given_ = true;
    }

private:
    void run() {
        for (;;) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Under the lock, so that the end of the input never closes a descriptor in use here.
            std::lock_guard lock(mu_);
            open_.push_back(fd);
            std::string bytes;
            if (!given_) bytes.swap(pending_);
            given_ = true;
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
        }
    }

    int listenFd_ = -1;
    int port_ = 0;
    std::mutex mu_;
    std::string pending_;
    bool given_ = true;
    std::vector<int> open_;
};

}  // namespace fuzz

namespace fuzz {

// The replies as the link carries them: a part that begins with "~" goes as the plain line of
// the bytes after it, any other as a framed reply.
inline std::string replyLines(const std::vector<std::string>& parts, size_t from) {
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!parts[i].empty() && parts[i][0] == '~')
            out += parts[i].substr(1);
        else
            out += net::replyFrame(parts[i], '#');
        out += "\r\n";
    }
    return out;
}

}  // namespace fuzz
