#include "link/cr_escape.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define LINK_AVX2_SCAN 1
#include <immintrin.h>
#endif

namespace net {

// The scans look at 16 bytes at a time where SSE2 is there (every x86-64), 32 where AVX2 is: a
// large frame is mostly runs of about 250 bytes between CRs, too short for a call per run to
// pay off.

namespace {

constexpr std::string_view kCrText = "chr(13)";

#if defined(__SSE2__)
// The positions among the 16 at p that may start an escape: 'c' there, 'h' next and ')' six
// further on. Plain 'c' bytes rarely pass, so the slow path is taken about once per escape.
// Reads 22 bytes.
unsigned escapeCandidates16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i v6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6));
    const __m128i hit =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCrText[0])),
                                    _mm_cmpeq_epi8(v1, _mm_set1_epi8(kCrText[1]))),
                      _mm_cmpeq_epi8(v6, _mm_set1_epi8(kCrText[6])));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

size_t countCR(const char* p, size_t n) {
    size_t crs = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        crs += static_cast<size_t>(__builtin_popcount(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))));
    }
#endif
    for (; i < n; ++i) crs += p[i] == '\r';
    return crs;
}

}  // namespace

std::string escapeCR(std::string_view bytes) {
    std::string out(bytes.size() + countCR(bytes.data(), bytes.size()) * (kCrText.size() - 1), '\0');
    escapeTo(out.data(), bytes);
    return out;
}

size_t escapeTo(char* out, std::string_view bytes) {
    const char* src = bytes.data();
    const size_t n = bytes.size();
    char* w = out;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes are stored before looking at them: the output still has at least as many
    // bytes to come as the input, so the store stays inside the escaped length.
    const __m128i cr = _mm_set1_epi8('\r');
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
        if (mask == 0) {
            w += 16;
            i += 16;
            continue;
        }
        unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
        w += k;
        std::memcpy(w, kCrText.data(), kCrText.size());
        w += kCrText.size();
        i += k + 1;
    }
#endif
    for (; i < n; ++i) {
        if (src[i] == '\r') {
            std::memcpy(w, kCrText.data(), kCrText.size());
            w += kCrText.size();
        } else {
            *w++ = src[i];
        }
    }
    return static_cast<size_t>(w - out);
}

namespace {

#if defined(LINK_AVX2_SCAN)
bool hasAvx2();

// The bulk of escapeUnlessText 32 bytes at a time: moves i and w on; false when the text was
// found.
__attribute__((target("avx2"))) bool escapeUnlessTextBulk32(char*& w, const char* src, size_t n, size_t& iAt) {
    size_t i = iAt;
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i c = _mm256_set1_epi8(kCrText[0]);
    const __m256i h = _mm256_set1_epi8(kCrText[1]);
    const __m256i close = _mm256_set1_epi8(kCrText[6]);
    while (i + 32 + kCrText.size() - 1 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 1));
        const __m256i v6 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 6));
        unsigned text = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(v, c), _mm256_cmpeq_epi8(v1, h)), _mm256_cmpeq_epi8(v6, close))));
        for (; text != 0; text &= text - 1)
            if (std::memcmp(src + i + static_cast<unsigned>(__builtin_ctz(text)), kCrText.data(), kCrText.size()) == 0) {
                iAt = i;
                return false;
            }
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)));
        // Stored before looking: the output has at least as many bytes to come as the input.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), v);
        if (mask == 0) {
            w += 32;
            i += 32;
            continue;
        }
        const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
        w += k;
        std::memcpy(w, kCrText.data(), kCrText.size());
        w += kCrText.size();
        i += k + 1;
    }
    iAt = i;
    return true;
}
#endif

}  // namespace

size_t escapeUnlessText(char* out, std::string_view bytes) {
    size_t i = 0;
    char* w = out;
#if defined(LINK_AVX2_SCAN)
    if (hasAvx2() && !escapeUnlessTextBulk32(w, bytes.data(), bytes.size(), i)) return kHoldsEscapeText;
#endif
    // The rest (all of it without AVX2): every position before i was looked at already.
    if (holdsEscapeText(bytes.substr(i))) return kHoldsEscapeText;
    return static_cast<size_t>(w - out) + escapeTo(w, bytes.substr(i));
}

std::string unescapeCR(std::string_view line) {
    std::string out(line);
    unescapeInPlace(out);
    return out;
}

void unescapeInPlace(std::string& line) { line.resize(unescapeInPlace(std::span<char>(line))); }

