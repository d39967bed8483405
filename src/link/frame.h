// The line frames of the server link: a request is an 8-character size field (an upper bound of
// the plain length) and the zlib stream of the text; a reply is one ignored character, the size
// field and the stream, or a plain text. Every CR inside a frame travels as "chr(13)".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/cr_escape.h"
#include "link/room.h"

namespace net {

// The largest plain text whose bound fits the eight-digit size field.
inline constexpr size_t kMaxPlainText = 86956500;

// B(n): the bound written in the size field for a plain text of n bytes.
size_t sizeBound(size_t n);

// The escaped request frame of a text, without its CR LF (what `cOutBuffer` holds).
std::string requestFrame(std::string_view text);
// The same written into `out` (replacing what it held), so that a caller keeping `out` from
// request to request writes each frame into memory it already has.
void requestFrameInto(std::string& out, std::string_view text);
// The text of a request line (without CR LF), as the server reads it; nothing when it does not
// inflate.
std::optional<std::string> requestText(std::string_view line);

// The escaped framed reply of a text, without CR LF; `lead` is the first, ignored character.
std::string replyFrame(std::string_view text, char lead = '0');
// The same written into `out` (replacing what it held), whose capacity a caller may keep from
// reply to reply.
void replyFrameInto(std::string& out, std::string_view text, char lead = '0');
// The text of a reply line (without CR LF): plain or framed; nothing when a framed reply does
// not inflate into its announced size.
std::optional<std::string> replyText(std::string_view line);
// The same, taking over the line's buffer so that a large reply is not copied first.
std::optional<std::string> decodeReply(std::string&& line);
// The same without fresh buffers: the line is unescaped where it lies, and a framed reply
// inflates into `room`, which grows with what replies actually inflate to (so a caller reusing
// it across replies does not allocate again) and is given back when a reply left it far
// larger than needed. The text is viewed in the line or in `room`.
std::optional<std::string_view> decodeReplyInPlace(std::span<char> line, std::string& room);
// The same for a line whose escapes were already reversed.
std::optional<std::string_view> decodeUnescapedReply(std::string_view line, std::string& room);
// The same, inflating into a kept room of its own (see Room).
std::optional<std::string_view> decodeUnescapedReply(std::string_view line, Room& room);
// The reply of an unescaped framed line whose stream is all stored blocks (as the server sends
// update chunks), viewed where it lies: the blocks' data in order, checked as inflating would
// check them (zlib header, block lengths, the announced size, the Adler-32 at the end) but not
// copied anywhere. Nothing for any other line, or one that does not check out:
// decodeUnescapedReply then tells what it holds.
std::optional<std::vector<std::string_view>> storedReply(std::string_view line);

}  // namespace net
