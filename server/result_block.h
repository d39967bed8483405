// Encodes query results as the binary result block the station decodes: a 16-bit field count,
// a 16-bit word, 5-byte field descriptors, 10-byte names, then fixed-width rows.
#pragma once

#include <string>
#include <vector>

namespace server {

struct Column {
    std::string name;
    char type = 'C';  // C, N, D or L
    int width = 1;
    int decimals = 0;
};

// Rows hold each field's text as it goes on the wire (dates as dd/mm/yyyy, logicals "1"/"0");
// texts are blank-padded or cut to the column width, numbers right-aligned.
std::string encodeResultBlock(const std::vector<Column>& columns,
                              const std::vector<std::vector<std::string>>& rows);
// The length of that block for `rows` rows.
size_t resultBlockSize(const std::vector<Column>& columns, size_t rows);

}  // namespace server
