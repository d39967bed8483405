// Cost of the link's framing against zlib, and peak memory of a large reply.
//
//   bench_link_frames                  for 1 KB, 1 MB and 50 MB texts, five repetitions each:
//     BM_ZlibKept         deflate + inflate of the text with zlib states kept and reset, as the
//                         station keeps its own: the baseline.
//     BM_Framing          the request frame of the text made, and the text taken back from a
//                         reply frame into a kept room, in memory: the framing without the
//                         transport.
//     BM_Loopback         the bytes of a request and a reply frame moved over loopback by plain
//                         sockets, no framing and no compression: the transport's share, apart.
//     BM_RoundTrip        Send + Receive of the text against the scriptable fake server, which
//                         answers with a reply line made once before the loop, sent without
//                         copying, and never inflates the request: the station's own work
//                         (deflate, escape, unescape, inflate) and the transport. The reply is
//                         taken into a room kept across replies (receiveInPlace): buffers
//                         kept, like the baseline.
//     BM_RoundTripServer  the same against tarvelino-server's listener, the peer a user runs: a
//                         module fetch ("GNM") whose reply is the text, compressed by the
//                         server for every request and inflated by the station.
//     BM_RoundTripNewString  BM_RoundTrip with every reply in a new string (receive): what a
//                         fresh allocation of the reply's size adds on this machine.
//   Every benchmark makes one untimed pass first (the baseline too), so that each is timed in
//   the steady state of a link that has exchanged before; at 50 MB a repetition is a single
//   iteration, which would otherwise time the first touch of every kept buffer on one side
//   only. "faults" counts the page faults per iteration (the whole process, peers included).
//   Then min / median / max of each, and the ratios of the medians to the baseline.
//   bench_link_frames --memory [MB]    one Receive of an MB-megabyte reply (default 50) served
//                                      by a separate process; prints the client's peak memory.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "commands.h"
#include "link/frame.h"
#include "link/ssocket.h"
#include "listener.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "store.h"
#include "summary.h"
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

