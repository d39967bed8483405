#include "rt/crypt.h"

#include <sodium.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "rt/regular_file.h"

namespace rt {

namespace {

// The built-in default module key, used when the installation sets none.
constexpr const char* kDefaultModuleKey = "tarvelinomodkey";

// What makes a text no module key; empty when it is one.
std::string keyProblem(std::string_view k) {
    if (k.size() != 15) return "it has " + std::to_string(k.size()) + " characters";
    for (char c : k)
        if (c < 'a' || c > 'z') return "it holds a character other than a to z";
    return {};
}

[[noreturn]] void badKey(const std::string& where, const std::string& problem) {
    throw ModuleKeyError(where + " is not a valid module key: " + problem +
                         " (a module key is exactly 15 lower-case letters a to z)");
}

std::string stripSpace(std::string s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0;
    while (b < s.size() && space(s[b])) ++b;
    size_t e = s.size();
    while (e > b && space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string executableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The stream is keyed by a hash of the key text. The nonce is fixed: the key is per
// installation and the cipher only has to keep module files unreadable in transit and at
// rest, with the length unchanged.
std::string apply(std::string_view data, std::string_view key) {
    if (data.empty()) return {};
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    unsigned char k[crypto_stream_chacha20_KEYBYTES];
    crypto_generichash(k, sizeof k, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                       nullptr, 0);
    static const unsigned char nonce[crypto_stream_chacha20_NONCEBYTES] = {'t', 'a', 'r', 'v',
                                                                           'm', 'o', 'd', '1'};
    std::string out(data.size(), '\0');
    crypto_stream_chacha20_xor(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nonce, k);
    sodium_memzero(k, sizeof k);
    return out;
}

}  // namespace

std::string moduleKeyFrom(const char* envValue, const std::string& keyFile) {
    if (envValue) {
        std::string problem = keyProblem(envValue);
        if (!problem.empty()) badKey("TARVELINO_MODULE_KEY", problem);
        return envValue;
    }
    std::error_code ec;
    // Only a file that is plainly not there means the default; one that cannot be reached is an error.
    if (!std::filesystem::exists(keyFile, ec) && !ec) return kDefaultModuleKey;
    std::string text;
    if (!readRegularFile(keyFile, text)) throw ModuleKeyError("cannot read the module key file " + keyFile);
    std::string k = stripSpace(std::move(text));  // the file may end with a line end
    std::string problem = keyProblem(k);
    if (!problem.empty()) badKey("the module key file " + keyFile, problem);
    return k;
}

std::string moduleKey() {
    return moduleKeyFrom(std::getenv("TARVELINO_MODULE_KEY"), executableDir() + "/module.key");
}

std::string hbCrypt(std::string_view data, std::string_view key) { return apply(data, key); }

std::string hbDecrypt(std::string_view data, std::string_view key) { return apply(data, key); }

}  // namespace rt
