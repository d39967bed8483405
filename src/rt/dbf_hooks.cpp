// Buffered file hooks for shapelib: writes collect in a buffer that covers one contiguous span
// of the file; seeking inside or at the end of that span costs nothing, anything else flushes.
#include <fcntl.h>
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "rt/regular_file.h"
#include "rt/table_dbf.h"

namespace rt::dbf {

namespace {

// 64 KiB: the most bytes the write buffer holds before it is flushed, and the size of each
// read-ahead fill.
constexpr size_t kBufferSize = 1 << 16;

struct BufFile {
    int fd = -1;
    SAOffset pos = 0;
    // buf always covers the file bytes from bufStart to bufStart + buf.size(); outside that span
    // the file holds the data.
    SAOffset bufStart = 0;  // file offset of buf[0]
    std::vector<char> buf;  // pending bytes, not yet written
    // Once set it stays set, so hookClose reports failure even after a later flush succeeds.
    bool failed = false;
    // Read-ahead window: bytes of the file from `readStart`, dropped on every write.
    SAOffset readStart = 0;
    std::vector<char> readBuf;

    // Writes with pwrite at bufStart + done, so the descriptor's own offset is never moved and pos
    // alone tracks the position. On failure the pending bytes are kept.
    bool flush() {
        size_t done = 0;
        while (done < buf.size()) {
            ssize_t n = ::pwrite(fd, buf.data() + done, buf.size() - done,
                                 static_cast<off_t>(bufStart + done));
            if (n < 0 && errno == EINTR) continue;
            // A zero-byte write counts as failure too, so the loop cannot spin without progress.
            if (n <= 0) {
                failed = true;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        buf.clear();
        return true;
    }
};

BufFile* cast(SAFile f) { return reinterpret_cast<BufFile*>(f); }

SAFile hookOpen(const char* name, const char* access) {
    // "w" creates or truncates and opens for reading and writing; "+" alone opens read-write on an
    // existing file; anything else is read-only.
    bool write = std::strchr(access, 'w') != nullptr;
    bool update = write || std::strchr(access, '+') != nullptr;
    int flags = update ? O_RDWR : O_RDONLY;
    if (write) flags |= O_CREAT | O_TRUNC;
    int fd = openRegularFile(name, flags);
    if (fd < 0) return nullptr;
    auto* f = new BufFile;
    f->fd = fd;
    f->buf.reserve(kBufferSize);
    return reinterpret_cast<SAFile>(f);
}

SAOffset hookRead(void* p, SAOffset size, SAOffset n, SAFile file) {
    BufFile* f = cast(file);
    // Pending writes go to disk first, so the pread calls below see them.
    if (!f->buf.empty() && !f->flush()) return 0;
    size_t want = size * n, got = 0;
    // Reads under 16384 bytes are served from the read-ahead window; larger ones go straight to
    // the file.
    if (want < kBufferSize / 4) {
        // A hit needs the whole requested span inside the window; otherwise the window is refilled
        // starting at pos.
        bool inWindow = f->pos >= f->readStart && f->pos + want <= f->readStart + f->readBuf.size();
        if (!inWindow) {
            f->readBuf.resize(kBufferSize);
            ssize_t r;
            do {
                r = ::pread(f->fd, f->readBuf.data(), kBufferSize, static_cast<off_t>(f->pos));
            } while (r < 0 && errno == EINTR);
            f->readStart = f->pos;
            // On error or end of file the window is empty, so the copy below moves 0 bytes and the
            // call returns 0.
            f->readBuf.resize(r > 0 ? static_cast<size_t>(r) : 0);
        }
        size_t from = f->pos - f->readStart;
        size_t avail = f->readBuf.size() > from ? f->readBuf.size() - from : 0;
        got = want < avail ? want : avail;
        std::memcpy(p, f->readBuf.data() + from, got);
        f->pos += got;
        // Returns whole items only, but pos has already moved by every byte copied; e.g. size 4, n
        // 3 and 10 bytes available returns 2 with pos advanced by 10.
        return size ? got / size : 0;
    }
    while (got < want) {
        ssize_t r = ::pread(f->fd, static_cast<char*>(p) + got, want - got,
                            static_cast<off_t>(f->pos + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    f->pos += got;
    return size ? got / size : 0;
}

SAOffset hookWrite(void* p, SAOffset size, SAOffset n, SAFile file) {
    BufFile* f = cast(file);
    size_t len = size * n;
    // Any write drops the read-ahead window, so later reads cannot return bytes from before it.
    f->readBuf.clear();
    SAOffset end = f->bufStart + f->buf.size();
    // A write extends the buffer only when pos lies inside it or exactly at its end; e.g. bufStart
    // 100 with 50 bytes takes pos 100 to 150, while pos 200 flushes and starts a new span at 200.
    bool inside = !f->buf.empty() && f->pos >= f->bufStart && f->pos <= end;
    if (!inside || f->pos + len - f->bufStart > kBufferSize) {
        if (!f->flush()) return 0;
        f->bufStart = f->pos;
    }
    size_t at = f->pos - f->bufStart;
    // Grows the buffer only when the write runs past its end; a write inside it overwrites pending
    // bytes in place.
    if (at + len > f->buf.size()) f->buf.resize(at + len);
    std::memcpy(f->buf.data() + at, p, len);
    f->pos += len;
    if (f->buf.size() >= kBufferSize && !f->flush()) return 0;
    // After a full buffer is flushed, the next span starts where this write ended, so a following
    // sequential write appends without flushing.
    if (f->buf.empty()) f->bufStart = f->pos;
    return n;
}

SAOffset hookSeek(SAFile file, SAOffset offset, int whence) {
    BufFile* f = cast(file);
    if (whence == SEEK_SET) {
        f->pos = offset;
    } else if (whence == SEEK_CUR) {
        f->pos += offset;
    } else {
        struct stat st {};
        if (::fstat(f->fd, &st) != 0) return -1;
        SAOffset size = static_cast<SAOffset>(st.st_size);
        SAOffset end = f->bufStart + f->buf.size();
        // Pending bytes may reach past the on-disk size, so the end is the larger of the two; e.g.
        // size 1000 with 30 bytes buffered from 990 puts the end at 1020.
        f->pos = (end > size ? end : size) + offset;
    }
    return 0;
}

SAOffset hookTell(SAFile file) { return cast(file)->pos; }

int hookFlush(SAFile file) { return cast(file)->flush() ? 0 : -1; }

int hookClose(SAFile file) {
    BufFile* f = cast(file);
    bool ok = f->flush() && !f->failed;
    // close runs before the && test, so the descriptor is closed even when the flush failed.
    ok = ::close(f->fd) == 0 && ok;
    delete f;
    return ok ? 0 : -1;
}

int hookRemove(const char* name) { return ::unlink(name); }

void hookError(const char*) {}  // failures are reported through the return values

double hookAtof(const char* s) { return std::strtod(s, nullptr); }

}  // namespace

const SAHooks& bufferedHooks() {
    // Built once on first call; every caller gets the same table.
    static const SAHooks hooks = [] {
        SAHooks h{};
        h.FOpen = hookOpen;
        h.FRead = hookRead;
        h.FWrite = hookWrite;
        h.FSeek = hookSeek;
        h.FTell = hookTell;
        h.FFlush = hookFlush;
        h.FClose = hookClose;
        h.Remove = hookRemove;
        h.Error = hookError;
        h.Atof = hookAtof;
        return h;
    }();
    return hooks;
}

}  // namespace rt::dbf
