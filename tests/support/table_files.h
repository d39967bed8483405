// Independent readers of DBF and NTX files for the tests: they parse the bytes on disk by the
// published layouts, without the table layer.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {

// A file that cannot be opened reads as empty, and the readers' size checks then leave ok false.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian: the bytes 0x34 then 0x12 at `at` give 0x1234. The caller must keep at + 1 within
// the string.
inline unsigned u16(const std::string& s, size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
inline uint32_t u32(const std::string& s, size_t at) { return u16(s, at) | (u16(s, at + 2) << 16); }

struct DbfField {
    std::string name;
    char type;
    int width;
    int decimals;
};

struct Dbf {
    int version = 0;
    long records = 0;
    int headerLength = 0;
    int recordLength = 0;
    std::vector<DbfField> fields;
    std::vector<std::string> rows;  // each record without its deletion flag
    bool endsWith1A = false;
    bool ok = false;
};

inline Dbf readDbf(const std::string& path) {
    Dbf d;
    std::string s = slurp(path);
    if (s.size() < 33) return d;
    d.version = static_cast<unsigned char>(s[0]);
    d.records = static_cast<long>(u32(s, 4));
    d.headerLength = static_cast<int>(u16(s, 8));
    d.recordLength = static_cast<int>(u16(s, 10));
    // Field descriptors are 32 bytes each, starting at offset 32. They end at the carriage-return
    // byte, or where a whole descriptor no longer fits.
    for (size_t at = 32; at + 32 <= s.size() && s[at] != '\r'; at += 32) {
        DbfField f;
        f.name = std::string(s.data() + at, 11).c_str();
        f.type = s[at + 11];
        f.width = static_cast<unsigned char>(s[at + 16]);
        f.decimals = static_cast<unsigned char>(s[at + 17]);
        d.fields.push_back(f);
    }
    for (long r = 0; r < d.records; ++r) {
        // Record r starts at headerLength + r * recordLength, with its deletion flag first. With a
        // 97-byte header and 21-byte records, record 2 sits at 139, and its row is the 20 bytes
        // from 140.
        size_t at = static_cast<size_t>(d.headerLength) + static_cast<size_t>(r * d.recordLength);
        if (at + static_cast<size_t>(d.recordLength) > s.size()) return d;
        d.rows.push_back(s.substr(at + 1, static_cast<size_t>(d.recordLength - 1)));
    }
    size_t end = static_cast<size_t>(d.headerLength) + static_cast<size_t>(d.records * d.recordLength);
    // This is true only when exactly one byte, 0x1A, follows the last record.
    d.endsWith1A = s.size() == end + 1 && s.back() == '\x1A';
    d.ok = true;
    return d;
}

// A field's text within a row read by readDbf.
inline std::string fieldText(const Dbf& d, const std::string& row, size_t field) {
    size_t at = 0;
    // Rows carry no deletion flag, so a field starts at the sum of the earlier widths. With widths
    // 10 and 8, field 1 is bytes 10 to 17.
    for (size_t i = 0; i < field; ++i) at += static_cast<size_t>(d.fields[i].width);
    return row.substr(at, static_cast<size_t>(d.fields[field].width));
}

struct NtxKey {
    std::string key;
    uint32_t recNo;
};

struct Ntx {
    unsigned signature = 0, itemSize = 0, keySize = 0, keyDecimals = 0, maxItem = 0, halfPage = 0;
    uint32_t root = 0;
    std::string keyText;
    bool unique = false;
    std::vector<NtxKey> keys;  // in tree order (an in-order walk)
    std::vector<int> leafDepths;
    bool ok = false;
};

inline void walkNtx(const std::string& s, Ntx& n, uint32_t page, int depth) {
    // A page must be non-zero, on a 1024-byte boundary and wholly in the file, and a depth over 64
    // stops a looping tree. Any failure marks the whole index not ok but keeps the keys already
    // found.
    if (page == 0 || page % 1024 != 0 || page + 1024 > s.size() || depth > 64) {
        n.ok = false;
        return;
    }
    unsigned count = u16(s, page);
    bool leaf = true;
    // A page with count keys lists count + 1 item offsets from page + 2, and the last item holds
    // only a child. Each item's subtree is walked before its key is taken, which yields an
    // in-order walk.
    for (unsigned i = 0; i <= count; ++i) {
        size_t item = page + u16(s, page + 2 + 2 * i);
        uint32_t child = u32(s, item);
        if (child) {
            leaf = false;
            walkNtx(s, n, child, depth + 1);
        }
        // Each item holds its child page at +0, its record number at +4, and its key of keySize
        // bytes at +8.
        if (i < count) n.keys.push_back({s.substr(item + 8, n.keySize), u32(s, item + 4)});
    }
    if (leaf) n.leafDepths.push_back(depth);
}

inline Ntx readNtx(const std::string& path) {
    Ntx n;
    std::string s = slurp(path);
    if (s.size() < 2048 || s.size() % 1024 != 0) return n;
    n.signature = u16(s, 0);
    n.root = u32(s, 4);
    n.itemSize = u16(s, 12);
    n.keySize = u16(s, 14);
    n.keyDecimals = u16(s, 16);
    n.maxItem = u16(s, 18);
    n.halfPage = u16(s, 20);
    n.keyText = std::string(s.data() + 22, 256).c_str();
    n.unique = s[278] != 0;
    n.ok = true;
    walkNtx(s, n, n.root, 0);
    return n;
}

}  // namespace testfiles
