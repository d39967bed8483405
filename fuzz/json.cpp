// Fuzzes the runtime's JSON decoder, the encoder on whatever it decoded (whose text must decode
// again to the same text), and the reference server's login request, whose JSON it parses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "commands.h"
#include "fuzz_support.h"
#include "rt/error.h"
#include "rt/json.h"
#include "rt/registry.h"
#include "store.h"

namespace {

server::Commands& commands() {
    static server::Store store(":memory:");
    static server::Commands c(store, server::Options{fuzz::at("server-data"), {}, {}});
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietRuntime();
    const std::string text(reinterpret_cast<const char*>(data), size);

    bool ok = false;
    rt::Value v = rt::jsonDecode(text, &ok);
    if (ok) {
        bool encoded = false;
        const std::string once = rt::jsonEncode(v, false, &encoded);
        fuzz::check(encoded, "the encoder refuses what the decoder took");
        bool again = false;
        rt::Value w = rt::jsonDecode(once, &again);
        fuzz::check(again, "the encoder's text does not decode");
        fuzz::check(rt::jsonEncode(w) == once, "encode, decode and encode again differ");
    } else {
        fuzz::check(v.isNil(), "a failed decode gave a value");
    }

    commands().answer("USR" + text);
    return 0;
}
