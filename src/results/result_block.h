// The server's binary reply to an SQL query: a field count, an ignored word, five-byte field
// descriptors (type letter, width, decimals), ten-byte blank-padded names, then fixed-width
// rows with no count or separator. 16-bit numbers are signed, low byte first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace results {

struct Column {
    std::string name;  // upper-cased, trailing blanks kept
    std::string type;  // the type letter as received (empty without a descriptor)
    int width = 0;     // effective width: 1 for "L"; a negative width counts as 0
    int decimals = 0;
};

// The most memory one decoded block may take: 16 GiB. Every block whose values each take at
// least one row byte stays below it up to the largest reply a server can frame (99,999,999
// bytes, some 10.5 GB decoded when every row is one 1-byte field), so only blocks that make
// zero-width fields into unbounded numbers of values reach it.
constexpr size_t kMaxDecodedBytes = size_t{16} << 30;

struct BlockLayout {
    int fieldCount = 0;  // N as read (may be negative)
    std::vector<Column> columns;
    bool namesMissing = false;  // fewer names than descriptors: the block is unusable
    std::string_view rows;      // the row area
    long rowWidth = 0;          // R, the sum of the effective widths

    // Rows the row area is cut into, and values they hold (rows times N).
    size_t rowCount() const;
    size_t valueCount() const;
    // The memory the decoded rows would take, about (rows, values and the text they copy).
    size_t decodedBytes() const;
    // True when that passes kMaxDecodedBytes: a small block with many zero-width fields
    // would otherwise make every row byte a row of N values and ask for unbounded memory.
    bool oversized() const;
};

// Cuts a block into its areas. A negative field count gives no columns; a block too short
// for an area gives a shorter area.
BlockLayout parseBlock(std::string_view block);

// Signed 16-bit little-endian number at `at` (missing bytes read as 0).
int readInt16(std::string_view s, size_t at);

// Converts one field's text by its type text: a date for a type beginning with "D", a number
// for one beginning with "N", a logical for exactly "L", the text unchanged otherwise. Dates
// are read in the order of the date format in force.
rt::Value fieldValue(std::string_view text, std::string_view type);

// The same for a sequence of fields under one date format (the format is read once).
class FieldReader {
public:
    enum class Kind { Date, Number, Logical, Text };
    static Kind kindOf(std::string_view type);

    FieldReader();
    rt::Value operator()(std::string_view text, std::string_view type) const {
        return read(text, kindOf(type));
    }
    rt::Value read(std::string_view text, Kind kind) const;

private:
    int order_[3];  // where year, month and day stand among the three numbers
};

// Raises the bound error of a block whose name area is cut before its last name (default
// allowed); the caller then stops decoding.
void raiseCutBlock(std::string_view function);
// The same error for an oversized block.
void raiseOversizedBlock(std::string_view function);

}  // namespace results
