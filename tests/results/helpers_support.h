// Shared pieces of the helper tests: calling public functions by name, and catching the
// run-time errors they raise.
#pragma once

#include <string>
#include <vector>

#include "rt/error.h"
#include "rt/registry.h"
#include "rt/value.h"

namespace helpers_test {

inline rt::Value callByName(const char* name, rt::Args args = {}) {
    rt::registerSurface();
    return rt::call(name, args);
}

inline std::vector<std::string> texts(const rt::Value& v) {
    std::vector<std::string> out;
    if (!v.isArray()) return out;
    for (const rt::Value& item : v.array()->items) out.emplace_back(item.text());
    return out;
}

// While alive, every run-time error is recorded (operation and generic code) and answered
// with the substitute text "substitute".
class ErrorCapture {
public:
    struct Seen {
        std::string operation;
        long long genCode;
    };

    ErrorCapture() {
        saved_ = rt::setErrorBlock(rt::Value(rt::newBlock([this](rt::Args& a) {
            const rt::ObjectRef& e = a[0].object();
            seen.push_back({std::string(e->slot(rt::ES_OPERATION).text()), e->slot(rt::ES_GENCODE).integer()});
            return rt::Value("substitute");
        })));
    }
    ~ErrorCapture() { rt::setErrorBlock(saved_); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    std::vector<Seen> seen;

private:
    rt::Value saved_;
};

}  // namespace helpers_test
