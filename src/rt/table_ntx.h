// NTX index files: 1024-byte pages, a header page at offset 0 and a B-tree of key pages.
//
// Header: signature 6, version, root page offset, next free page (0), item size (key size
// + 8), key size, key decimals, items per page, half of that, the key text (256 bytes,
// zero-padded), the unique flag. Key page: the key count, the offsets of the page's item slots
// (items per page + 1 of them), then the items; an item is the child page offset (0 in a
// leaf), the record number and the key bytes. The slot after the last key holds only the
// right-most child. All numbers are little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt::ntx {

inline constexpr size_t kPageSize = 1024;
inline constexpr uint16_t kSignature = 6;
inline constexpr size_t kMaxKeyText = 256;
inline constexpr int kMaxKeySize = 256;

struct Key {
    std::string text;  // exactly the index's key size
    long recNo = 0;
};

// Items per page for a key size (at least 2 for sizes up to kMaxKeySize).
int maxItems(int keySize);

// Writes the index; `keys` must be sorted (text, then record number). Returns 0 or the errno
// value of the failure.
int write(const std::string& path, const std::string& keyText, int keySize, int keyDecimals,
          bool unique, const std::vector<Key>& keys);

}  // namespace rt::ntx
