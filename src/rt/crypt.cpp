#include "rt/crypt.h"

#include <sodium.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace rt {

namespace {

// The built-in default module key, used when the installation sets none.
constexpr const char* kDefaultModuleKey = "tarvelinomodkey";

bool validKey(std::string_view k) {
    if (k.size() != 15) return false;
    for (char c : k)
        if (c < 'a' || c > 'z') return false;
    return true;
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
    // A value that is not exactly 15 lower-case letters counts as not set.
    if (envValue && validKey(envValue)) return envValue;
    std::ifstream in(keyFile, std::ios::binary);
    if (in) {  // the file may end with a line end
        std::string k = stripSpace(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        if (validKey(k)) return k;
    }
    return kDefaultModuleKey;
}

std::string moduleKey() {
    return moduleKeyFrom(std::getenv("TARVELINO_MODULE_KEY"), executableDir() + "/module.key");
}

std::string hbCrypt(std::string_view data, std::string_view key) { return apply(data, key); }

std::string hbDecrypt(std::string_view data, std::string_view key) { return apply(data, key); }

}  // namespace rt
