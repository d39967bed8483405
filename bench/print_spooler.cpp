// Ticket printing to a real CUPS scheduler (a private one: scripts/cups-private, or the one
// named by TARVELINO_CUPS), against CUPS's own `lp` on the same queues.
//
//   RawTicket/PRINTTEXT     a 4 KB ticket through PRINTTEXT on the raw road, until it returns
//   RawTicket/lp            the same spool file with `lp -o raw`, until lp has ended
//   RawTicket/ToLastByte    PRINTTEXT until the ticket's last byte has reached the printer
//   DriverTicket/Draw       the 70-line ticket's page drawn into a PDF
//   DriverTicket/Submit     that PDF submitted as a job on a driver (PDF) queue
//   DriverTicket/lp         the same PDF with `lp`
// The medians of repeated runs are what to compare (--benchmark_repetitions).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kit/kit.h"
#include "link/ssocket.h"
#include "print/driver_page.h"
#include "print/driver_print.h"
#include "print/spooler.h"
#include "print/ticket_print.h"
#include "rt/registry.h"

// Spawned `lp` and `lpadmin` get this process's environment through it, including the CUPS_SERVER
// that World sets, so they talk to the same scheduler as the library calls.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A printer on loopback that counts the bytes and jobs it receives.
class Sink {
public:
    // Binds to port 0 on loopback so the kernel picks a free port, then reads it back with
    // getsockname. The thread serves one connection at a time and counts a job only when the
    // sender closes, so a counted job means its last byte has arrived.
    Sink() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            char buf[65536];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // The 50 ms timeout lets the thread see stop_ about every 50 ms even when nothing
                // connects.
                if (::poll(&p, 1, 50) <= 0) continue;
                int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                // Reads until the peer closes or an error occurs. A connection left open blocks
                // the loop and holds back every later job.
                for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) bytes += size_t(n);
                ::close(c);
                ++jobs;
            }
        });
    }
    // stop_ is set and the thread joined before fd_ is closed, so the thread never polls a closed
    // descriptor.
    ~Sink() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port = 0;
    // Atomic because the sink thread writes these while the benchmark thread reads them in settle.
    std::atomic<size_t> jobs{0}, bytes{0};

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Without TARVELINO_SOURCE, goes two levels up from this file's compile-time path.
std::string sourceDir() {
    if (const char* s = std::getenv("TARVELINO_SOURCE")) return s;
    return fs::path(__FILE__).parent_path().parent_path().string();
}

// Searches PATH for args[0] and sends its stdout and stderr to /dev/null. Returns the exit code,
// or -1 if the spawn fails or the child did not exit normally.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fixture, made once for all benchmarks: the scheduler, two queues each pointing at its own
// Sink, a work directory used as the current directory, runtime publics, the two ticket texts and
// the drawn PDF.
struct World {
    Sink rawSink, pdfSink;
    std::string cupsDir, work, ticket, ticketText70, pdf;
    print::DriverTarget target;

    World() {
        std::string sock;
        // With TARVELINO_CUPS set and non-empty, cupsDir stays empty, so the destructor leaves
        // that scheduler running.
        if (const char* s = std::getenv("TARVELINO_CUPS"); s && *s) {
            sock = s;
        } else {
            cupsDir = (fs::temp_directory_path() / ("tarvelino-cups-bench." + std::to_string(::getpid()))).string();
            std::string cmd = "'" + sourceDir() + "/scripts/cups-private' start '" + cupsDir + "'";
            FILE* p = ::popen(cmd.c_str(), "r");
            char line[4096] = {0};
            // The script's first output line is taken as the scheduler's socket. An empty result
            // ends the run below.
            if (p && std::fgets(line, sizeof line, p)) sock = line;
            if (p) ::pclose(p);
            while (!sock.empty() && sock.back() == '\n') sock.pop_back();
        }
        if (sock.empty()) {
            std::fprintf(stderr, "no private CUPS scheduler\n");
            std::exit(1);
        }
        ::setenv("CUPS_SERVER", sock.c_str(), 1);
        cupsSetServer(sock.c_str());
        // Each queue's device URI carries its Sink's port, so the jobs of each queue show up in
        // that Sink's counters.
        run({"lpadmin", "-p", "bench_raw", "-E", "-v", "socket://127.0.0.1:" + std::to_string(rawSink.port) + "/?snmp=false"});
        run({"lpadmin", "-p", "bench_pdf", "-E", "-v", "socket://127.0.0.1:" + std::to_string(pdfSink.port) + "/?snmp=false",
             "-P", "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"});
        // Jobs that name no destination go to the raw queue.
        run({"lpadmin", "-d", "bench_raw"});

        // The name includes the pid, and it becomes the current directory, so relative paths such
        // as ticket.pdf land here and are deleted by the destructor.
        work = (fs::temp_directory_path() / ("tarvelino-print-bench." + std::to_string(::getpid()))).string();
        fs::create_directories(work + "/temp");
        fs::current_path(work);
        rt::registerSurface();
        rt::HashRef settings = rt::newHash();
        settings->set("ceol", rt::Value("\r\n"));
        settings->set("char_cut", rt::Value("\x1dV\x01"));
        settings->set("PRINTRAWMODE", rt::Value("YES"));
        rt::declarePublic("oMain", rt::Value(settings));
        rt::ObjectRef sockObj = net::newSocket();
        sockObj->slot(net::SS_NPRNINF) = rt::Value(3);
        sockObj->slot(net::SS_NPRNCOLS) = rt::Value(40);
        rt::declarePublic("oSocket", rt::Value(sockObj));
        kit::setMessageHook([](const std::string& t, const std::string& m) {
            std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
        });

        // A 4 KB ticket: 40-column lines with a few control codes.
        ticket = "\x1b@\x1b!\x10";
        // Each line is 42 bytes after the 5-byte header. Starting from 5, 96 lines give 4037,
        // which is still under 4048, so a 97th line ends the ticket at 4079 bytes.
        for (int i = 0; ticket.size() < 4096 - 48; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%03d PARLEY CARACAS-VALENCIA   %9.2f\r\n", i, 1000.0 + i * 7.5);
            ticket += line;
        }
        // Each of the 70 lines is 41 bytes, because %-20s pads the word.
        for (int i = 1; i <= 70; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%02d JUGADA %-20s %8.2f\r\n", i, i % 2 ? "GANADOR" : "EMPATE", i * 10.0);
            ticketText70 += line;
        }
        // This PDF, drawn once, is what Submit sends. ticket.pdf holds the same bytes for `lp`.
        target = *print::openDriverPrinter("bench_pdf");
        pdf = print::drawTicketPdf(target, ticketText70, 40, 10);
        std::ofstream("ticket.pdf", std::ios::binary) << pdf;
    }

