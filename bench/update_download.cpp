// Download of a 50 MB update from the reference server over loopback, chunk by chunk as the
// station does it, next to a plain socket copy of the same bytes in the same run.
//
//   bench_update_download [MB]    (default 50)
//
// Each side writes the bytes to a file that does not exist when its clock starts, on a
// connection made before it, and makes its receiving buffers on the clock; each sending side
// has its buffers from before (the reference server from a first download off the clock, as
// a server that has run for a while has them); five repetitions each, interleaved. The
// update reports its progress to the update dialog as the program does (a real window, with
// the events of the display dispatched after each chunk, when there is a display, e.g. under
// Xvfb; the same calls without one). The figure that matters is printed last: the update's
// median throughput over the plain copy's; the goal is at least 0.5.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "commands.h"
#include "kit/kit.h"
#include "listener.h"
#include "link/ssocket.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "store.h"
#include "summary.h"
#include "update/self_update.h"
#include "update/update_dialog.h"

namespace {

namespace fs = std::filesystem;

size_t gBytes = 50u << 20;
fs::path gRoot;

// Executable-like bytes: stretches of code-like noise and of repeated tables.
std::string executableBytes(size_t n) {
    std::mt19937 gen(1234);
    std::string out;
    out.reserve(n);
    while (out.size() < n) {
        size_t run = 512 + gen() % 4096;
        if (gen() % 3 == 0) {
            std::string pattern(16 + gen() % 48, '\0');
            for (char& c : pattern) c = static_cast<char>(gen() % 64);
            while (run > 0 && out.size() < n) {
                size_t take = std::min({run, pattern.size(), n - out.size()});
                out.append(pattern, 0, take);
                run -= take;
            }
        } else {
            for (size_t i = 0; i < run && out.size() < n; ++i) out.push_back(static_cast<char>(gen()));
        }
    }
    return out;
}

// The reference server, one for all repetitions as a server runs all day: its chunk buffers
// are those of the download before, as the plain copy's sender keeps its buffer.
struct BenchServer {
    server::Options options = [] {
        server::Options o;
        o.dataDir = (gRoot / "server").string();
        return o;
    }();
    server::Store store{options.dataDir + "/central.db"};
    server::Commands commands{store, options};
    server::Listener listener{commands, "127.0.0.1", 0};
    std::thread thread{[this] { listener.run(); }};

    ~BenchServer() {
        listener.stop();
        thread.join();
    }
};
std::unique_ptr<BenchServer> gServer;

void BM_UpdateDownload(benchmark::State& state) {
    fs::path client = gRoot / "client";
    fs::create_directories(client);
    fs::path before = fs::current_path();
    fs::current_path(client);
    if (!gServer) {
        // A first download off the clock, as the plain copy's sender buffer is made and filled
        // before its clock starts.
        gServer = std::make_unique<BenchServer>();
        rt::ObjectRef sock = net::newSocket();
        net::connect(sock, gServer->listener.port(), "127.0.0.1");
        update::download(sock, "bench", static_cast<long long>(gBytes));
        net::destroy(sock);
        gServer->listener.waitIdle();  // its buffers given back for the next connection
    }
    server::Listener& listener = gServer->listener;
    for (auto _ : state) {
        fs::remove("resumen.bench");
        fs::remove("tarvelino.bench");
        rt::ObjectRef sock = net::newSocket();
        net::connect(sock, listener.port(), "127.0.0.1");
        // The dialog of the program, opened as the start-up does ("GVT" on oSocket), its timer
        // off so that the refreshes do not start a download of their own.
        rt::declarePublic("oSocket", rt::Value(sock));
        update::dropDialog();
        if (kit::started()) update::systemUpdate({});
        update::UpdateDialog* dlg = update::currentDialog();
        if (dlg && dlg->timer) dlg->timer->disable();
        // In the program the download starts a second after the dialog appeared, with the
        // dialog on screen by then: it is mapped and painted here before the clock too, but
        // without the second of idling, which would start the download from a machine gone
        // idle (each processor of a virtual machine handed back to its host) where the plain
        // copy starts from a busy one.
        if (dlg) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!gtk_widget_get_mapped(dlg->window.gtk()) && std::chrono::steady_clock::now() < until) {
                kit::sysRefresh();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            kit::sysRefresh();
        }
        auto t0 = std::chrono::steady_clock::now();
        // The progress on the dialog and the dispatch of events after each reply, as the
        // dialog's timer runs the download.
        long long d = update::downloadShowing(sock, "bench", static_cast<long long>(gBytes), dlg);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        net::destroy(sock);
        if (d != static_cast<long long>(gBytes)) state.SkipWithError("download incomplete");
        state.SetIterationTime(secs);
    }
    update::dropDialog();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gBytes));
    fs::current_path(before);
}

