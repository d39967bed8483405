// tarvelino-server: the reference central server for the station program.
//   tarvelino-server [--port N] [--address A] [--data DIR]
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "listener.h"
#include "store.h"

int main(int argc, char** argv) {
    int port = 45000;
    std::string address = "127.0.0.1";
    server::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") port = std::atoi(value("--port").c_str());
        else if (a == "--address") address = value("--address");
        else if (a == "--data") options.dataDir = value("--data");
        else {
            std::fprintf(stderr, "usage: %s [--port N] [--address A] [--data DIR]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        ::mkdir(options.dataDir.c_str(), 0755);
        server::Store store(options.dataDir + "/central.db");
        server::Commands commands(store, options);
        server::Listener listener(commands, address, port);
        std::fprintf(stderr, "listening on %s:%d\n", address.c_str(), listener.port());
        listener.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarvelino-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
