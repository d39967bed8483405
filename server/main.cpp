// tarvelino-server: the reference central server for the station program.
//   tarvelino-server [--port N] [--address A] [--data DIR] [--timeout SECONDS] [--memory-budget MB]
//                    [--statement-limit SECONDS]
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "listener.h"
#include "store.h"

namespace {

// A whole number from 1 to `most`, or nothing.
bool positive(const std::string& text, long long most, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && out > 0 && out <= most;
}

// The most seconds a time-out may have: deadlines are the steady clock's now plus the time-out,
// and half the clock's range leaves room for any now.
constexpr long long kMostSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::duration::max()).count() / 2;
// The most megabytes a budget may have in bytes.
constexpr long long kMostMegabytes = static_cast<long long>(SIZE_MAX >> 20);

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
        "usage: %s [--port N] [--address A] [--data DIR] [--timeout SECONDS] [--memory-budget MB]"
        " [--statement-limit SECONDS]\n";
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
        else if (a == "--timeout" && positive(value("--timeout"), kMostSeconds, n))
            limits.timeout = std::chrono::seconds(n);
        else if (a == "--memory-budget" && positive(value("--memory-budget"), kMostMegabytes, n))
            limits.memoryBudget = static_cast<size_t>(n) << 20;
        else if (a == "--statement-limit" && positive(value("--statement-limit"), kMostSeconds, n))
            limits.statementLimit = std::chrono::seconds(n);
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
