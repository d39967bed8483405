// The reference server in the test's own process, on a free loopback port, over a data folder
// the test owns: its store, commands and listener, and the thread that serves; stopped and
// joined when destroyed. Header only: test binaries that use it link the server library.
#pragma once

#include <string>
#include <thread>

#include "commands.h"
#include "listener.h"
#include "store.h"

namespace support {

class InProcessServer {
public:
    // The database is `dataDir`/central.db, as the server's own start-up names it. A port of 0
    // takes a free one; a given port lets a test start a stopped server again where it was.
    explicit InProcessServer(const std::string& dataDir, int port = 0)
        : store_(dataDir + "/central.db"),
          commands_(store_, optionsFor(dataDir)),
          listener_(commands_, "127.0.0.1", port),
          thread_([this] { listener_.run(); }) {}

    ~InProcessServer() {
        listener_.stop();
        thread_.join();
    }

    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    int port() const { return listener_.port(); }
    server::Store& store() { return store_; }

private:
    static server::Options optionsFor(const std::string& dataDir) {
        server::Options options;
        options.dataDir = dataDir;
        return options;
    }

    server::Store store_;
    server::Commands commands_;
    server::Listener listener_;
    std::thread thread_;
};

}  // namespace support
