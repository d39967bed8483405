/*
 * Shared machinery for the printing tests: a loopback TCP sink that gathers each connection's
 * bytes on its own thread, a private CUPS scheduler found or started once per process, a per-test
 * fixture, and helpers that read PDFs back through the pdftotext and pdfinfo tools. SetUpTestSuite
 * first makes sure the scheduler socket is known. SetUp then clears queues left behind, points
 * both the environment and libcups at that socket, moves into a fresh working folder and declares
 * oMain and oSocket. A test adds queues aimed at a Sink's port and reads what the Sink received.
 * TearDown deletes those queues, restores the folder and removes it. The Sink's thread and its
 * readers share jobs_ under mu_, and cv_ is signalled as each connection ends.
 */
#include "print_fixture.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

#include "kit/kit.h"
#include "link/ssocket.h"
#include "rt/registry.h"

namespace fs = std::filesystem;

namespace printtest {

namespace {

// An environment variable wins when set. Otherwise the root is three levels above this file:
// tests/print, then tests, then the root.
std::string sourceDir() {
    if (const char* s = std::getenv("TARVELINO_SOURCE")) return s;
    return fs::path(__FILE__).parent_path().parent_path().parent_path().string();
}

// Single-quotes a word for sh. Each embedded quote closes the quoting, adds an escaped quote and
// reopens it, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Returns all of the command's standard output. A failed popen gives an empty string, and the exit
// status is discarded.
std::string capture(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The scheduler this process started itself, stopped when the process ends.
std::string ownCupsDir;
// Registered with atexit by cupsSocket. It acts only when this process started its own scheduler,
// and errors while removing the folder are ignored.
void stopOwnCups() {
    if (ownCupsDir.empty()) return;
    std::system((quote(sourceDir() + "/scripts/cups-private") + " stop " + quote(ownCupsDir)).c_str());
    std::error_code ec;
    fs::remove_all(ownCupsDir, ec);
}

// The path depends only on the pid and the suffix, so a second call with the same suffix
// overwrites the file; callers delete it after use.
std::string writeTemp(const std::string& bytes, const char* suffix) {
    std::string path = (fs::temp_directory_path() / ("printtest_" + std::to_string(::getpid()) + suffix)).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

// Reads in binary; a file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The zeroed address leaves port 0, so the kernel picks a free port and getsockname reads it back.
// The thread starts last, once the socket is listening.
Sink::Sink() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

// run checks the flag after each 50 ms poll, so join returns soon unless a connection is still
// being read. The listener is closed only after the join, so run never polls a closed descriptor.
Sink::~Sink() {
    {
        std::lock_guard<std::mutex> l(mu_);
        stop_ = true;
    }
    thread_.join();
    ::close(listenFd_);
}

// Each accepted connection is read until the peer closes it or a read fails, and the whole payload
// becomes one job. The reads block, so a client that never closes holds the thread.
void Sink::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> l(mu_);
            if (stop_) return;
        }
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::string data;
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, size_t(n));
        }
        ::close(c);
        std::lock_guard<std::mutex> l(mu_);
        jobs_.push_back(std::move(data));
        cv_.notify_all();
    }
}

// Returns a copy of every job so far: fewer than count after a time-out, or more if more have
// arrived.
std::vector<std::string> Sink::waitFor(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return jobs_.size() >= count; });
    return jobs_;
}

size_t Sink::received() {
    std::lock_guard<std::mutex> l(mu_);
    return jobs_.size();
}

const std::string& cupsSocket() {
    // The local static runs this once, even with threads. A non-empty environment variable wins;
    // otherwise the script's standard output is taken as the socket path, with trailing CR and LF
    // stripped. Empty output leaves an empty socket, which SetUpTestSuite rejects.
    static const std::string sock = [] {
        if (const char* s = std::getenv("TARVELINO_CUPS"); s && *s) return std::string(s);
        ownCupsDir = (fs::temp_directory_path() / ("tarvelino-cups-test." + std::to_string(::getpid()))).string();
        std::string out = capture(quote(sourceDir() + "/scripts/cups-private") + " start " + quote(ownCupsDir));
        std::atexit(stopOwnCups);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }();
    return sock;
}

int cupsCommand(const std::string& command) {
    // Output is discarded, and the raw std::system status is returned, so callers compare it with
    // 0.
    std::string full = "CUPS_SERVER=" + quote(cupsSocket()) + " " + command + " >/dev/null 2>&1";
    return std::system(full.c_str());
}

void PrintTest::SetUpTestSuite() {
    rt::registerSurface();
    ASSERT_FALSE(cupsSocket().empty()) << "no private CUPS scheduler";
}

