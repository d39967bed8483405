// Writes an NTX index in one pass over sorted keys, building a balanced B-tree bottom-up:
// every leaf lies at the same depth and each key is stored once.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rt/regular_file.h"
#include "rt/table_ntx.h"

namespace rt::ntx {

namespace {

// Stores the low 16 bits of v with the low byte first; higher bits are dropped. For example,
// 0x1234 becomes the bytes 0x34, 0x12.
void put16(char* p, uint32_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}

// Stores the low half first, so 0x00012000 becomes 00 20 01 00.
void put32(char* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

class Builder {
public:
    Builder(int keySize, const std::vector<Key>& keys)
        : keySize_(keySize), itemSize_(keySize + 8), maxItem_(maxItems(keySize)), keys_(keys) {
        // Starts the capacity table with cap_[0] = 0. Each next height holds a full page of
        // maxItem_ keys plus maxItem_ + 1 full subtrees. With maxItem_ 2 the table runs 0, 2, 8,
        // 26. It stops at the first height that covers every key but never below height 1, so an
        // empty key list still gives one leaf page.
        cap_.push_back(0);
        // cap_[h]: most keys a tree of height h holds.
        while (cap_.back() < static_cast<long long>(keys.size()) || cap_.size() < 2)
            cap_.push_back(maxItem_ + (maxItem_ + 1LL) * cap_.back());
    }

    int height() const { return static_cast<int>(cap_.size()) - 1; }

    // Builds the subtree over keys [lo, hi) with the given height; gives its page's offset.
    uint32_t build(size_t lo, size_t hi, int h) {
        std::vector<uint32_t> children;
        std::vector<size_t> items;
        if (h <= 1) {
            for (size_t i = lo; i < hi; ++i) items.push_back(i);
        } else {
            long long n = static_cast<long long>(hi - lo);
            // Finds the fewest children that can take the keys. With c children there are c - 1
            // separator keys, so c * (cap + 1) must reach n + 1. For cap 2 and n 5: c = 8 / 3 = 2,
            // leaving 4 child keys split 2 and 2 around one separator. Because n is at most
            // cap_[h], c never exceeds maxItem_ + 1.
            long long c = (n + 1 + cap_[h - 1]) / (cap_[h - 1] + 1);  // ceil((n+1)/(cap+1))
            if (c < 1) c = 1;
            long long childKeys = n - (c - 1);
            // Spreads the child keys evenly: the first `extra` children take one more key. Every
            // child is built one height lower, so all leaves end at the same depth.
            long long base = childKeys / c, extra = childKeys % c;
            size_t pos = lo;
            for (long long j = 0; j < c; ++j) {
                size_t size = static_cast<size_t>(base + (j < extra ? 1 : 0));
                children.push_back(build(pos, pos + size, h - 1));
                pos += size;
                // Every child but the last is followed by its separator key; pos++ skips that key
                // so the next child starts after it.
                if (j < c - 1) items.push_back(pos++);
            }
        }
        // The page is appended after all its children, so their offsets are known here and the
        // root page comes last.
        return addPage(items, children);
    }

    std::vector<char> pages;  // every key page, the first at file offset kPageSize

private:
    uint32_t addPage(const std::vector<size_t>& items, const std::vector<uint32_t>& children) {
        size_t at = pages.size();
        pages.resize(at + kPageSize, 0);
        char* p = pages.data() + at;
        put16(p, static_cast<uint32_t>(items.size()));
        // A page is a 2-byte key count followed by maxItem_ + 1 item offsets, all listed even when
        // unused, and then the items. With keySize 10 each item takes 18 bytes.
        size_t first = 2 + 2 * static_cast<size_t>(maxItem_ + 1);
        for (int i = 0; i <= maxItem_; ++i)
            put16(p + 2 + 2 * i, static_cast<uint32_t>(first + static_cast<size_t>(i * itemSize_)));
        // Runs one item past the keys: that last item holds only the rightmost child offset, which
        // is 0 in a leaf.
        for (size_t i = 0; i <= items.size(); ++i) {
            char* item = p + first + i * static_cast<size_t>(itemSize_);
            put32(item, i < children.size() ? children[i] : 0);
            if (i < items.size()) {
                const Key& k = keys_[items[i]];
                put32(item + 4, static_cast<uint32_t>(k.recNo));
                std::memcpy(item + 8, k.text.data(), static_cast<size_t>(keySize_));
            }
        }
        // The header fills the first kPageSize bytes of the file, so a page at `at` in the vector
        // lies at kPageSize + at.
        return static_cast<uint32_t>(kPageSize + at);
    }

    int keySize_, itemSize_, maxItem_;
    const std::vector<Key>& keys_;
    std::vector<long long> cap_;
};

// Retries after EINTR and carries on after partial writes. Returns 0 or an errno; a failed write
// with errno 0 gives EIO.
int writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return errno ? errno : EIO;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

}  // namespace

int maxItems(int keySize) {
    // Each item costs its key, 8 bytes and a 2-byte offset, and the count takes 2 bytes. One of
    // the item slots that fit is kept for the rightmost child. Never below 2.
    int m = static_cast<int>((kPageSize - 2) / static_cast<size_t>(keySize + 8 + 2)) - 1;
    return m < 2 ? 2 : m;
}

int write(const std::string& path, const std::string& keyText, int keySize, int keyDecimals,
          bool unique, const std::vector<Key>& keys) {
    if (keySize < 1 || keySize > kMaxKeySize) return EINVAL;
    Builder b(keySize, keys);
    // The whole tree is built in memory before the file is opened or truncated.
    uint32_t root = b.build(0, keys.size(), b.height());

    char header[kPageSize] = {};
    int maxItem = maxItems(keySize);
    put16(header, kSignature);
    put16(header + 2, 1);
    put32(header + 4, root);
    put32(header + 8, 0);
    put16(header + 12, static_cast<uint32_t>(keySize + 8));
    put16(header + 14, static_cast<uint32_t>(keySize));
    put16(header + 16, static_cast<uint32_t>(keyDecimals));
    put16(header + 18, static_cast<uint32_t>(maxItem));
    put16(header + 20, static_cast<uint32_t>(maxItem / 2));
    // At most kMaxKeyText - 1 bytes are copied, so the zero-filled header leaves a terminating
    // zero.
    std::memcpy(header + 22, keyText.data(), keyText.size() < kMaxKeyText ? keyText.size() : kMaxKeyText - 1);
    header[22 + kMaxKeyText] = unique ? 1 : 0;

    int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return errno;
    int err = writeAll(fd, header, kPageSize);
    if (!err) err = writeAll(fd, b.pages.data(), b.pages.size());
    // A close failure is reported only when no earlier error was, so the first failure is the one
    // returned.
    if (::close(fd) != 0 && !err) err = errno;
    return err;
}

}  // namespace rt::ntx
