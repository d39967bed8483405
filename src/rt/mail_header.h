// Header lines of a mail message as the mail standards want them: 7-bit, with values beyond
// printable ASCII as encoded words (RFC 2047) or encoded parameters (RFC 2231), and folded so
// that no line passes 998 bytes.
#pragma once

#include <string>

namespace rt::mail {

// A header value: printable ASCII as it is, anything else (or a word too long to fold) as
// encoded words of at most 75 characters each, one per line (so no byte of the value can end
// the header). The charset is a valid token of at most 40 characters.
std::string headerText(const std::string& s, const std::string& charset);

// "Name: value" with the value's lines folded before a blank where they pass 78 characters;
// a line break inside the value must already be a fold (CR LF and a blank).
std::string foldedHeader(const std::string& name, const std::string& value);

// The Content-Disposition line of an attachment: a short printable-ASCII name as
// filename="name", any other as filename* in the charset, split into numbered parts of at most
// one short line each. The name holds no quote or control byte.
std::string attachmentDisposition(const std::string& name, const std::string& charset);

}  // namespace rt::mail