size_t unescapeInPlace(std::span<char> line) {
    size_t taken = 0;
    return unescapePart(line.data(), line.data(), line.size(), true, taken);
}

namespace {

#if defined(LINK_AVX2_SCAN)
std::atomic<bool> wideAllowed{true};

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes && wideAllowed.load(std::memory_order_relaxed);
}

// The bulk of unescapePart 32 bytes at a time where the processor has AVX2: the same steps as
// its 16-byte loop. Moves r and w on.
__attribute__((target("avx2"))) void unescapeBulk32(char* out, const char* in, size_t n, size_t lead,
                                                    size_t& rAt, size_t& wAt) {
    // Kept in registers: written through the references, the positions would be reloaded
    // after every byte store (a char store may alias them).
    size_t r = rAt;
    size_t w = wAt;
    const __m256i c = _mm256_set1_epi8(kCrText[0]);
    const __m256i h = _mm256_set1_epi8(kCrText[1]);
    const __m256i close = _mm256_set1_epi8(kCrText[6]);
    while (r + 32 + kCrText.size() - 1 <= n) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + r));
        __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + r + 1));
        __m256i v6 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + r + 6));
        __m256i hit = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v, c), _mm256_cmpeq_epi8(v1, h)),
                                       _mm256_cmpeq_epi8(v6, close));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
        const size_t gap = lead + r - w;
        if (mask == 0) {
            if (gap >= 32)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w), v);
            else if (gap != 0)
                std::memmove(out + w, in + r, 32);
            w += 32;
            r += 32;
            continue;
        }
        unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
        const bool escape = std::memcmp(in + r + k, kCrText.data(), kCrText.size()) == 0;
        if (gap >= 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w), v);
        else if (gap != 0)
            std::memmove(out + w, in + r, k);
        w += k;
        r += k;
        if (escape) {
            out[w++] = '\r';
            r += kCrText.size();
        } else {
            out[w++] = in[r++];
        }
    }
    rAt = r;
    wAt = w;
}
#endif

}  // namespace

size_t unescapePart(char* out, const char* in, size_t n, bool last, size_t& taken) {
    // Bytes only move towards the front: the write position never passes the read position.
    const size_t lead = static_cast<size_t>(in - out);
    size_t r = 0;
    size_t w = 0;
    auto atEscape = [&](size_t at) {
        return n - at >= kCrText.size() && std::memcmp(in + at, kCrText.data(), kCrText.size()) == 0;
    };
#if defined(LINK_AVX2_SCAN)
    if (hasAvx2()) unescapeBulk32(out, in, n, lead, r, w);
#endif
#if defined(__SSE2__)
    // Every position the loop passes can be decided from the bytes there are.
    while (r + 16 + kCrText.size() - 1 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r));
        unsigned mask = escapeCandidates16(in + r);
        // Storing all sixteen bytes is safe once the gap is as wide: nothing still to be read
        // is overwritten.
        const size_t gap = lead + r - w;
        if (mask == 0) {
            if (gap >= 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), v);
            else if (gap != 0)
                std::memmove(out + w, in + r, 16);
            w += 16;
            r += 16;
            continue;
        }
        // Up to the first candidate, then the escape or the 'c' itself.
        unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
        const bool escape = atEscape(r + k);
        if (gap >= 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), v);
        else if (gap != 0)
            std::memmove(out + w, in + r, k);
        w += k;
        r += k;
        if (escape) {
            out[w++] = '\r';
            r += kCrText.size();
        } else {
            out[w++] = in[r++];
        }
    }
#endif
    // Without the end of the text, a 'c' too near the end to tell waits for more bytes.
    while (last ? r < n : r + kCrText.size() <= n) {
        if (in[r] == kCrText[0] && atEscape(r)) {
            out[w++] = '\r';
            r += kCrText.size();
        } else {
            out[w++] = in[r++];
        }
    }
    taken = r;
    return w;
}

bool holdsEscapeText(std::string_view bytes) {
    const char* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 + kCrText.size() - 1 <= n; i += 16) {
        for (unsigned mask = escapeCandidates16(p + i); mask != 0; mask &= mask - 1)
            if (std::memcmp(p + i + static_cast<unsigned>(__builtin_ctz(mask)), kCrText.data(), kCrText.size()) == 0)
                return true;
    }
#endif
    return bytes.substr(i).find(kCrText) != std::string_view::npos;
}

void allowWideScans(bool allow) {
#if defined(LINK_AVX2_SCAN)
    wideAllowed.store(allow, std::memory_order_relaxed);
#else
    (void)allow;
#endif
}

}  // namespace net