    // Removes the queues first and leaves the work directory before deleting it. The private
    // scheduler is stopped only if this run started it.
    ~World() {
        run({"lpadmin", "-x", "bench_raw"});
        run({"lpadmin", "-x", "bench_pdf"});
        fs::current_path("/");
        fs::remove_all(work);
        if (!cupsDir.empty()) {
            std::string cmd = "'" + sourceDir() + "/scripts/cups-private' stop '" + cupsDir + "'";
            std::system(cmd.c_str());
            fs::remove_all(cupsDir);
        }
    }

    // Lets the scheduler finish what was sent, so each benchmark starts on an idle queue.
    static void settle(Sink& s, size_t jobs) {
        // Polls every 5 ms for up to 3000 rounds, about 15 s, then returns even if the count was
        // not reached.
        for (int i = 0; i < 3000 && s.jobs < jobs; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

// Set in main before any benchmark runs. Every benchmark reads it.
World* world;

// Only the return of PRINTTEXT is timed. The wait for the sink comes after the loop, outside the
// timed region.
void RawTicket_PRINTTEXT(benchmark::State& state) {
    size_t sent = world->rawSink.jobs;
    for (auto _ : state) {
        print::printText(world->ticket);
        ++sent;
    }
    World::settle(world->rawSink, sent);
}

void RawTicket_lp(benchmark::State& state) {
    // The spool file is written once, before timing starts.
    print::writeSpoolFile(print::kSpoolFile, world->ticket);
    size_t sent = world->rawSink.jobs;
    for (auto _ : state) {
        if (run({"lp", "-d", "bench_raw", "-o", "raw", print::kSpoolFile}) != 0) state.SkipWithError("lp failed");
        ++sent;
    }
    World::settle(world->rawSink, sent);
}

// settle runs inside the timed loop, so each iteration lasts until the sink has counted that job's
// close.
void RawTicket_ToLastByte(benchmark::State& state) {
    for (auto _ : state) {
        size_t before = world->rawSink.jobs;
        print::printText(world->ticket);
        World::settle(world->rawSink, before + 1);
    }
}

// No fixed iteration count is given, so the library chooses how many drawings to time.
void DriverTicket_Draw(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(print::drawTicketPdf(world->target, world->ticketText70, 40, 10));
}

// A new job object is built for every submission, so its setup is inside the timed region.
void DriverTicket_Submit(benchmark::State& state) {
    size_t sent = world->pdfSink.jobs;
    for (auto _ : state) {
        print::DriverJob job(world->target, print::documentName());
        job.sendPdf(world->pdf);
        ++sent;
    }
    World::settle(world->pdfSink, sent);
}

void DriverTicket_lp(benchmark::State& state) {
    size_t sent = world->pdfSink.jobs;
    for (auto _ : state) {
        if (run({"lp", "-d", "bench_pdf", "ticket.pdf"}) != 0) state.SkipWithError("lp failed");
        ++sent;
    }
    World::settle(world->pdfSink, sent);
}

}  // namespace

// The fixed counts bound how many jobs each benchmark queues at the scheduler.
BENCHMARK(RawTicket_PRINTTEXT)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(RawTicket_lp)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(RawTicket_ToLastByte)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(DriverTicket_Draw)->Unit(benchmark::kMillisecond);
BENCHMARK(DriverTicket_Submit)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(DriverTicket_lp)->Unit(benchmark::kMillisecond)->Iterations(30);

// World lives on main's stack, so its destructor removes the queues and the scheduler when main
// returns. A failed start ends the process through std::exit, without that cleanup.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    World w;
    world = &w;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
