#include "update/self_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "link/frame.h"
#include "link/ssocket.h"
#include "results/clock.h"
#include "results/shell_execute.h"
#include "results/time_of_day.h"
#include "results/utilities.h"
#include "rt/error.h"
#include "rt/text.h"
#include "update/file_replace.h"

namespace update {

namespace fs = std::filesystem;

namespace {

// The server's name of the new executable: on this system it has no extension (the name
// suffix the start-up sets is the empty text).
constexpr const char* kLinuxSuffix = "";

std::string serverFile() {
    return results::isLinux() ? std::string("update/tarvelino") + kLinuxSuffix
                              : std::string("update/tarvelino.exe");
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// What a chunk line is taken to need before the first one is in: a reference server's line of
// a 1 MB chunk, escapes included.
constexpr long long kLikelyLine = 2 << 20;

// Writes n bytes of the pieces, taken in order after the first `skip`, at offset `at`.
bool writePiecesAt(int fd, const std::vector<std::string_view>& pieces, size_t skip, size_t n, off_t at) {
    std::vector<iovec> io;
    for (std::string_view p : pieces) {
        if (n == 0) break;
        if (skip >= p.size()) {
            skip -= p.size();
            continue;
        }
        p.remove_prefix(skip);
        skip = 0;
        const size_t take = std::min(n, p.size());
        io.push_back({const_cast<char*>(p.data()), take});
        n -= take;
    }
    for (size_t i = 0; i < io.size();) {
        const int count = static_cast<int>(std::min<size_t>(io.size() - i, IOV_MAX));
        ssize_t w = ::pwritev(fd, io.data() + i, count, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        at += w;
        // Past the pieces written whole, into the one written in part.
        for (size_t done = static_cast<size_t>(w); done > 0;) {
            if (done >= io[i].iov_len) {
                done -= io[i].iov_len;
                ++i;
            } else {
                io[i].iov_base = static_cast<char*>(io[i].iov_base) + done;
                io[i].iov_len -= done;
                done = 0;
            }
        }
    }
    return true;
}

// Opens the download for version v and gives the offset to go on from. An earlier run left
// the offset in the resume file; it counts only when the download holds at least that many
// bytes (a missing or shorter download would leave a hole of zeros inside the executable),
// and anything past it is dropped. Otherwise the download starts afresh at 0, in a new file
// put in place of whatever stood at its name. A symbolic link there is never followed: its
// target is neither resumed nor overwritten.
int openDownload(const UpdateFiles& f, long long& d) {
    d = 0;
    if (exists(f.resume)) {
        long long reached = countIn(rt::readTextFile(f.resume));
        int fd = ::open(f.download.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        struct stat st{};
        if (fd >= 0 && reached >= 0 && ::fstat(fd, &st) == 0 && st.st_size >= reached &&
            ::ftruncate(fd, reached) == 0) {
            d = reached;
            return fd;
        }
        if (fd >= 0) ::close(fd);
    }
    return replaceFileOpen(f.download, {});
}

// The resume file, kept open through a run: each chunk rewrites its bytes in place. Truncating
// and rewriting it per chunk costs far more, as a truncation makes the file system write the
// file out at once. The run's first record goes into a new file put in place of whatever stood
// at the name, so that a symbolic link there is never written through.
class ResumeFile {
public:
    explicit ResumeFile(std::string path) : path_(std::move(path)) {}
    ~ResumeFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ResumeFile(const ResumeFile&) = delete;
    ResumeFile& operator=(const ResumeFile&) = delete;

    // The offset right-aligned in 10 columns, then 0x1A, as the whole file.
    void write(long long d) {
        const std::string text = rt::padL(std::to_string(d), 10) + '\x1A';
        if (fd_ < 0) {
            fd_ = replaceFileOpen(path_, text);
            if (fd_ >= 0) size_ = text.size();
            return;
        }
        if (writePiecesAt(fd_, {text}, 0, text.size(), 0)) {
            if (text.size() < size_ && ::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) return;
            size_ = text.size();
        }
    }

private:
    std::string path_;
    int fd_ = -1;
    size_t size_ = 0;
};

// Whether the folder's file system can still take `bytes` more (true when that cannot be told).
bool fitsOnDisk(long long bytes) {
    struct statvfs fs{};
    if (::statvfs(".", &fs) != 0) return true;
    const unsigned long long room = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return bytes <= 0 || static_cast<unsigned long long>(bytes) <= room;
}

// A write that failed because the disk (or the user's quota) is full.
bool diskFull(int err) { return err == ENOSPC || err == EDQUOT; }

Starter& starter() {
    static Starter s;
    return s;
}

bool defaultStart(const std::string& program, const std::vector<std::string>& args) {
    std::string params;
    for (const std::string& a : args) params += (params.empty() ? "" : " ") + a;
    return results::shellExecute(std::string("open"), program, params, std::nullopt) > 32;
}

std::string currentDir() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string(".") : p.string();
}

}  // namespace

bool plainVersion(std::string_view v) {
    return !v.empty() && v != "." && v != ".." && v.find_first_of(std::string_view("/\\\0", 3)) ==
                                                      std::string_view::npos;
}

long long countIn(std::string_view text) {
    const double v = rt::val(text, false);
    // 2^63 is the first double past the range; NaN fails both comparisons.
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return -1;
    return static_cast<long long>(v);
}

UpdateFiles filesFor(const std::string& v) {
    return {"tarvelino." + v, "resumen." + v, "finish." + v};
}

std::string sizeQuery() { return "{|| FileSize( '" + serverFile() + "' )}"; }

std::string chunkRequest(long long offset) {
    return "005" + serverFile() + "#" + std::to_string(offset);
}

Progress progressTexts(long long d, long long total, double elapsed) {
    Progress p;
    double t = static_cast<double>(total);
    // A division by zero counts as 0, as the runtime gives it.
    double percent = total != 0 ? static_cast<double>(d) * 100 / t : 0;
    double estimate = d != 0 ? t * elapsed / static_cast<double>(d) : 0;
    double rate = elapsed != 0 ? static_cast<double>(d) / elapsed / 1024 : 0;
    p.fraction = total != 0 ? static_cast<double>(d) / t : 0;
    p.lower = "Estimado " + results::timeAsString(estimate) + " transcurrido " +
              results::timeAsString(elapsed);
    p.upper = rt::str(std::round(percent), 3, 0) + "% completo  " + rt::trim(rt::str(rate, 20, 2)) +
              " Kb. p/s";
    return p;
}

std::string askServer(const rt::ObjectRef& sock, const std::string& request, int errorSubCode,
                      const char* operation) {
    std::optional<std::string> reply;
    if (sock) {
        net::send(sock, request);
        reply = net::receive(sock);
    }
    if (reply) return *std::move(reply);
    rt::Value v = rt::argError(errorSubCode, operation, {rt::Value()});
    return std::string(v.text());
}

long long download(const rt::ObjectRef& sock, const std::string& v, long long total,
                   const ProgressFn& onChunk, const std::function<void()>& betweenExchanges) {
    const UpdateFiles f = filesFor(v);
    long long d = 0;
    const int fd = openDownload(f, d);
    if (fd < 0) return d;
    // What is still to come must fit the folder's disk, or nothing is asked for; a download
    // only just begun is removed again.
    if (!fitsOnDisk(total - d)) {
        ::close(fd);
        if (d == 0) {
            ::unlink(f.download.c_str());
            ::unlink(f.resume.c_str());
        }
        return d;
    }
    const std::unique_ptr<const int, void (*)(const int*)> closeAtEnd(
        &fd, [](const int* p) { ::close(*p); });
    const double s0 = results::Clock::secondsOfDay();
    ResumeFile resume(f.resume);
    // The request for the next chunk goes out before the chunk in hand is written: the server
    // reads and sends it into the connection while the file, the resume file and the progress
    // are brought up to date, so the link is never idle for the write. The reply is received
    // only once they are, so a run that ends anywhere resumes at exactly the first byte not yet
    // written, and pending events are dispatched only once a reply is in: a timer's own
    // exchange then never splits a chunk's.
    // A stored chunk (as servers send them) is written from the line it came in; any other
    // frame is inflated into `inflated` first.
    net::Room kept, inflated;
    bool written = true;  // the chunk before the reply awaited was written whole
    bool full = false;    // a write found the disk full
    bool asked = false;   // the request for `next` is out
    // Nothing is asked for, or written, past the announced size.
    for (long long next = d; next < total;) {
        if (!asked) {
            // The first request; later ones go out before the chunk before is written.
            net::send(sock, chunkRequest(next));
            // While the server reads the first chunk, the two rooms the lines take turns in are
            // faulted in, so that no line waits for fresh memory on its way in: one for the
            // connection to read into, and the one a line is kept in while it is written.
            const size_t likely = static_cast<size_t>(std::min<long long>(total - d, kLikelyLine));
            net::Room first;
            first.grow(likely);
            first.populate();
            net::takeLine(sock, first);
            kept.grow(likely);
            kept.populate();
        }
        std::optional<std::span<char>> line = net::receiveUnescaped(sock);
        // The line takes the room of the one before, written by now, and the connection reads
        // the next one into the memory this one came in.
        std::optional<std::vector<std::string_view>> reply;
        if (line) {
            net::takeLine(sock, kept);
            const std::string_view text(kept.data(), line->size());
            reply = net::storedReply(text);
            if (!reply) {
                if (std::optional<std::string_view> plain = net::decodeUnescapedReply(text, inflated))
                    reply = std::vector<std::string_view>{*plain};
            }
        }
        if (betweenExchanges) betweenExchanges();
        // A write that failed ends this run at the last offset written: the next run asks for
        // that chunk again (the reply to the request already out was taken off the link above).
        if (!written || !reply) break;
        std::string head;  // the count field
        size_t size = 0;
        for (std::string_view p : *reply) {
            if (head.size() < 8) head.append(p.substr(0, 8 - head.size()));
            size += p.size();
        }
        const long long count = countIn(head);
        if (count <= 0) break;
        // A reply with fewer data bytes than its count ends this run without moving the offset.
        if (size < 8 + static_cast<size_t>(count)) break;
        const long long n = std::min(count, total - next);
        next += n;
        asked = next < total;
        if (asked) net::send(sock, chunkRequest(next));
        written = writePiecesAt(fd, *reply, 8, static_cast<size_t>(n), static_cast<off_t>(d));
        if (!written) {
            full = diskFull(errno);
            continue;
        }
        d += n;
        resume.write(d);
        if (onChunk) {
            double e = results::Clock::secondsOfDay() - s0;
            if (e < 0) e += results::kSecondsPerDay;  // the run crossed local midnight
            onChunk(progressTexts(d, total, e));
        }
    }
    if (betweenExchanges) betweenExchanges();
    // A download abandoned for a full disk is removed, so that it does not keep the disk full.
    if (full) {
        ::unlink(f.download.c_str());
        ::unlink(f.resume.c_str());
        return 0;
    }
    return d;
}

void setStarter(Starter s) { starter() = std::move(s); }

bool handOver(const std::string& v, long long total) {
    const UpdateFiles f = filesFor(v);
    ::unlink(f.resume.c_str());
    replaceFile(f.marker, std::string(kMarkerText) + '\x1A');

    const std::string dir = currentDir();
    const std::string name = results::ftTempFile(dir + "/");
    if (name.empty()) return false;
    const std::string copy = dir + "/" + name;
    std::error_code ec;
    fs::copy_file(dir + "/" + f.download, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::permissions(copy,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    // Only a copy of exactly the announced size is ever run.
    auto size = fs::file_size(copy, ec);
    if (ec || static_cast<long long>(size) != total) return false;
    const std::vector<std::string> args{"rename", std::to_string(total)};
    return starter() ? starter()(copy, args) : defaultStart(copy, args);
}

}  // namespace update
