// Every name the kit layer lists as offered is there by name, in any letter case; and the
// list holds every kit class that run-time modules may use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "kit/surface_names.h"
#include "rt/registry.h"

namespace {

bool offered(const std::string& name) { return rt::hasFunction(name) || rt::findClass(name) != nullptr; }

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

TEST(KitSurface, EveryListedNameIsOffered) {
    rt::registerSurface();
    auto check = [](std::string_view name) {
        if (name.empty()) return;
        EXPECT_TRUE(offered(std::string(name))) << name;
        EXPECT_TRUE(offered(lower(name))) << lower(name);
    };
    for (auto name : kit::names::kClasses) check(name);
    for (auto name : kit::names::kBaseClasses) check(name);
    for (auto name : kit::names::kFunctions) check(name);
}

TEST(KitSurface, ListsTheSixtyWindowClasses) {
    EXPECT_EQ(std::size(kit::names::kClasses), 60u);
    for (auto name : kit::names::kClasses) {
        // Each class function gives an object of that class.
        rt::registerSurface();
        rt::Value o = rt::call(std::string(name));
        ASSERT_TRUE(o.isObject()) << name;
        EXPECT_EQ(o.object()->className(), std::string(name));
    }
}

}  // namespace
