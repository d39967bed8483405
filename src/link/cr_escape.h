// The CR escape of the link's line frames: every CR inside a frame travels as "chr(13)", so
// that the only CR LF on the line is its end.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace net {

// "chr(13)" in place of every CR, and back.
std::string escapeCR(std::string_view bytes);
// The escaped form of `bytes` written at `out`, which has room for it (at most
// escapedRoom(bytes.size()) bytes); gives its length.
size_t escapeTo(char* out, std::string_view bytes);
inline constexpr size_t escapedRoom(size_t n) { return 7 * n; }
// The same in one pass with holdsEscapeText: the escaped length, or kHoldsEscapeText (and
// whatever was written at `out`) when the bytes hold the text "chr(13)".
inline constexpr size_t kHoldsEscapeText = static_cast<size_t>(-1);
size_t escapeUnlessText(char* out, std::string_view bytes);
std::string unescapeCR(std::string_view line);
// The same reversal done in the buffer itself (the text only shrinks); the second form gives
// the new length.
void unescapeInPlace(std::string& line);
size_t unescapeInPlace(std::span<char> line);
// The reversal of a text that arrives in parts: the n bytes at `in` are written back at `out`
// (never after `in`; the two may overlap). Unless this is the `last` part, bytes too near the
// end to tell whether they start an escape are left for the next part: `taken` gives how many
// bytes were used. Gives the number of bytes written.
size_t unescapePart(char* out, const char* in, size_t n, bool last, size_t& taken);
// Whether the scans may take 32 bytes at a time where the processor can (the default). Off,
// they take 16, as on a processor without AVX2; the tests run both.
void allowWideScans(bool allow);
// True when the bytes hold the text "chr(13)" itself: escaped, it would come back as a CR.
bool holdsEscapeText(std::string_view bytes);

}  // namespace net
