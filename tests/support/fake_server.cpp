/*
 * Serves a scripted loopback TCP peer to tests on its own thread. Each CRLF-ended line is answered
 * with an Action: first from the pushed script queue, then from the handler, otherwise silence.
 * The server may also close the connection. With recording on, every byte is kept per connection
 * and each line is stored as a Request. With it off, only the line ends are counted. Tests read
 * the shared counters under mu_ and wait on cv_ until requests arrive or clients close.
 */
#include "support/fake_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "link/frame.h"

namespace test {

// The reply is net::replyFrame's framing of the text with the given lead byte, followed by CRLF.
Action Action::framed(std::string_view text, char lead) {
    return {net::replyFrame(text, lead) + "\r\n", false, nullptr};
}
Action Action::plain(std::string_view text) { return {std::string(text) + "\r\n", false, nullptr}; }
Action Action::raw(std::string bytes) { return {std::move(bytes), false, nullptr}; }
// The bytes sit behind a shared pointer, so copies of the Action, such as those made when a list
// of Actions is pushed, share one string.
Action Action::prepared(std::string bytes) {
    Action a;
    a.preparedBytes = std::make_shared<const std::string>(std::move(bytes));
    return a;
}
// A hang-up sends nothing and then closes the connection.
Action Action::hangUp() { return {"", true, nullptr}; }
Action Action::silent() { return {"", false, nullptr}; }
Action Action::thenClose() const {
    Action a = *this;
    a.close = true;
    return a;
}

FakeServer::FakeServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back into port_.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(listenFd_, 16) < 0 || ::pipe2(wakeFds_, O_CLOEXEC) < 0)
        throw std::runtime_error(std::string("fake server: ") + std::strerror(errno));
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts only after the sockets and the wake pipe exist, because run polls all of
    // them.
    thread_ = std::thread([this] { run(); });
}

FakeServer::~FakeServer() {
    char stop = 'q';
    (void)!::write(wakeFds_[1], &stop, 1);
    thread_.join();
    for (auto& c : conns_)
        if (!c.closed) ::close(c.fd);
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

void FakeServer::push(Action a) {
    std::lock_guard lock(mu_);
    script_.push_back(std::move(a));
}

void FakeServer::push(std::initializer_list<Action> actions) {
    for (const auto& a : actions) push(a);
}

void FakeServer::setHandler(std::function<Action(const Request&)> handler) {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
}

void FakeServer::setRecording(bool on) {
    std::lock_guard lock(mu_);
    recording_ = on;
}

// The lines are copied under the lock and decoded outside it.
std::vector<Request> FakeServer::requests() const {
    std::vector<std::pair<std::string, int>> lines;
    {
        std::lock_guard lock(mu_);
        lines = lines_;
    }
    std::vector<Request> out;
    for (auto& [line, conn] : lines) out.push_back({line, net::requestText(line), conn});
    return out;
}

size_t FakeServer::requestCount() const {
    std::lock_guard lock(mu_);
    return count_;
}

std::vector<std::string> FakeServer::texts() const {
    std::vector<std::string> out;
    for (auto& r : requests()) out.push_back(r.text.value_or("<undecodable>"));
    return out;
}

// Connection numbers start at 1; any number out of range gives an empty string.
std::string FakeServer::received(int connection) const {
    std::lock_guard lock(mu_);
    if (connection < 1 || static_cast<size_t>(connection) > received_.size()) return {};
    return received_[static_cast<size_t>(connection) - 1];
}

int FakeServer::connections() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(received_.size());
}

// count_ grows for every answered line, recorded or not.
bool FakeServer::waitForRequests(size_t n, std::chrono::milliseconds within) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, within, [&] { return count_ >= n; });
}

bool FakeServer::waitForClosed(int connection, std::chrono::milliseconds within) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, within, [&] {
        return connection >= 1 && static_cast<size_t>(connection) <= clientClosed_.size() &&
               clientClosed_[static_cast<size_t>(connection) - 1];
    });
}

