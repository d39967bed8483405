// Fuzzes the error log writer and the one-line error message with arbitrary error objects:
// every field from the input (texts, or any value JSON gives, so fields may hold the wrong
// type), the arguments as a JSON array of any values, and a call stack of arbitrary names.
// Input, "\n--\n" between the parts: description, subsystem, sub-code, operation, file name,
// arguments (JSON), then call-stack lines "module|function|line". Whenever the stack passes
// through the login request, a password argument is added: the log must never show it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "link/handshake.h"
#include "rt/error.h"
#include "rt/json.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/errorsys.h"

namespace {

constexpr const char* kSecret = "pw-7f3a9c-secret";

// A part as a field value: what JSON gives for it (any type), or the text when it is no JSON
// or a JSON text.
rt::Value fieldValue(const std::string& part) {
    bool ok = false;
    rt::Value v = rt::jsonDecode(part, &ok);
    return ok && part[0] != '"' ? v : rt::Value(part);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietRuntime();
    if (size > 1 << 15) return 0;
    std::vector<std::string> in = fuzz::parts(data, size, 40);
    while (in.size() < 6) in.emplace_back();

    rt::ObjectRef err = rt::makeError(rt::ErrorSpec{});
    err->set("DESCRIPTION", fieldValue(in[0]));
    err->set("SUBSYSTEM", fieldValue(in[1]));
    err->set("SUBCODE", fieldValue(in[2]));
    err->set("OPERATION", fieldValue(in[3]));
    err->set("FILENAME", fieldValue(in[4]));
    rt::Value args = fieldValue(in[5]);

    std::deque<rt::FrameGuard> frames;
    bool login = rt::upper(std::string(err->get("OPERATION").text())) == net::kLoginRequestFrame;
    for (size_t i = 6; i < in.size(); ++i) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t at; f.size() < 2 && (at = in[i].find('|', start)) != std::string::npos; start = at + 1)
            f.push_back(in[i].substr(start, at - start));
        f.push_back(in[i].substr(start));
        while (f.size() < 3) f.emplace_back();
        frames.emplace_back(f[0], f[1], static_cast<int>(std::clamp(rt::val(f[2], false), -1e9, 1e9)));
        if (rt::upper(f[1]) == net::kLoginRequestFrame && !f[1].empty()) login = true;
    }
    if (login && args.isArray()) args.array()->add(rt::Value(kSecret));
    err->set("ARGS", args);

    shell::errorMessage(err);
    const std::string log = shell::errorLog(err, {"tarvelino", "15/03/2024, 12:30:15"});
    // The fuzzer can learn the password's text and put it where the log shows it by design (a
    // frame's module name, the description): then the check proves nothing.
    const bool given = std::string_view(reinterpret_cast<const char*>(data), size).find(kSecret) !=
                       std::string_view::npos;
    if (login && args.isArray() && !given)
        fuzz::check(log.find(kSecret) == std::string::npos, "a password in the log");
    if (args.isArray())
        for (const rt::Value& a : args.array()->items) shell::valueText(a);
    return 0;
}
