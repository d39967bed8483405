// Whole numbers as fixed-width digit texts for the link's fields.
#pragma once

#include <string>

namespace net {

// `n` written with `width` digits and leading zeros; a minus sign takes one of the places.
inline std::string zeroPadded(long long n, size_t width) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    size_t room = n < 0 && width > 0 ? width - 1 : width;
    if (digits.size() < room) digits.insert(0, room - digits.size(), '0');
    return n < 0 ? "-" + digits : digits;
}

}  // namespace net
