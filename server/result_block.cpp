/*
 * Builds the result block byte by byte: the header, the descriptors, the padded names, then the
 * rows, in that order. resultBlockSize works out the same length, so the output buffer is reserved
 * once.
 */
#include "result_block.h"

#include <algorithm>

namespace server {

namespace {
// Writes the low byte first. Values outside the 16-bit range are clamped, so a width of 40000 goes
// out as 32767.
void put16(std::string& out, int v) {
    v = std::clamp(v, -32768, 32767);
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

std::string fit(const std::string& text, size_t width, bool right) {
    if (text.size() >= width) return text.substr(0, width);
    std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}
}  // namespace

namespace {
// A logical field always takes one byte, and a negative width counts as zero.
size_t fieldWidth(const Column& c) { return c.type == 'L' ? 1 : static_cast<size_t>(std::max(c.width, 0)); }
}  // namespace

size_t resultBlockSize(const std::vector<Column>& columns, size_t rows) {
    size_t row = 0;
    for (const Column& c : columns) row += fieldWidth(c);
    // Four header bytes, then 15 per column (a 5-byte descriptor and a 10-byte name). For example,
    // two columns of widths 3 and 10 with 4 rows give 4 + 30 + 4*13 = 86.
    return 4 + 15 * columns.size() + rows * row;
}

std::string encodeResultBlock(const std::vector<Column>& columns,
                              const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    out.reserve(resultBlockSize(columns, rows.size()));
    put16(out, static_cast<int>(columns.size()));
    put16(out, 0);
    for (const Column& c : columns) {
        out.push_back(c.type);
        put16(out, c.width);
        put16(out, c.decimals);
    }
    for (const Column& c : columns) out += fit(c.name, 10, false);
    for (const auto& row : rows) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            // A row shorter than the column list gets blanks for its missing fields.
            const std::string& v = i < row.size() ? row[i] : std::string();
            out += fit(v, fieldWidth(c), c.type == 'N');
        }
    }
    return out;
}

}  // namespace server
