/*
 * Cuts the server's binary result block into its column layout and row area, and turns field texts
 * into runtime values. parseBlock fills a BlockLayout whose rowCount, valueCount and decodedBytes
 * size the rows before a decoder walks them. FieldReader fixes the date order from the format in
 * force when it is built, then converts each field by its kind. Both raise functions report an
 * unusable block as a bound error with default allowed.
 */
#include "results/result_block.h"

#include <limits>

#include <charconv>
#include <string>

#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace results {

// Example: bytes 0xFE 0xFF give 0xFFFE, which is -2. A lone last byte of 5 reads as 5 because the
// missing high byte counts as 0.
int readInt16(std::string_view s, size_t at) {
    unsigned lo = at < s.size() ? static_cast<unsigned char>(s[at]) : 0;
    unsigned hi = at + 1 < s.size() ? static_cast<unsigned char>(s[at + 1]) : 0;
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

namespace {

// A start past the end yields an empty view instead of letting substr throw.
std::string_view cut(std::string_view s, size_t from, size_t len) {
    if (from >= s.size()) return {};
    return s.substr(from, len);
}

// Leading blanks skipped, an optional sign, digits with at most one decimal point, up to the
// first other character; no digits give 0. The decimals shown are the digits after the point.
rt::Value readNumber(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    // The sign is taken apart and applied afterwards, because std::from_chars rejects a leading
    // '+'.
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    size_t start = i;
    bool point = false, digits = false;
    int decimals = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // "abc", "-" and "." all give 0 with 0 decimals.
    if (!digits) return rt::Value::number(0, 0);
    double d = 0;
    std::from_chars(t.data() + start, t.data() + i, d);
    return rt::Value::number(negative ? -d : d, decimals);
}

char at(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

}  // namespace

FieldReader::FieldReader() {
    // Year, month and day take the places in which y, m and d first appear in the format.
    const std::string& fmt = rt::dateFormat();
    size_t pos[3];
    const char letters[3] = {'y', 'm', 'd'};
    for (int k = 0; k < 3; ++k) {
        pos[k] = std::string::npos;
        for (size_t i = 0; i < fmt.size(); ++i) {
            // ASCII capitals are folded, so "DD/MM/YYYY" is read like "dd/mm/yyyy".
            char c = fmt[i] >= 'A' && fmt[i] <= 'Z' ? static_cast<char>(fmt[i] + 32) : fmt[i];
            if (c == letters[k]) {
                pos[k] = i;
                break;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        int rank = 0;
        // A rank counts the letters placed earlier. For "dd/mm/yyyy" the positions are y 6, m 3, d
        // 0, giving ranks 2, 1 and 0. Absent letters are at npos, rank after present ones and
        // break ties by y, m, d.
        for (int j = 0; j < 3; ++j)
            if (pos[j] < pos[k] || (pos[j] == pos[k] && j < k)) ++rank;
        order_[k] = rank;
    }
}

FieldReader::Kind FieldReader::kindOf(std::string_view type) {
    if (!type.empty() && type[0] == 'D') return Kind::Date;
    if (!type.empty() && type[0] == 'N') return Kind::Number;
    if (type == "L") return Kind::Logical;
    return Kind::Text;
}

rt::Value FieldReader::read(std::string_view text, Kind kind) const {
    switch (kind) {
        // Example: the field "17/05/2024" gives "24/05/17", that is the numbers 24, 5 and 17.
        // Under yyyy-mm-dd these become year 24 (expanded), month 5 and day 17.
        case Kind::Date: {
            // "yy/mm/dd" from characters 9-10, 4-5 and 1-2; three numbers read in the
            // format's order, blanks skipped, any other character ending a number (a missing
            // character is simply absent).
            const char t[8] = {at(text, 8), at(text, 9), '/', at(text, 3),
                               at(text, 4), '/', at(text, 0), at(text, 1)};
            int n[3] = {0, 0, 0};
            int k = 0;
            // Any non-blank non-digit moves on to the next number, and the third such character
            // ends the scan.
            for (char c : t) {
                if (c == ' ' || c == '\0') continue;
                if (c >= '0' && c <= '9') n[k] = n[k] * 10 + (c - '0');
                else if (++k == 3) break;
            }
            int year = n[order_[0]], month = n[order_[1]], day = n[order_[2]];
            // A year left at 0 by missing digits is also expanded.
            if (year < 100) year = rt::expandYear(year);
            return rt::Value(rt::makeDate(year, month, day));
        }
        case Kind::Number:
            return readNumber(text);
        case Kind::Logical:
            // Only exactly "1" is true; "T" and " 1" are false.
            return rt::Value(text == "1");
        case Kind::Text:
            break;
    }
    return rt::Value(text);
}

// A new reader is built on each call, so the date format is read every time; the decoders instead
// build one reader per block.
rt::Value fieldValue(std::string_view text, std::string_view type) { return FieldReader()(text, type); }

BlockLayout parseBlock(std::string_view block) {
    BlockLayout b;
    // Bytes 2 and 3 are skipped, and the descriptors start at byte 4.
    b.fieldCount = readInt16(block, 0);
    size_t n = b.fieldCount > 0 ? static_cast<size_t>(b.fieldCount) : 0;
    // Example: N = 2 puts the descriptors at bytes 4-13, the names at 14-33 and the rows from 34
    // on.
    std::string_view descriptors = cut(block, 4, 5 * n);
    std::string_view names = cut(block, 4 + descriptors.size(), 10 * n);
    // Uses the areas' real sizes, so the rows of a truncated block start right after what was
    // read.
    size_t rowStart = 4 + descriptors.size() + names.size();
    b.rows = rowStart < block.size() ? block.substr(rowStart) : std::string_view();

    // A partial last name shorter than 10 bytes still becomes a column.
    for (size_t at = 0; at < names.size(); at += 10) {
        Column c;
        c.name = rt::upper(names.substr(at, 10));
        b.columns.push_back(std::move(c));
    }
    size_t filled = 0;
    // Descriptors pair with names by index. When descriptors outnumber names, namesMissing is set;
    // when names outnumber descriptors, the trailing columns keep an empty type and width 0.
    for (size_t at = 0; at < descriptors.size(); at += 5, ++filled) {
        if (filled >= b.columns.size()) {
            b.namesMissing = true;
            break;
        }
        std::string_view d = descriptors.substr(at, 5);
        Column& c = b.columns[filled];
        c.type = std::string(d.substr(0, 1));
        int width = readInt16(d, 1);
        // An "L" column is 1 byte wide whatever its descriptor says.
        c.width = c.type == "L" ? 1 : (width < 0 ? 0 : width);
        c.decimals = readInt16(d, 3);
        b.rowWidth += c.width;
    }
    return b;
}

size_t BlockLayout::rowCount() const {
    if (rowWidth <= 0) return 0;
    size_t r = static_cast<size_t>(rowWidth);
    // Ceiling division: 16 bytes with R = 7 give 3 rows.
    return (rows.size() + r - 1) / r;
}

size_t BlockLayout::valueCount() const {
    size_t n = fieldCount > 0 ? static_cast<size_t>(fieldCount) : 0;
    return rowCount() * n;
}

size_t BlockLayout::decodedBytes() const {
    // Each value is one runtime value; each row adds its entry in the row list and its own
    // list (with the allocation and reference count behind it); text values hold copies of
    // at most the row bytes. Saturates rather than wrapping.
    constexpr size_t kPerRow = sizeof(rt::Value) + sizeof(rt::Array) + 32;
    const size_t rows = rowCount();
    const size_t values = valueCount();
    const size_t most = std::numeric_limits<size_t>::max();
    // Dividing before multiplying keeps the products from overflowing; the maximum returned always
    // counts as oversized.
    if (rows > most / kPerRow || values > most / sizeof(rt::Value)) return most;
    const size_t perValue = values * sizeof(rt::Value);
    const size_t total = rows * kPerRow;
    // The same check for the two sums.
    if (total > most - perValue || total + perValue > most - this->rows.size()) return most;
    return total + perValue + this->rows.size();
}

bool BlockLayout::oversized() const { return decodedBytes() > kMaxDecodedBytes; }

// Same code and sub-code as raiseCutBlock; only the description differs.
void raiseOversizedBlock(std::string_view function) {
    rt::ErrorSpec e;
    e.genCode = rt::EG_BOUND;
    e.subCode = 1132;
    e.description = "Bound error: result block too large";
    e.operation = std::string(function);
    e.canDefault = true;
    rt::raise(e);
}

void raiseCutBlock(std::string_view function) {
    rt::ErrorSpec e;
    e.genCode = rt::EG_BOUND;
    e.subCode = 1132;
    e.description = "Bound error: array access";
    e.operation = std::string(function);
    e.canDefault = true;
    rt::raise(e);
}

}  // namespace results
