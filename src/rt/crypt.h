// The module cipher: a length-preserving cipher pair keyed from the module key.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rt {

// An installation's module key that is set but cannot be used; what() names the setting and
// what is wrong with it.
struct ModuleKeyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The module key: 15 lower-case letters, an installation setting (the environment variable
// TARVELINO_MODULE_KEY, else the file "module.key" beside the executable, else the built-in
// default). A set key that is not 15 lower-case letters, or a key file that cannot be read,
// throws ModuleKeyError: modules are never enciphered under the default by mistake.
std::string moduleKey();
// The same choice from a given environment value (null when unset) and key file path.
std::string moduleKeyFrom(const char* envValue, const std::string& keyFile);

// Enciphers / deciphers: the output has the input's length; the empty input gives the empty
// output. Applying hbDecrypt to hbCrypt's output under the same key gives the input back.
std::string hbCrypt(std::string_view data, std::string_view key);
std::string hbDecrypt(std::string_view data, std::string_view key);

}  // namespace rt
