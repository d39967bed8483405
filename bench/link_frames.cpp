// Cost of the link's framing against bare zlib, and peak memory of a large reply.
//
//   bench_link_frames                  Send + Receive round trips over loopback (1 KB, 1 MB,
//                                      50 MB) next to bare compress + uncompress of the same
//                                      texts, then the ratio of each pair.
//   bench_link_frames --memory [MB]    one Receive of an MB-megabyte reply (default 50) served
//                                      by a separate process; prints the client's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "link/frame.h"
#include "link/ssocket.h"
#include "support/fake_server.h"

namespace {

// Text shaped like the server's replies: short records of codes, names and amounts.
std::string sampleText(size_t size) {
    static const char* words[] = {"CARACAS", "VALENCIA", "LOTERIA", "PARLEY", "DERECHO", "GANADOR",
                                  "EMPATE", "ANIMALITOS", "TAQUILLA", "AGENCIA", "JUGADA", "TICKET"};
    std::mt19937 engine(42);
    auto rng = [&engine] { return static_cast<unsigned>(engine()); };
    std::string out;
    out.reserve(size + 64);
    char line[96];
    while (out.size() < size) {
        int n = std::snprintf(line, sizeof line, "%06u|%s|%s|%9.2f|%02u:%02u:%02u\r\n",
                              rng() % 1000000, words[rng() % 12], words[rng() % 12],
                              (rng() % 10000000) / 100.0, rng() % 24, rng() % 60, rng() % 60);
        out.append(line, static_cast<size_t>(n));
    }
    out.resize(size);
    return out;
}

const std::string& textOf(size_t size) {
    static std::map<size_t, std::string> cache;
    auto it = cache.find(size);
    if (it == cache.end()) it = cache.emplace(size, sampleText(size)).first;
    return it->second;
}

void BM_BareZlib(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    std::string packed(compressBound(text.size()), '\0');
    std::string plain(text.size(), '\0');
    for (auto _ : state) {
        uLongf len = packed.size();
        compress(reinterpret_cast<Bytef*>(packed.data()), &len,
                 reinterpret_cast<const Bytef*>(text.data()), text.size());
        uLongf out = plain.size();
        uncompress(reinterpret_cast<Bytef*>(plain.data()), &out,
                   reinterpret_cast<const Bytef*>(packed.data()), len);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_RoundTrip(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    test::FakeServer server;
    server.setRecording(false);
    const test::Action reply = test::Action::framed(text);
    server.setHandler([&reply](const test::Request&) { return reply; });
    rt::ObjectRef s = net::newSocket();
    net::connect(s, server.port(), "127.0.0.1");
    for (auto _ : state) {
        net::send(s, text);
        auto back = net::receive(s);
        if (!back || back->size() != text.size()) state.SkipWithError("reply lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_BareZlib)->Arg(1 << 10)->Arg(1 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip)->Arg(1 << 10)->Arg(1 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// After the table, the ratio round trip / bare zlib for each size, from the fastest repetition:
// in wall time, and in the benchmark thread's CPU time (the station's own work; the fake
// server runs on another thread).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string name = r.benchmark_name();
            size_t slash = name.find('/');
            Best& b = best_[name.substr(0, slash)][name.substr(slash + 1)];
            b.real = b.real > 0 ? std::min(b.real, r.GetAdjustedRealTime()) : r.GetAdjustedRealTime();
            b.cpu = b.cpu > 0 ? std::min(b.cpu, r.GetAdjustedCPUTime()) : r.GetAdjustedCPUTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [arg, bare] : best_["BM_BareZlib"]) {
            auto trip = best_["BM_RoundTrip"].find(arg);
            if (trip == best_["BM_RoundTrip"].end()) continue;
            std::printf("round trip / bare zlib  %-22s wall %.3f  cpu %.3f\n", arg.c_str(),
                        trip->second.real / bare.real, trip->second.cpu / bare.cpu);
        }
    }

private:
    struct Best {
        double real = 0;
        double cpu = 0;
    };
    std::map<std::string, std::map<std::string, Best>> best_;
};

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One large reply served by a child process, so that only the receiving side is measured.
int memoryMode(size_t megabytes) {
    size_t size = megabytes << 20;
    int toParent[2], toChild[2];
    if (pipe(toParent) < 0 || pipe(toChild) < 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
        test::FakeServer server;
        server.setRecording(false);
        {
            test::Action reply = test::Action::framed(sampleText(size));
            server.push(std::move(reply));
        }
        unsigned port = server.port();
        (void)!write(toParent[1], &port, sizeof port);
        char done;
        (void)!read(toChild[0], &done, 1);
        _exit(0);
    }
    unsigned port = 0;
    if (read(toParent[0], &port, sizeof port) != sizeof port) return 1;

    long before = maxRssKb();
    rt::ObjectRef s = net::newSocket();
    net::connect(s, static_cast<int>(port), "127.0.0.1");
    net::send(s, "GET");
    auto reply = net::receive(s);
    long after = maxRssKb();
    (void)!write(toChild[1], "x", 1);
    waitpid(pid, nullptr, 0);
    if (!reply || reply->size() != size) {
        std::fprintf(stderr, "reply lost\n");
        return 1;
    }
    double replyKb = static_cast<double>(size) / 1024.0;
    std::printf("reply %zu bytes; client peak RSS %ld kB (before the exchange %ld kB); growth %.2f x the reply\n",
                size, after, before, static_cast<double>(after - before) / replyKb);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--memory") == 0)
        return memoryMode(argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 50);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