// The same bytes read from a file, sent whole on one connection and written to a file.
void BM_PlainSocketCopy(benchmark::State& state) {
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(lfd, 1);
    socklen_t len = sizeof addr;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string source = (gRoot / "server/update/tarvelino").string();
    const std::string target = (gRoot / "client/plain.copy").string();
    // As on the update's side, the sending side keeps its buffer from one connection to the
    // next and the receiving side makes its own for each copy, on the clock.
    std::vector<char> sbuf(1 << 20);
    for (auto _ : state) {
        std::thread sender([&] {
            int c = ::accept(lfd, nullptr, nullptr);
            int in = ::open(source.c_str(), O_RDONLY);
            bool ok = true;
            for (ssize_t n; ok && (n = ::read(in, sbuf.data(), sbuf.size())) > 0;)
                for (ssize_t off = 0, w; ok && off < n; off += w)
                    ok = (w = ::send(c, sbuf.data() + off, n - off, MSG_NOSIGNAL)) > 0;
            ::close(in);
            ::close(c);
        });
        fs::remove(target);
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        auto t0 = std::chrono::steady_clock::now();
        const std::unique_ptr<char[]> buf(new char[1 << 20]);
        int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        size_t total = 0;
        bool ok = out >= 0;
        for (ssize_t n; ok && (n = ::recv(s, buf.get(), 1 << 20, 0)) > 0; total += n)
            for (ssize_t off = 0, w; ok && off < n; off += w) ok = (w = ::write(out, buf.get() + off, n - off)) > 0;
        ::close(out);
        ::close(s);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        sender.join();
        if (total != gBytes) state.SkipWithError("copy incomplete");
        state.SetIterationTime(secs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gBytes));
    ::close(lfd);
}

BENCHMARK(BM_PlainSocketCopy)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateDownload)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(argc, argv);
    if (argc > 1) gBytes = static_cast<size_t>(std::atol(argv[1])) << 20;
    if (!kit::start(argc, argv))
        std::printf("no display: the update's progress calls run without a window\n");
    rt::registerSurface();
    rt::declarePublic("oMain", rt::newHash());
    gRoot = fs::temp_directory_path() / ("bench-update-" + std::to_string(::getpid()));
    fs::create_directories(gRoot / "server/update");
    fs::create_directories(gRoot / "client");
    rt::writeFile((gRoot / "server/update/tarvelino").string(), executableBytes(gBytes));
    {
        FILE* f = std::fopen((gRoot / "server/update/version").c_str(), "w");
        std::fputs("bench\n", f);
        std::fclose(f);
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    // Throughput ratio = time ratio the other way round.
    const bench::Spread q = reporter.ratioSpread("BM_PlainSocketCopy", "BM_UpdateDownload");
    const double plain = reporter.wall("BM_PlainSocketCopy").median / 1e3;
    const double upd = reporter.wall("BM_UpdateDownload").median / 1e3;
    std::printf("median: update download %.1f MB/s, plain socket copy %.1f MB/s\n",
                upd > 0 ? double(gBytes) / upd / 1e6 : 0.0, plain > 0 ? double(gBytes) / plain / 1e6 : 0.0);
    std::printf("update / plain throughput: min %.2f median %.2f max %.2f (goal >= 0.50)\n", q.min,
                reporter.ratio("BM_PlainSocketCopy", "BM_UpdateDownload"), q.max);
    gServer.reset();
    fs::remove_all(gRoot);
    benchmark::Shutdown();
    return 0;
}