// The poll set is rebuilt on each pass, since connections come and close: slot 0 is the wake pipe,
// slot 1 the listener, and connections follow from slot 2.
void FakeServer::run() {
    for (;;) {
        std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (auto& c : conns_)
            if (!c.closed) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(mu_);
                // received_ and clientClosed_ grow together, so a connection's number is its
                // 1-based position in both.
                received_.emplace_back();
                clientClosed_.push_back(false);
                conns_.push_back({fd, static_cast<int>(received_.size()), {}, false, false});
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            for (auto& c : conns_)
                if (!c.closed && c.fd == fds[i].fd) onReadable(c);
        }
    }
}

void FakeServer::onReadable(Conn& c) {
    char buf[65536];
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    // A client that closed or failed is marked closed, and anyone waiting in waitForClosed is
    // woken.
    if (n <= 0) {
        ::close(c.fd);
        c.closed = true;
        std::lock_guard lock(mu_);
        clientClosed_[static_cast<size_t>(c.number) - 1] = true;
        cv_.notify_all();
        return;
    }
    bool recording;
    {
        std::lock_guard lock(mu_);
        recording = recording_;
        if (recording) received_[static_cast<size_t>(c.number) - 1].append(buf, static_cast<size_t>(n));
    }
    if (!recording) {
        // Only the line ends are looked for; the bytes are dropped as they come.
        const char* p = buf;
        const char* end = buf + n;
        // A CRLF split across reads: the last read ended in '\r' and this one starts with '\n'.
        if (c.endsInCR && *p == '\n') {
            ++p;
            answer(c, {});
            if (c.closed) return;
        }
        while (p < end) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
            // A '\r' as the very last byte is left for the next read to pair with.
            if (!cr || cr + 1 == end) break;
            p = cr + 1;
            if (*p != '\n') continue;
            ++p;
            answer(c, {});
            if (c.closed) return;
        }
        // For "ab\r" the '\r' is left unpaired, so the flag is true; for "ab\r\n" p reaches end
        // and the flag is false.
        c.endsInCR = end[-1] == '\r' && p < end;
        return;
    }
    // The search restarts one byte early, so a '\r' at the end of pending pairs with a '\n' in the
    // new bytes. For pending "GET\r" and a new "\n" the search starts at 3 and finds the end
    // there.
    size_t from = c.pending.empty() ? 0 : c.pending.size() - 1;
    c.pending.append(buf, static_cast<size_t>(n));
    for (;;) {
        size_t end = c.pending.find("\r\n", from);
        if (end == std::string::npos) break;
        std::string line = c.pending.substr(0, end);
        // The line and its CRLF are dropped; the rest is searched again from its start.
        c.pending.erase(0, end + 2);
        from = 0;
        answer(c, std::move(line));
        if (c.closed) return;
    }
}

// The script wins over the handler. The handler is called outside the lock, so it may use the
// server's locked methods.
void FakeServer::answer(Conn& c, std::string line) {
    Action action = Action::silent();
    std::function<Action(const Request&)> handler;
    bool recording;
    {
        std::lock_guard lock(mu_);
        recording = recording_;
        if (!script_.empty()) {
            action = std::move(script_.front());
            script_.pop_front();
        } else {
            handler = handler_;
        }
    }
    if (handler) {
        // Text is decoded only while recording; otherwise the Request carries no text.
        Request r{line, recording ? net::requestText(line) : std::nullopt, c.number};
        action = handler(r);
    }
    {
        std::lock_guard lock(mu_);
        if (recording) lines_.emplace_back(std::move(line), c.number);
        ++count_;
    }
    // Prepared bytes are used when present, in place of the Action's own bytes.
    const std::string& bytes = action.preparedBytes ? *action.preparedBytes : action.bytes;
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE. The loop
        // covers partial sends and stops on the first error.
        ssize_t n = ::send(c.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (action.close) {
        ::close(c.fd);
        c.closed = true;
    }
    // Waiters are woken after count_ and lines_ have been updated.
    cv_.notify_all();
}

}  // namespace test
