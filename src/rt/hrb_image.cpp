// The HRB image envelope: building and reading the bytes (layout in hrb.h).
#include <zlib.h>

#include <cstring>

#include "rt/hrb.h"

namespace rt::hrb {

namespace {

// Writes the low 16 bits of v, low byte first; higher bits are dropped.
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// Little-endian in two halves: 0x12345678 becomes the bytes 78 56 34 12.
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// CRC-32 as zlib computes it, starting from crc32's initial value; chaining the pieces gives the
// same sum as one pass over the whole payload.
uint32_t crc(std::string_view bytes) {
    uLong c = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt; feed large payloads in pieces.
    while (!bytes.empty()) {
        size_t n = bytes.size() > (1u << 30) ? (1u << 30) : bytes.size();
        c = crc32(c, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n));
        bytes.remove_prefix(n);
    }
    return static_cast<uint32_t>(c);
}

// Reads numbers and names from the image, failing once it runs out of bytes.
struct Reader {
    std::string_view rest;
    bool ok = true;

    // Reads n bytes as a little-endian number, so 02 01 gives 0x0102. Once a read has run short,
    // ok stays false and every later read gives 0, so a group of reads can be checked once
    // afterwards.
    uint32_t take(size_t n) {
        if (!ok || rest.size() < n) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint32_t(uint8_t(rest[i])) << (8 * i);
        rest.remove_prefix(n);
        return v;
    }
    // Views n bytes of the input without copying; empty once ok is false.
    std::string_view bytes(size_t n) {
        if (!ok || rest.size() < n) {
            ok = false;
            return {};
        }
        std::string_view v = rest.substr(0, n);
        rest.remove_prefix(n);
        return v;
    }
    // After a failed length read, n is 0 and bytes() gives an empty view, so a cut name yields an
    // empty string with ok false.
    std::string name() {
        size_t n = take(2);
        return std::string(bytes(n));
    }
};

}  // namespace

bool hasSignature(std::string_view bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kSignature, 4) == 0;
}

std::string pack(const Image& image) {
    std::string out(kSignature, 4);
    put16(out, image.version);
    put32(out, static_cast<uint32_t>(image.imports.size()));
    for (const auto& name : image.imports) {
        put16(out, static_cast<uint32_t>(name.size()));
        out += name;
    }
    put32(out, static_cast<uint32_t>(image.defines.size()));
    for (const auto& d : image.defines) {
        out += static_cast<char>(d.kind);
        put16(out, static_cast<uint32_t>(d.name.size()));
        out += d.name;
    }
    put32(out, static_cast<uint32_t>(image.payload.size()));
    put32(out, crc(image.payload));
    out += image.payload;
    return out;
}

ParseError parse(std::string_view bytes, Image& out) {
    if (!hasSignature(bytes)) return ParseError::NoSignature;
    Reader r{bytes.substr(4)};
    out.version = static_cast<uint16_t>(r.take(2));
    if (!r.ok) return ParseError::Corrupt;
    if (out.version != kVersion) return ParseError::Version;

    // Counts are checked against the bytes left so that a damaged count cannot ask for a
    // huge allocation: every entry takes at least two bytes.
    uint32_t imports = r.take(4);
    if (!r.ok || imports > r.rest.size() / 2) return ParseError::Corrupt;
    for (uint32_t i = 0; i < imports && r.ok; ++i) out.imports.push_back(r.name());
    uint32_t defines = r.take(4);
    // A definition needs at least its kind byte and two length bytes, so with 30 bytes left at
    // most 10 definitions are accepted.
    if (!r.ok || defines > r.rest.size() / 3) return ParseError::Corrupt;
    for (uint32_t i = 0; i < defines && r.ok; ++i) {
        auto kind = r.take(1);
        // A read past the end gives kind 0, which fails this test too.
        if (kind < uint32_t(Kind::Start) || kind > uint32_t(Kind::Public)) return ParseError::Corrupt;
        Definition d;
        d.kind = static_cast<Kind>(kind);
        d.name = r.name();
        out.defines.push_back(std::move(d));
    }
    uint32_t size = r.take(4);
    uint32_t sum = r.take(4);
    std::string_view payload = r.bytes(size);
    // Corrupt unless every read stayed in bounds, the payload ends the bytes exactly and its CRC
    // matches the stored one.
    if (!r.ok || !r.rest.empty() || crc(payload) != sum) return ParseError::Corrupt;
    out.payload = std::string(payload);
    return ParseError::None;
}

}  // namespace rt::hrb
