/*
 * Opens and reads a file by name only when the name is a regular file. The name is checked with
 * stat before the open, the open is made with O_NONBLOCK so that a FIFO swapped in meanwhile
 * cannot block it, and the opened descriptor is checked again with fstat before O_NONBLOCK is
 * cleared. errno is saved across close, so callers see the cause of the failure.
 */
#include "rt/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rt {

namespace {

bool refuse(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return false;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return true;
}

}  // namespace

bool isRegularFile(const std::string& path) {
    // c_str() would cut the name at the NUL byte, so such names are refused before any system
    // call.
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !refuse(st);
}

int openRegularFile(const std::string& path, int flags, mode_t mode) {
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    struct stat st {};
    // A failed stat, such as a missing name, is not refused, so O_CREAT can still create the file.
    if (::stat(path.c_str(), &st) == 0 && refuse(st)) return -1;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || refuse(st)) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool readRegularFile(const std::string& path, std::string& out) {
    out.clear();
    int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // A file that shrank after the open ends the loop at a zero-byte read, and the result is
    // trimmed to the bytes read.
    while (ok && done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    int err = errno;
    ::close(fd);
    errno = err;
    out.resize(ok ? done : 0);
    return ok;
}

}  // namespace rt