// The minor page faults of the whole process (the peer's thread included) from its making to
// its end, per iteration: fresh memory touched in the timed region shows here.
class FaultCounter {
public:
    explicit FaultCounter(benchmark::State& state) : state_(state), start_(faults()) {}
    ~FaultCounter() {
        state_.counters["faults"] =
            benchmark::Counter(static_cast<double>(faults() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    static long faults() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_minflt;
    }
    benchmark::State& state_;
    long start_;
};

// One untimed pass first (a link that has exchanged before, its kept rooms in use; the
// baseline alike), then the timed passes with their page faults counted. A pass that fails
// marks the benchmark with `what`.
template <class Pass>
void timePasses(benchmark::State& state, const char* what, Pass&& pass) {
    if (!pass()) state.SkipWithError(what);
    FaultCounter faults(state);
    for (auto _ : state)
        if (!pass()) state.SkipWithError(what);
}

// Deflate at the station's level and inflate, each through a state made once and reset for
// every text, into buffers made once. One pass before the clock starts, as every station
// benchmark makes one exchange first: both sides are timed with their memory in use.
void BM_ZlibKept(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    z_stream def{}, inf{};
    if (deflateInit(&def, Z_DEFAULT_COMPRESSION) != Z_OK || inflateInit(&inf) != Z_OK) {
        state.SkipWithError("zlib init");
        return;
    }
    std::string packed(compressBound(text.size()), '\0');
    std::string plain(text.size(), '\0');
    auto pass = [&] {
        deflateReset(&def);
        def.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        def.avail_in = static_cast<uInt>(text.size());
        def.next_out = reinterpret_cast<Bytef*>(packed.data());
        def.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&def, Z_FINISH) != Z_STREAM_END) return false;
        inflateReset(&inf);
        inf.next_in = reinterpret_cast<Bytef*>(packed.data());
        inf.avail_in = static_cast<uInt>(def.total_out);
        inf.next_out = reinterpret_cast<Bytef*>(plain.data());
        inf.avail_out = static_cast<uInt>(plain.size());
        return inflate(&inf, Z_FINISH) == Z_STREAM_END && inf.total_out == text.size();
    };
    timePasses(state, "zlib", [&] {
        const bool ok = pass();
        benchmark::DoNotOptimize(plain.data());
        return ok;
    });
    deflateEnd(&def);
    inflateEnd(&inf);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The station's framing without a connection: the request frame of the text made in a kept
// room, and the text back from its reply frame (made once), as Send and Receive do them.
void BM_Framing(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    const std::string reply = net::replyFrame(text);
    std::string frame, line, room;
    auto pass = [&] {
        net::requestFrameInto(frame, text);
        benchmark::DoNotOptimize(frame.data());
        line.assign(reply);  // Receive unescapes and inflates the line where it lies
        auto back = net::decodeReplyInPlace(line, room);
        return back && back->size() == text.size();
    };
    timePasses(state, "reply lost", pass);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

bool sendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool recvAll(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// A request frame's bytes out and a reply frame's bytes back over loopback, by plain sockets.
void BM_Loopback(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    const size_t requestBytes = net::requestFrame(text).size() + 2;
    const size_t replyBytes = net::replyFrame(text).size() + 2;
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lfd, 1) != 0 ||
        ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        state.SkipWithError("listen");
        ::close(lfd);
        return;
    }
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    std::thread peer([&] {
        int c = ::accept(lfd, nullptr, nullptr);
        std::string in(requestBytes, '\0'), out(replyBytes, 'x');
        while (recvAll(c, in.data(), in.size()) && sendAll(c, out.data(), out.size())) {
        }
        ::close(c);
    });
    ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    std::string out(requestBytes, 'x'), in(replyBytes, '\0');
    auto exchange = [&] {
        return sendAll(client, out.data(), out.size()) && recvAll(client, in.data(), in.size());
    };
    timePasses(state, "loopback", exchange);
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    peer.join();
    ::close(lfd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Send, then Receive into a room kept across replies (receiveInPlace), or into a new string
// for every reply (receive). The fake server answers
// with one reply line made before the loop and sent from where it lies, and drops the
// request's bytes as they come: only the station's work and the transport are timed.
void roundTrips(benchmark::State& state, bool keptRoom) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    test::FakeServer server;
    server.setRecording(false);
    const test::Action reply = test::Action::prepared(net::replyFrame(text) + "\r\n");
    server.setHandler([&reply](const test::Request&) { return reply; });
    rt::ObjectRef s = net::newSocket();
    net::connect(s, server.port(), "127.0.0.1");
    std::string room;
    auto exchange = [&] {
        net::send(s, text);
        if (keptRoom) {
            auto back = net::receiveInPlace(s, room);
            return back && back->size() == text.size();
        }
        auto back = net::receive(s);
        return back && back->size() == text.size();
    };
    timePasses(state, "reply lost", exchange);
    net::destroy(s);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_RoundTrip(benchmark::State& state) { roundTrips(state, true); }
void BM_RoundTripNewString(benchmark::State& state) { roundTrips(state, false); }

// The server's folder, with one module per size holding the text.
std::filesystem::path gServerData;

void BM_RoundTripServer(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string& text = textOf(size);
    const std::string name = "text" + std::to_string(size);
    std::filesystem::create_directories(gServerData / "modules");
    if (!std::filesystem::exists(gServerData / "modules" / name))
        rt::writeFile((gServerData / "modules" / name).string(), text);
    server::Options options;
    options.dataDir = gServerData.string();
    server::Store store(options.dataDir + "/central.db");
    server::Commands commands(store, options);
    server::Listener listener(commands, "127.0.0.1", 0);
    std::thread serverThread([&] { listener.run(); });
    rt::ObjectRef s = net::newSocket();
    net::connect(s, listener.port(), "127.0.0.1");
    const std::string request = "GNM" + name;
    std::string room;
    auto exchange = [&] {
        net::send(s, request);
        auto back = net::receiveInPlace(s, room);
        return back && back->size() == text.size();
    };
    timePasses(state, "reply lost", exchange);
    net::destroy(s);
    listener.stop();
    serverThread.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

#define SIZES Arg(1 << 10)->Arg(1 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
BENCHMARK(BM_ZlibKept)->SIZES;
BENCHMARK(BM_Framing)->SIZES;
BENCHMARK(BM_Loopback)->SIZES;
BENCHMARK(BM_RoundTrip)->SIZES;
BENCHMARK(BM_RoundTripNewString)->SIZES;
BENCHMARK(BM_RoundTripServer)->SIZES;
#undef SIZES

// The ratios of the medians to the baseline, size by size, with their spread taken
// repetition by repetition.
void printRatios(const bench::SummaryReporter& r) {
    std::printf("\n%-40s %8s %8s %8s\n", "ratio to zlib with kept state", "min", "median", "max");
    for (const char* size : {"1024", "1048576", "52428800"}) {
        const std::string base = std::string("BM_ZlibKept/") + size;
        for (const char* name : {"BM_Framing", "BM_RoundTrip", "BM_RoundTripServer", "BM_RoundTripNewString", "BM_Loopback"}) {
            const std::string key = std::string(name) + "/" + size;
            if (!r.has(key) || !r.has(base)) continue;
            bench::Spread q = r.ratioSpread(key, base);
            std::printf("%-40s %8.3f %8.3f %8.3f\n", key.c_str(), q.min, r.ratio(key, base), q.max);
        }
    }
}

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
    bench::initialize(argc, argv);
    rt::registerSurface();
    gServerData = std::filesystem::temp_directory_path() / ("bench-link-" + std::to_string(::getpid()));
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    printRatios(reporter);
    std::filesystem::remove_all(gServerData);
    benchmark::Shutdown();
    return 0;
}
