// Fuzzes the module image reader and the loader up to the point where a payload would be
// mapped: the envelope (signature, version, imports, definitions, payload count and CRC), the
// import check against the host surface, and the shared-object checks on the payload. The
// loader runs only on images whose payload fails those checks, so nothing is ever mapped.
//
// Input: a mode byte, then the bytes. Mode bit 0: the bytes are enciphered under the module
// key (as module files are stored) and are deciphered first. Bit 1: the bytes are not an image
// but its pieces, "\n--\n" between them (imports one per line, definitions one per line with
// the kind as first character, then the payload), packed into an image with a correct CRC so
// that the payload checks are reached.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "rt/crypt.h"
#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace {

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find('\n', start)) != std::string::npos; start = at + 1)
        out.push_back(s.substr(start, at - start));
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

std::string packed(const uint8_t* data, size_t size) {
    std::vector<std::string> in = fuzz::parts(data, size, 3);
    while (in.size() < 3) in.emplace_back();
    rt::hrb::Image image;
    for (std::string& name : lines(in[0])) image.imports.push_back(name.substr(0, 0xFFFF));
    for (const std::string& def : lines(in[1])) {
        if (def.empty()) continue;
        image.defines.push_back({def.substr(1, 0xFFFF), static_cast<rt::hrb::Kind>(def[0] & 7)});
    }
    image.payload = in[2];
    return rt::hrb::pack(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietRuntime();
    if (size < 1 || size > 1 << 20) return 0;
    const uint8_t mode = data[0];
    std::string bytes = (mode & 2) ? packed(data + 1, size - 1)
                                   : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode & 1) bytes = rt::hbDecrypt(bytes, rt::moduleKey());

    rt::hrb::Image image;
    const rt::hrb::ParseError e = rt::hrb::parse(bytes, image);
    if (e == rt::hrb::ParseError::None) {
        fuzz::check(rt::hrb::hasSignature(bytes), "an image read without its signature");
        fuzz::check(rt::hrb::pack(image) == bytes, "an image read does not pack to the same bytes");
        std::string why;
        if (rt::hrb::wholeSharedObject(image.payload, why)) return 0;  // never mapped here
        fuzz::check(!why.empty(), "a refused payload without a reason");
    }
    // Only images: a text without the signature would name a file to read.
    if (rt::hrb::hasSignature(bytes)) {
        rt::Value handle = rt::hrbLoad(rt::Value(bytes));
        fuzz::check(handle.isNil(), "a load that should have failed gave a module");
    }
    return 0;
}
