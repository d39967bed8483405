// tarvelino-server: the reference central server for the station program.
//   tarvelino-server [--port N] [--address A] [--data DIR] [--timeout SECONDS] [--memory-budget MB]
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "listener.h"
#include "store.h"

namespace {

// A positive whole number, or nothing.
bool positive(const std::string& text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out > 0;
}

// Each connection has a thread of its own: the server keeps what a thread reserves of the
// address space small, so that a full house of stations fits under a modest address-space
// limit. Without this every thread takes 8 MB of stack and, up to eight per core, a malloc
// arena of 64 MB.
void smallThreads() {
    mallopt(M_ARENA_MAX, 4);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    if (pthread_attr_setstacksize(&attr, 512 * 1024) == 0) pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 45000;
    std::string address = "127.0.0.1";
    server::Options options;
    server::ServeLimits limits;
    const char* usage =
        "usage: %s [--port N] [--address A] [--data DIR] [--timeout SECONDS] [--memory-budget MB]\n";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        long long n = 0;
        if (a == "--port") port = std::atoi(value("--port").c_str());
        else if (a == "--address") address = value("--address");
        else if (a == "--data") options.dataDir = value("--data");
        else if (a == "--timeout" && positive(value("--timeout"), n)) limits.timeout = std::chrono::seconds(n);
        else if (a == "--memory-budget" && positive(value("--memory-budget"), n))
            limits.memoryBudget = static_cast<size_t>(n) << 20;
        else {
            std::fprintf(stderr, usage, argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    smallThreads();
    try {
        ::mkdir(options.dataDir.c_str(), 0755);
        server::Store store(options.dataDir + "/central.db");
        server::Commands commands(store, options);
        server::Listener listener(commands, address, port, limits);
        std::fprintf(stderr, "listening on %s:%d\n", address.c_str(), listener.port());
        listener.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarvelino-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
