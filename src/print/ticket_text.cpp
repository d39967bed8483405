/*
 * Builds the texts for ticket and report printing. ticketBytes appends feed lines and cut bytes to
 * a ticket's text for the spool, and adjustText word-wraps a text into lines joined by byte 10.
 * ticketPageLines and reportLines split a text through the runtime's memo splitter, then pad or
 * trim each line. The functions keep no state.
 */
#include "print/ticket_text.h"

#include <algorithm>

#include "rt/memo.h"
#include "rt/text.h"

namespace print {

namespace {

constexpr size_t kLastPieceMax = 33;

}  // namespace

std::string ticketBytes(std::string_view text, long feedLines, std::string_view eol, std::string_view cut) {
    std::string out;
    size_t feeds = feedLines > 0 ? size_t(feedLines) : 0;
    out.reserve(text.size() + feeds * (1 + eol.size()) + cut.size() + 1);
    out.append(text);
    for (size_t i = 0; i < feeds; ++i) {
        out += ' ';
        out.append(eol);
    }
    out.append(cut);
    return out;
}

std::string adjustText(std::string_view text, long width) {
    if (width < 1) return "";
    const size_t w = size_t(width);
    // Only the last piece's length is capped: width 40 pads the last piece to 33 bytes, while
    // width 10 pads it to 10.
    const size_t last = std::min(w, kLastPieceMax);
    std::string out;
    std::string_view rest = text;
    // Only a rest strictly longer than w is wrapped, so a rest of exactly w bytes becomes the last
    // piece.
    while (rest.size() > w) {
        // Example at width 10 with "hello world foo": the first 10 bytes "hello worl" have a blank
        // at 5, so "hello " and a newline are appended and "world foo" (9 bytes) becomes the last
        // piece, padded to 10.
        size_t blank = rest.substr(0, w).rfind(' ');
        if (blank == std::string_view::npos) {
            // No blank to break at: the line is cut after W bytes.
            out.append(rest.substr(0, w));
            rest.remove_prefix(w);
        } else {
            // At least one byte is consumed, even when the blank is at position 0, so the loop
            // always advances.
            out.append(rest.substr(0, blank + 1));
            rest.remove_prefix(blank + 1);
        }
        out += '\n';
    }
    out += rt::padR(rest, last);
    return out;
}

std::vector<std::string> ticketPageLines(std::string_view text, long columns) {
    // Columns of 80 give W = 55; columns of 0 or less leave W below 1.
    long w = std::min(columns, kTicketMaxColumns);
    // A width below 1 leaves the splitting at its default width and nothing is padded.
    std::vector<std::string> memo = rt::memoLines(text, w > 0 ? size_t(w) : 0);
    std::vector<std::string> lines;
    lines.reserve(kTicketLines);
    for (int i = 0; i < kTicketLines; ++i) {
        // Indexes past the memo lines become empty strings, which the padding turns into W blanks.
        std::string line = size_t(i) < memo.size() ? rt::rtrim(memo[size_t(i)]) : std::string();
        if (w > 0) line = rt::padR(line, size_t(w));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> reportLines(std::string_view text) {
    std::vector<std::string> lines = rt::memoLines(text, kReportWidth);
    for (std::string& l : lines) l = rt::trim(l);
    return lines;
}

}  // namespace print
