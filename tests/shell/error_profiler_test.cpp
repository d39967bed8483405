// INITPROFILER's reports carry the runtime's own call counts.
#include <gtest/gtest.h>

#include <sstream>

#include "rt/registry.h"
#include "shell/profiler.h"

namespace {

// Collects each piece of text that ends in CR LF, and `at` moves two bytes past each break. For
// "a\r\nb\r\n" the result is {"a", "b"} and `at` ends at 6, the text's size; any text after the
// last CR LF is dropped and fails the expectation.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
    return out;
}

// INITPROFILER runs with no arguments before the calls, then PROFILED_A is called three times and
// PROFILED_B once. The later tests check for at least these counts.
struct ProfilerTest : ::testing::Test {
    void SetUp() override {
        rt::registerSurface();
        rt::defineFunction("PROFILED_A", [](rt::Args&) { return rt::Value(); });
        rt::defineFunction("PROFILED_B", [](rt::Args&) { return rt::Value(); });
        rt::call("INITPROFILER");
        for (int i = 0; i < 3; ++i) rt::call("PROFILED_A");
        rt::call("PROFILED_B");
    }
};

TEST_F(ProfilerTest, ShowWithoutAnyReportPrintsTheTotalsOnly) {
    testing::internal::CaptureStdout();
    // As this test expects, a first argument true and a second false prints only the four totals
    // lines.
    rt::call("INITPROFILER", {rt::Value(true), rt::Value(false)});
    std::vector<std::string> out = lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "## Totals ######");
    // `rfind(prefix, 0) == 0` checks that the line starts with the prefix.
    EXPECT_EQ(out[1].rfind("    Total Calls  : ", 0), 0u);
    EXPECT_EQ(out[2].rfind("    Total Ticks  : ", 0), 0u);
    EXPECT_EQ(out[3].rfind("    Total Seconds: ", 0), 0u);
    // At least the four calls above, in the runtime's right-aligned ten-column form.
    std::string calls = out[1].substr(19);
    EXPECT_EQ(calls.size(), 10u) << calls;
    EXPECT_GE(std::stoll(calls), 4);
}

TEST_F(ProfilerTest, ReportsAreSortedAndFilteredByTheirOrder) {
    std::vector<std::string> byCalls = shell::profileReport(shell::ProfileOrder::Calls);
    ASSERT_GE(byCalls.size(), 4u);
    // The search starts at index 2, past the two heading lines. The trailing blank stops
    // "PROFILED_A" from matching a longer name. Index 0 is never a row, so 0 can stand for "not
    // found".
    auto rowOf = [](const std::vector<std::string>& r, const std::string& name) {
        for (size_t i = 2; i < r.size(); ++i)
            if (r[i].rfind(name + " ", 0) == 0) return i;
        return size_t(0);
    };
    size_t a = rowOf(byCalls, "PROFILED_A"), b = rowOf(byCalls, "PROFILED_B");
    ASSERT_TRUE(a && b);
    // In call order, PROFILED_A with three calls comes before PROFILED_B with one.
    EXPECT_LT(a, b);
    std::istringstream row(byCalls[a]);
    std::string name;
    unsigned long long calls = 0;
    // A row reads as whitespace-separated fields: the name, then the call count.
    row >> name >> calls;
    EXPECT_GE(calls, 3u);
    // Never-called functions are left out.
    rt::defineFunction("PROFILED_NEVER", [](rt::Args&) { return rt::Value(); });
    // PROFILED_NEVER is defined but never called, so its report has no row for it.
    EXPECT_EQ(rowOf(shell::profileReport(shell::ProfileOrder::Name), "PROFILED_NEVER"), 0u);
    std::vector<std::string> byName = shell::profileReport(shell::ProfileOrder::Name);
    EXPECT_LT(rowOf(byName, "PROFILED_A"), rowOf(byName, "PROFILED_B"));

    testing::internal::CaptureStdout();
    // With all four arguments true, the output holds the report titles, and the last word of each
    // title names its order.
    rt::call("INITPROFILER", {rt::Value(true), rt::Value(true), rt::Value(true), rt::Value(true)});
    std::vector<std::string> out = lines(testing::internal::GetCapturedStdout());
    std::vector<std::string> titles;
    for (const auto& l : out)
        if (l.rfind("Todos los", 0) == 0) titles.push_back(l.substr(l.rfind(' ') + 1));
    EXPECT_EQ(titles, (std::vector<std::string>{"LLAMADAS", "NOMBRE", "TIEMPO"}));
}

}  // namespace
