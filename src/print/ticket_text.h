// The texts of ticket and report printing: the spool bytes of a ticket, the word wrap offered
// to modules for their ticket layout, and the lines that driver printing draws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace print {

// The ticket as the printer gets it: the text, `feedLines` times one blank and the end-of-line
// bytes, then the cut bytes. A count of 0 or less adds no feed.
std::string ticketBytes(std::string_view text, long feedLines, std::string_view eol, std::string_view cut);
// The most feed lines a ticket takes (oSocket:nPrnInf): the station record holds three digits.
inline constexpr long kMaxFeedLines = 999;

// ADJUSTTEXT: wraps at blanks into lines joined by the byte 10. Wrapped lines keep their final
// blank; the last piece is padded with blanks, or cut, to min(width, 33) bytes. A stretch of
// `width` bytes without a blank is cut after `width` bytes. A width below 1 gives "".
std::string adjustText(std::string_view text, long width);

// Driver printing of a ticket: the number of lines, always drawn, and the widest line.
inline constexpr int kTicketLines = 70;
inline constexpr long kTicketMaxColumns = 55;
// The 70 lines of a ticket `columns` wide (W = min(columns, 55)): memo lines at width W,
// trailing blanks removed and padded to W bytes; lines past the text are W blanks.
std::vector<std::string> ticketPageLines(std::string_view text, long columns);

// Report printing: the memo lines at width 120, leading and trailing blanks removed.
inline constexpr size_t kReportWidth = 120;
std::vector<std::string> reportLines(std::string_view text);

}  // namespace print
