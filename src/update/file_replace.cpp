/*
 * Replaces a file atomically. newFileBeside writes the bytes into a fresh, synced temporary file
 * in the same folder, and each public function renames it over the target, one closing it first
 * and the other handing the descriptor on. On any failure the temporary file is unlinked.
 */
#include "update/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace update {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write moves the view past the bytes already written, and the loop retries with
        // the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A new file of the bytes beside `path`, written through and synced; its name in `temp`. -1
// when it could not be made (nothing is then left behind).
int newFileBeside(const std::string& path, std::string_view bytes, std::string& temp) {
    if (path.find('\0') != std::string::npos) return -1;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/data/app.bin" the template is "/data/.app.bin.XXXXXX". mkostemp replaces the six X's
    // in place, so `temp` ends up holding the real name the caller later renames or unlinks.
    temp = folder + "." + base + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fchmod(fd, 0644) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0) return fd;
    ::close(fd);
    ::unlink(temp.c_str());
    return -1;
}

}  // namespace

bool replaceFile(const std::string& path, std::string_view bytes) {
    std::string temp;
    int fd = newFileBeside(path, bytes, temp);
    if (fd < 0) return false;
    // Closing before the rename means a failed close, which can report a late write error, leaves
    // the old file in place.
    if (::close(fd) == 0 && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

int replaceFileOpen(const std::string& path, std::string_view bytes) {
    std::string temp;
    int fd = newFileBeside(path, bytes, temp);
    if (fd < 0) return -1;
    if (::rename(temp.c_str(), path.c_str()) == 0) return fd;
    ::close(fd);
    ::unlink(temp.c_str());
    return -1;
}

}  // namespace update
