// Builds query-result blocks for the tests.
#pragma once

#include <string>
#include <vector>

namespace blocks {

struct Field {
    char type;
    int width;
    int decimals;
    std::string name;  // padded or cut to 10 bytes
};

inline std::string i16(int v) {
    std::string s(2, '\0');
    s[0] = static_cast<char>(v & 0xFF);
    s[1] = static_cast<char>((v >> 8) & 0xFF);
    return s;
}

inline std::string header(const std::vector<Field>& fields, int ignored = 0) {
    std::string b = i16(static_cast<int>(fields.size())) + i16(ignored);
    for (const Field& f : fields) b += std::string(1, f.type) + i16(f.width) + i16(f.decimals);
    for (const Field& f : fields) {
        std::string n = f.name;
        n.resize(10, ' ');
        b += n;
    }
    return b;
}

inline std::string block(const std::vector<Field>& fields, const std::string& rows, int ignored = 0) {
    return header(fields, ignored) + rows;
}

// The two-field, two-row example: CODIGO C5 and IDTAQUILLA N3.
inline std::string worked(int ignored = 0) {
    return block({{'C', 5, 0, "CODIGO"}, {'N', 3, 0, "IDTAQUILLA"}}, "AB001 42XY002  7", ignored);
}

}  // namespace blocks
