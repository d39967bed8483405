// The module runtime's own names that run-time modules call: each must be offered by name, in
// any letter case, once the surface is registered.
#include <gtest/gtest.h>

#include <string>

#include "rt/registry.h"
#include "rt/runtime_names.h"
#include "rt/text.h"

namespace {

bool offered(std::string_view name) { return rt::hasFunction(name) || rt::findClass(name); }

TEST(RuntimeNames, EveryNameIsOfferedInAnyCase) {
    rt::registerSurface();
    for (std::string_view name : rt::kRuntimeNames) {
        EXPECT_TRUE(offered(name)) << name;
        EXPECT_TRUE(offered(rt::lowerText(name))) << name;
    }
    // The HTTP client is a class: its class function makes objects of it.
    ASSERT_TRUE(rt::findClass("TIPClientHTTP"));
    rt::Value obj = rt::call("tipclienthttp");
    ASSERT_TRUE(obj.isObject());
    EXPECT_EQ(rt::upper(obj.object()->className()), "TIPCLIENTHTTP");
}

}  // namespace
