// The reference server's TCP side: one thread per station connection, one framed request line
// answered at a time.
#pragma once

#include <atomic>
#include <string>

#include "commands.h"

namespace server {

class Listener {
public:
    // Binds the address and port (0 picks a free port).
    Listener(Commands& commands, const std::string& address, int port);
    ~Listener();
    int port() const { return port_; }
    // Accepts and serves connections until stop() is called.
    void run();
    void stop();

private:
    void serve(int fd);
    Commands& commands_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

}  // namespace server
