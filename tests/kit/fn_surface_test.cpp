// The kit's functions are offered by name: every name of the kit's list is registered, and a
// run-time module that imports them all loads and starts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/fn_names.h"
#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"

namespace {

using KitFunctionSurface = support::GuiTest;

// After registerSurface, every name in kit::kFunctionNames must be known to the runtime's
// registry.
TEST_F(KitFunctionSurface, EveryKitFunctionIsOffered) {
    rt::registerSurface();
    for (std::string_view name : kit::kFunctionNames) EXPECT_TRUE(rt::hasFunction(name)) << name;
}

// The module image is read from the path that TARVELINO_KITFN_HRB gives, parsed to check its
// import list, then loaded and run.
TEST_F(KitFunctionSurface, AModuleImportingThemAllLoadsAndStarts) {
    rt::registerSurface();
    // Opened in binary mode, so the image bytes come through unchanged.
    std::ifstream in(TARVELINO_KITFN_HRB, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty image means the file was missing or unreadable.
    ASSERT_FALSE(image.empty()) << TARVELINO_KITFN_HRB;
    // The module imports exactly the kit's list.
    rt::hrb::Image parsed;
    ASSERT_EQ(rt::hrb::parse(image, parsed), rt::hrb::ParseError::None);
    // The import list must match the kit's list in the same order.
    EXPECT_EQ(parsed.imports, std::vector<std::string>(kit::kFunctionNames.begin(), kit::kFunctionNames.end()));

    std::vector<rt::ObjectRef> errors;
    // While the module loads and runs, the error block collects every error object and returns
    // false. The previous block is kept so it can be restored.
    rt::Value saved = rt::setErrorBlock(rt::newBlock([&](rt::Args& a) {
        errors.push_back(a.at(0).object());
        return rt::Value(false);
    }));
    rt::Value handle = rt::hrbLoad(rt::Value(image));
    // On failure, the message describes the first error that was collected.
    EXPECT_TRUE(handle.isPointer()) << (errors.empty() ? "" : rt::describe(errors[0]));
    // The argument is ISO-8859-1 text: 0xF1 is the single byte for ñ.
    rt::Args args{rt::Value("Espa\xf1" "a")};
    rt::Value result = rt::hrbDo(handle, args);
    // The earlier error block is restored before the assertions, so a failing assertion cannot
    // leave this test's block in place.
    rt::setErrorBlock(saved);
    // The streamed message is evaluated only when the expectation fails, and then errors is not
    // empty.
    EXPECT_TRUE(errors.empty()) << rt::describe(errors[0]);
    ASSERT_TRUE(result.isArray());
    // Element 1 is the argument converted to UTF-8 (0xF1 becomes C3 B1), and element 2 is the
    // original byte string unchanged.
    EXPECT_EQ(result.array()->at(1).text(), "Espa\xc3\xb1" "a");
    EXPECT_EQ(result.array()->at(2).text(), "Espa\xf1" "a");
    EXPECT_GT(result.array()->at(3).num(), 0);
}

}  // namespace
