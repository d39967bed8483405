// A scriptable stand-in for the central server, for tests of everything that talks on the link.
//
// It listens on 127.0.0.1 (a free port, see port()) on its own thread and accepts any number of
// connections, one after another or side by side; a second server gives a second port (the
// handshake's move to another port). Every request line that arrives is recorded
// and answered by the next action of the script; when the script is empty the handler (if any)
// chooses, otherwise the server stays silent.
//
//   test::FakeServer server;
//   server.push(test::Action::framed("070000"));
//   server.push(test::Action::plain("FAIL"));
//   ... connect to server.port() ...
//   server.requests()[0].text  // "VER"
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

// What the server does with one request.
struct Action {
    std::string bytes;   // written as they are
    bool close = false;  // the connection is closed after the bytes
    // When set, written in place of `bytes`: made once and shared by every copy of the action.
    std::shared_ptr<const std::string> preparedBytes;

    // The text as a framed reply line (lead character, size field, stream, CR LF).
    static Action framed(std::string_view text, char lead = '0');
    // The text as it stands, then CR LF.
    static Action plain(std::string_view text);
    // Exactly these bytes, nothing added (a partial line, a bare CR LF, ...).
    static Action raw(std::string bytes);
    // The same, but a copy of the action shares the bytes: a handler that answers every
    // request with one large reply sends it from where it lies, as a real peer sends a reply
    // it has made, instead of copying it per request.
    static Action prepared(std::string bytes);
    // Close the connection without answering.
    static Action hangUp();
    // Answer nothing and keep the connection.
    static Action silent();
    // The same answer, then close the connection.
    Action thenClose() const;
};

struct Request {
    std::string line;                // as received, without its CR LF
    std::optional<std::string> text;  // decoded; nothing when it does not inflate
    int connection = 0;               // 1 for the first accepted connection, and so on
};

class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    uint16_t port() const { return port_; }

    // Appends actions to the script.
    void push(Action a);
    void push(std::initializer_list<Action> actions);
    // Chooses the action for a request when the script is empty (runs on the server's thread).
    void setHandler(std::function<Action(const Request&)> handler);
    // With recording off (for very large traffic) requests are only counted: their bytes are
    // not kept, and a handler sees neither the line nor its text.
    void setRecording(bool on);

    std::vector<Request> requests() const;  // decoded on each call
    size_t requestCount() const;
    std::vector<std::string> texts() const;  // decoded texts ("<undecodable>" when not)
    // Every byte received on a connection (1-based), line ends included.
    std::string received(int connection) const;
    int connections() const;

    // Waits until `n` requests have arrived; false after the time.
    bool waitForRequests(size_t n, std::chrono::milliseconds within = std::chrono::seconds(5));
    // Waits until the client has closed the connection (1-based).
    bool waitForClosed(int connection, std::chrono::milliseconds within = std::chrono::seconds(5));

private:
    struct Conn {
        int fd = -1;
        int number = 0;
        std::string pending;
        bool closed = false;
        bool endsInCR = false;  // recording off: the last byte read was a CR
    };
    void run();
    void onReadable(Conn& c);
    void answer(Conn& c, std::string line);

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Action> script_;
    std::function<Action(const Request&)> handler_;
    bool recording_ = true;
    size_t count_ = 0;
    std::vector<std::pair<std::string, int>> lines_;  // request line, connection
    std::vector<std::string> received_;
    std::vector<Conn> conns_;  // owned by the server thread
    std::vector<bool> clientClosed_;
};

}  // namespace test