void PrintTest::SetUp() {
    // No queue of an earlier test is left: one that ended before its TearDown (a crash) would
    // otherwise be listed first or stay the default, and every later test would print there.
    std::istringstream left(capture("CUPS_SERVER=" + quote(cupsSocket()) + " lpstat -e 2>/dev/null"));
    // lpstat -e prints one queue name per line.
    for (std::string q; std::getline(left, q);)
        if (!q.empty()) cupsCommand("lpadmin -x " + quote(q));
    ::setenv("CUPS_SERVER", cupsSocket().c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    // The environment serves child commands and cupsSetServer serves libcups calls in this
    // process. PRINTER and LPDEST are cleared so that neither picks the default destination.
    cupsSetServer(cupsSocket().c_str());
    savedCwd_ = fs::current_path().string();
    // The pid and the test name keep parallel processes and tests apart. Anything left over is
    // removed first.
    work = (fs::temp_directory_path() /
            ("printtest_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    fs::remove_all(work);
    fs::create_directories(work + "/temp");
    // Relative paths such as temp/printer.prn then land in the test's folder.
    fs::current_path(work);

    // Base settings: "\n" as end of line, no cut and raw mode on; tests change them through
    // setSetting.
    rt::HashRef settings = rt::newHash();
    settings->set("ceol", rt::Value("\n"));
    settings->set("char_cut", rt::Value(""));
    settings->set("PRINTRAWMODE", rt::Value("YES"));
    rt::declarePublic("oMain", rt::Value(settings));
    rt::declarePublic("oSocket", rt::Value(net::newSocket()));
    // Stop boxes are recorded as "title|text" and never shown.
    kit::setMessageHook([this](const std::string& title, const std::string& text) { boxes.push_back(title + "|" + text); });
}

void PrintTest::TearDown() {
    kit::setMessageHook(nullptr);
    // Undoes a useNoScheduler redirection for libcups before the queues are deleted.
    cupsSetServer(cupsSocket().c_str());
    for (const std::string& q : queues_) cupsCommand("lpadmin -x " + quote(q));
    fs::current_path(savedCwd_);
    // The fallback script may still be removing its own temporary file: a file that goes away
    // while the folder is removed is tried again, not a failure.
    std::error_code ec;
    // Up to ten tries, 50 ms apart; if the folder still cannot be removed, the error is left
    // silent.
    for (int tries = 0; tries < 10; ++tries) {
        fs::remove_all(work, ec);
        if (!ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void PrintTest::addRawQueue(const std::string& name, const Sink& sink) {
    // An AppSocket URI to the sink with SNMP queries off; -E enables the queue and accepts jobs. A
    // failed ASSERT returns before the name is recorded.
    ASSERT_EQ(cupsCommand("lpadmin -p " + quote(name) + " -E -v socket://127.0.0.1:" + std::to_string(sink.port()) + "/?snmp=false"), 0);
    queues_.push_back(name);
}

void PrintTest::addPdfQueue(const std::string& name, const Sink& sink) {
    // The same queue with the PDF driver's PPD, so jobs pass through the driver.
    ASSERT_EQ(cupsCommand("lpadmin -p " + quote(name) + " -E -v socket://127.0.0.1:" + std::to_string(sink.port()) + "/?snmp=false" +
                          " -P " + kPdfPpd),
              0);
    queues_.push_back(name);
}

void PrintTest::setDefault(const std::string& name) { ASSERT_EQ(cupsCommand("lpadmin -d " + quote(name)), 0); }

void PrintTest::useNoScheduler() {
    // A socket path inside the working folder where nothing listens, set for both child commands
    // and libcups.
    std::string none = work + "/no-scheduler.sock";
    ::setenv("CUPS_SERVER", none.c_str(), 1);
    cupsSetServer(none.c_str());
}

// Relies on SetUp having declared oMain as a hash.
void PrintTest::setSetting(const std::string& key, rt::Value v) { rt::publicVar("oMain").hash()->set(key, std::move(v)); }

void PrintTest::setSocketNumber(size_t slot, long n) { rt::publicVar("oSocket").object()->slot(slot) = rt::Value(n); }

std::string pdfText(const std::string& pdf) {
    std::string path = writeTemp(pdf, ".pdf");
    std::string out = capture("pdftotext -layout " + quote(path) + " - 2>/dev/null");
    fs::remove(path);
    return out;
}

// The regex matches either a page marker or a word. Each "<page " adds one, so the first page is
// 1, and each word takes the current page and its four coordinates.
std::vector<Word> pdfWords(const std::string& pdf) {
    std::string path = writeTemp(pdf, ".pdf");
    std::string html = capture("pdftotext -bbox " + quote(path) + " - 2>/dev/null");
    fs::remove(path);
    std::vector<Word> words;
    std::regex re(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    int page = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m.str(0) == "<page ") {
            ++page;
            continue;
        }
        words.push_back({page, std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)), std::stod(m.str(4)), m.str(5)});
    }
    return words;
}

int pdfPages(const std::string& pdf) {
    std::string path = writeTemp(pdf, ".pdf");
    std::string info = capture("pdfinfo " + quote(path) + " 2>/dev/null");
    fs::remove(path);
    std::smatch m;
    // Gives 0 when pdfinfo prints no Pages line, for example when the PDF cannot be read.
    if (std::regex_search(info, m, std::regex(R"re(Pages:\s+(\d+))re"))) return std::stoi(m.str(1));
    return 0;
}

}  // namespace printtest
