#include "rt/memo.h"

namespace rt {

namespace {

constexpr size_t kTab = 4;
constexpr unsigned char kSoftBreak = 141;

// Splits the text into lines of at most `width` columns (unpadded).
std::vector<std::string> split(std::string_view t, size_t width) {
    if (width == 0) width = kMemoWidth;
    std::vector<std::string> lines;
    const size_t n = t.size();
    size_t pos = 0;
    while (pos < n) {
        std::string line;
        // The last blank or TAB after the line's first column: its column and its byte.
        size_t breakCol = 0, breakSrc = 0;
        bool haveBreak = false;
        bool ended = false;
        while (!ended) {
            if (pos >= n) {
                if (!line.empty()) lines.push_back(line);
                break;
            }
            unsigned char c = static_cast<unsigned char>(t[pos]);
            bool pairLF = pos + 1 < n && t[pos + 1] == '\n';
            if (c == '\r' && pairLF) {  // CR LF ends the line (and only it after a full line)
                pos += 2;
                lines.push_back(line);
                ended = true;
                continue;
            }
            if (c == kSoftBreak && pairLF) {  // soft line break: dropped
                pos += 2;
                continue;
            }
            if (line.size() >= width) {
                if (c == ' ') {
                    ++pos;  // the blank is dropped
                    lines.push_back(line);
                } else if (c == '\t') {
                    lines.push_back(line);  // the TAB begins the next line
                } else if (haveBreak) {
                    lines.push_back(line.substr(0, breakCol));
                    pos = breakSrc + 1;  // the blank or TAB is dropped
                } else {
                    lines.push_back(line);  // cut after `width` columns
                }
                ended = true;
                continue;
            }
            if (c == ' ' || c == '\t') {
                if (!line.empty()) {
                    haveBreak = true;
                    breakCol = line.size();
                    breakSrc = pos;
                }
            }
            if (c == '\t') {
                size_t stop = (line.size() / kTab + 1) * kTab;
                if (stop > width) stop = width;
                line.append(stop - line.size(), ' ');
            } else {
                line += static_cast<char>(c);
            }
            ++pos;
        }
    }
    return lines;
}

}  // namespace

std::vector<std::string> memoLines(std::string_view text, size_t width) {
    if (width == 0) width = kMemoWidth;
    std::vector<std::string> lines = split(text, width);
    for (auto& l : lines) l.append(width - l.size(), ' ');
    return lines;
}

size_t mlCount(std::string_view text, size_t width) { return split(text, width).size(); }

std::string memoLine(std::string_view text, size_t width, size_t line) {
    if (width == 0) width = kMemoWidth;
    std::vector<std::string> lines = split(text, width);
    if (line < 1 || line > lines.size()) return {};
    std::string l = std::move(lines[line - 1]);
    l.append(width - l.size(), ' ');
    return l;
}

}  // namespace rt
