/*
 * Carries out the restart step. restartPlan derives the paths from the working directory and the
 * process's own executable link. runRestart kills the other station processes and deletes the
 * modules, then retries copyExecutable until the copy has the expected size or the attempts run
 * out. Other processes are found by scanning /proc for numeric entries owned by this user whose
 * exe link has the target's base name.
 */
#include "update/restart_mode.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "rt/text.h"

namespace update {

namespace fs = std::filesystem;

namespace {

std::string baseName(const std::string& path) {
    size_t at = path.find_last_of('/');
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string readLink(const std::string& path) {
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    return ec ? std::string() : target.string();
}

bool hasHrbExtension(const std::string& name) {
    // The name must be longer than 4 characters, so a bare ".hrb" does not count. The comparison
    // is case-insensitive, so "A.HRB" matches.
    return name.size() > 4 && rt::lowerText(name.substr(name.size() - 4)) == ".hrb";
}

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        // EINTR is retried. Any other failure, or a write of zero bytes, stops the copy as failed.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

RestartPlan restartPlan(const rt::Value& expectedSize, const std::string& separator) {
    std::error_code ec;
    std::string dir = fs::current_path(ec).string();
    RestartPlan plan;
    plan.source = readLink("/proc/self/exe");
    plan.destination = dir + separator + "tarvelino";
    plan.modulesDir = dir + separator + "modulos";
    plan.processName = "tarvelino";
    // A non-text argument leaves expectedSize empty, which runRestart treats as "more than 1
    // byte". A text such as "12345" gives 12345.
    if (expectedSize.isText()) plan.expectedSize = static_cast<long long>(rt::val(expectedSize.text()));
    return plan;
}

int endProcessesNamed(const std::string& name) {
    int signalled = 0;
    const pid_t self = ::getpid();
    const uid_t uid = ::getuid();
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Skips entries that are not wholly a positive number ("self", "123abc"), and skips this
        // process itself.
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        struct stat st{};
        // Only processes whose /proc directory belongs to this process's real uid are considered.
        if (::stat(dir.c_str(), &st) != 0 || st.st_uid != uid) continue;
        std::string exe = readLink(dir + "/exe");
        // A replaced file shows as "name (deleted)".
        const std::string deleted = " (deleted)";
        // For "/opt/tarvelino (deleted)" the suffix is dropped, leaving "/opt/tarvelino", whose
        // base name then matches.
        if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
        if (exe.empty() || baseName(exe) != name) continue;
        if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++signalled;
    }
    ::closedir(proc);
    return signalled;
}

void deleteModules(const std::string& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (it->is_regular_file(fec) && hasHrbExtension(it->path().filename().string()))
            fs::remove(it->path(), fec);
    }
}

long long copyExecutable(const std::string& source, const std::string& destination) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0;
    struct stat st{};
    ::fstat(in, &st);
    // A new file of a fresh name beside the destination: whatever stands at any other name
    // there, a planted link included, is never opened or written through.
    std::string temp = destination + ".new.XXXXXX";
    int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return 0;
    }
    long long written = 0;
    bool ok = true;
    // thread_local keeps the 64 KiB buffer off the stack and unshared between threads.
    static thread_local char buf[65536];
    for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        if (!writeAll(out, buf, static_cast<size_t>(r))) {
            ok = false;
            break;
        }
        written += r;
    }
    ::close(in);
    ::fchmod(out, st.st_mode & 07777);
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    // The sync and close still run after a failed read or write, and a failure in any of the three
    // keeps ok false.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), destination.c_str()) != 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    return written;
}

bool runRestart(const RestartPlan& plan) {
    endProcessesNamed(plan.processName);
    deleteModules(plan.modulesDir);
    for (int attempt = 1; attempt <= plan.attempts; ++attempt) {
        long long n = copyExecutable(plan.source, plan.destination);
        // With no expected size, a copy of 0 or 1 bytes counts as failed. 0 is also what
        // copyExecutable returns on every error.
        if (plan.expectedSize ? n == *plan.expectedSize : n > 1) return true;
        // There is no pause after the last attempt. With 30 attempts and the default pause, that
        // is at most 29 pauses of 2 seconds each.
        if (attempt == plan.attempts) break;
        if (plan.pause)
            plan.pause();
        else
            std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    return false;
}

}  // namespace update
