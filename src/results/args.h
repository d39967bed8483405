// Argument access for the public functions of this folder. A public function checks no types
// beyond what its work needs: an argument of the wrong type is the runtime's argument error,
// whose substitute value (when the error block gives one) becomes the function's result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/error.h"
#include "rt/value.h"

namespace results {

// Sub-code of the argument error raised by a host function called with a wrong argument.
inline constexpr int kArgErrorSubCode = 3012;

inline const rt::Value& arg(const rt::Args& a, size_t i) {
    static const rt::Value none;
    return i < a.size() ? a[i] : none;
}

inline bool isTextArg(const rt::Args& a, size_t i) { return arg(a, i).isText(); }
inline bool isNumberArg(const rt::Args& a, size_t i) { return arg(a, i).isNumber(); }
// An optional argument: absent, no value, or of the wanted type.
inline bool optText(const rt::Args& a, size_t i) { return arg(a, i).isNil() || arg(a, i).isText(); }
inline bool optLogical(const rt::Args& a, size_t i) {
    return arg(a, i).isNil() || arg(a, i).isLogical();
}

inline rt::Value argFailure(std::string_view function, const rt::Args& a) {
    return rt::argError(kArgErrorSubCode, function, a);
}

// An array of texts.
inline rt::Value textArray(std::vector<std::string> texts) {
    rt::ArrayRef a = rt::newArray();
    a->items.reserve(texts.size());
    for (std::string& t : texts) a->add(rt::Value(std::move(t)));
    return rt::Value(a);
}

}  // namespace results
