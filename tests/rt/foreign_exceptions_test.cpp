// A C++ exception that no run-time error stands for, escaping a call by name, is the call's
// run-time error and the program goes on: a function's or a method's argument error, the
// load error of HB_HRBLOAD (what the name runs) when the file's read fails. BREAK still
// passes through. Each case runs in a forked copy.
#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>

#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "support/child_process.h"
#include "support/recording_errors.h"

namespace {

TEST(ForeignExceptions, AreTheRunTimeErrorOfTheCall) {
    rt::defineFunction("FOREIGN_LENGTH", [](rt::Args&) -> rt::Value {
        std::string s;
        s.reserve(s.max_size() + 1);  // std::length_error, as an oversized text would
        return {};
    });
    rt::defineFunction("FOREIGN_ALLOC", [](rt::Args&) -> rt::Value { throw std::bad_alloc(); });
    rt::defineFunction("FOREIGN_BREAK", [](rt::Args&) -> rt::Value { rt::doBreak(1); });
    auto cls = std::make_shared<rt::Class>("FOREIGN_THROWER");
    cls->addMethod("Read", [](const rt::ObjectRef&, rt::Args&) -> rt::Value {
        throw std::ios_base::failure("read failed half-way");
    });
    auto is = [](int gen, int sub) { return gen * 10000 + sub; };
    constexpr int kAnyError = -1;  // one run-time error, whichever
    struct Case {
        const char* what;
        std::function<void()> body;
        int expected;
    };
    const Case cases[] = {
        {"length_error", [] { rt::call("FOREIGN_LENGTH"); }, is(rt::EG_ARG, 3012)},
        {"bad_alloc", [] { rt::call("FOREIGN_ALLOC"); }, is(rt::EG_ARG, 3012)},
        {"a method's stream failure", [cls] { rt::send(cls->instantiate(), "Read"); }, is(rt::EG_ARG, 3012)},
        // Read by its size when opened (0): what comes is no image, the load's own error.
        {"HB_HRBLOAD of a file whose read fails", [] { rt::hrbLoad(rt::Value("/proc/self/mem")); }, kAnyError},
        {"BREAK passes", [] { rt::call("FOREIGN_BREAK"); }, 0},
    };
    for (const Case& c : cases) {
        // The copy answers 0 when the program went on with just the expected error.
        std::string ended = test::runForked([&] {
            testsupport::RecordingErrors errors;
            int code = rt::runProgram(c.body);
            bool one = errors.errors.size() == (c.expected ? 1u : 0u);
            bool right = !c.expected || c.expected == kAnyError ||
                         (one && is(errors.errors[0].genCode, errors.errors[0].subCode) == c.expected);
            return code == 0 && one && right ? 0 : 3;
        });
        EXPECT_EQ(ended, "exit 0") << c.what;
    }
}

}  // namespace
