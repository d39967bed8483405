// The module cipher: a length-preserving cipher pair keyed from the module key.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// The module key: 15 lower-case letters, an installation setting (the environment variable
// TARVELINO_MODULE_KEY, else the file "module.key" beside the executable, else the built-in
// default).
std::string moduleKey();
// The same choice from a given environment value (null when unset) and key file path.
std::string moduleKeyFrom(const char* envValue, const std::string& keyFile);

// Enciphers / deciphers: the output has the input's length; the empty input gives the empty
// output. Applying hbDecrypt to hbCrypt's output under the same key gives the input back.
std::string hbCrypt(std::string_view data, std::string_view key);
std::string hbDecrypt(std::string_view data, std::string_view key);

}  // namespace rt
