// The module runtime's own functions and classes that run-time modules call by name, beyond the
// table functions: each is registered by a lib_*.cpp file of this folder.
#pragma once

#include <array>
#include <string_view>

namespace rt {

inline constexpr std::array<std::string_view, 9> kRuntimeNames = {
    "MEMORY",         // lib_misc.cpp
    "HB_GCALL",       // lib_misc.cpp
    "CEILING",        // lib_misc.cpp
    "HB_RANDOM",      // lib_misc.cpp
    "CSTR",           // lib_misc.cpp
    "HB_JSONENCODE",  // lib_json.cpp
    "HB_JSONDECODE",  // lib_json.cpp
    "HB_SENDMAIL",    // lib_mail.cpp
    "TIPCLIENTHTTP",  // lib_http.cpp (a class: its class function has the same name)
};

}  // namespace rt
