// MEMORY, HB_GCALL, CEILING, HB_RANDOM and CSTR, called by name as modules call them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace {

class SmallFunctions : public ::testing::Test {
protected:
    void SetUp() override { rt::registerSurface(); }
};

TEST_F(SmallFunctions, Ceiling) {
    const struct {
        rt::Value in;
        double out;
    } cases[] = {
        {rt::Value(1.2), 2},      {rt::Value(-1.2), -1}, {rt::Value(3), 3},
        {rt::Value(-0.5), 0},     {rt::Value(0.0001), 1}, {rt::Value::number(2.00, 2), 2},
        {rt::Value(1e15 + 0.5), 1e15 + 1},
        {rt::Value("7"), 0},      {rt::Value(), 0},  // not a number: 0
    };
    // 1e15 + 0.5 is exact in a double (values are spaced 0.125 apart there), so its fraction
    // survives and rounds up to 1e15 + 1.
    for (const auto& c : cases) {
        rt::Value r = rt::call("CEILING", {c.in});
        ASSERT_TRUE(r.isNumber()) << c.out;
        EXPECT_EQ(r.num(), c.out);
        // The C ceiling of -0.5 is -0.0, so CEILING must give a plain zero for the -0.5 case.
        if (c.out == 0) {
            EXPECT_FALSE(std::signbit(r.num())) << "no negative zero";
        }
        // The result has 0 decimals even when the input had some, as with 2.00 carrying two.
        EXPECT_EQ(r.decimals(), 0);
    }
}

TEST_F(SmallFunctions, CStrOfEveryType) {
    rt::ObjectRef err = rt::makeError(rt::ErrorSpec{});
    auto hash = rt::newHash();
    hash->set("k", 1);
    const struct {
        rt::Value in;
        std::string out;
    } cases[] = {
        {rt::Value("text kept"), "text kept"},
        {rt::Value(""), ""},
        {rt::Value(5), "         5"},
        {rt::Value::number(-1.5, 2), "        -1.50"},
        {rt::Value(rt::makeDate(2024, 7, 2)), "20240702"},
        {rt::Value(rt::Date{}), "        "},
        {rt::Value(true), ".T."},
        {rt::Value(false), ".F."},
        {rt::Value(rt::newArray({rt::Value(1), rt::Value(2)})), "{ Array of 2 Items }"},
        {rt::Value(hash), "{ Hash of 1 Elements }"},
        {rt::Value(rt::newBlock([](rt::Args&) { return rt::Value(); })), "{|| Block }"},
        {rt::Value(err), "{ ERROR Object }"},
        {rt::Value(reinterpret_cast<void*>(0xBEEF)), "BEEF"},
        {rt::Value(), "NIL"},
    };
    // Numbers are right-aligned: the integer 5 takes ten characters, and -1.50 takes thirteen (ten
    // plus the point and two decimals). An empty date gives eight blanks, the width of yyyymmdd,
    // and a pointer gives upper-case hex with no prefix.
    for (const auto& c : cases) EXPECT_EQ(rt::call("CSTR", {c.in}).text(), c.out);
}

TEST_F(SmallFunctions, RandomStaysInItsRange) {
    const struct {
        std::initializer_list<rt::Value> args;
        double lo, hi;
    } cases[] = {
        {{}, 0, 1},
        {{rt::Value(10)}, 0, 10},
        {{rt::Value(-5), rt::Value(5)}, -5, 5},
        {{rt::Value(100), rt::Value(101)}, 100, 101},
    };
    // The upper bound is exclusive: no argument gives [0, 1), one gives [0, n), and two give [lo,
    // hi).
    for (const auto& c : cases) {
        std::set<double> seen;
        for (int i = 0; i < 500; ++i) {
            rt::Value r = rt::call("HB_RANDOM", c.args);
            ASSERT_TRUE(r.isNumber());
            EXPECT_GE(r.num(), c.lo);
            EXPECT_LT(r.num(), c.hi);
            seen.insert(r.num());
        }
        // More than 400 distinct values in 500 draws, even within [100, 101), shows the draws are
        // not whole numbers or a short cycle.
        EXPECT_GT(seen.size(), 400u) << "draws from [" << c.lo << ", " << c.hi << ") repeat";
    }
}

// Reads /proc/meminfo as key and number pairs, throwing away the rest of each line until the
// MemTotal key is read.
long long memTotalKb() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string rest;
    while (in >> key >> kb && key != "MemTotal:") std::getline(in, rest);
    return kb;
}

TEST_F(SmallFunctions, MemoryFigures) {
    auto memory = [](std::initializer_list<rt::Value> a) { return rt::call("MEMORY", a).num(); };
    // Query 0 is the free memory in KB, which cannot exceed the machine's total.
    double freeKb = memory({rt::Value(0)});
    EXPECT_GT(freeKb, 0);
    EXPECT_LE(freeKb, double(memTotalKb()));
    EXPECT_GT(memory({}), 0);  // no argument: the same query as 0
    EXPECT_GT(memory({rt::Value(1)}), 0);
    EXPECT_GT(memory({rt::Value(2)}), 0);
    EXPECT_GE(memory({rt::Value(101)}), memory({rt::Value(105)}));  // available + swap >= swap
    // Query 1001 is in bytes, unlike the KB figures above.
    double used = memory({rt::Value(1001)});
    EXPECT_GT(used, 1024 * 1024);  // bytes: this process is over a megabyte
    EXPECT_LT(used, double(memTotalKb()) * 1024);
    EXPECT_GE(memory({rt::Value(1002)}), used * 0.9);  // the peak, page-rounded
    // An unknown query number gives 0 rather than an error.
    EXPECT_EQ(memory({rt::Value(9999)}), 0);           // no such query
}

TEST_F(SmallFunctions, GarbageCollectionRunsByName) {
    EXPECT_TRUE(rt::call("HB_GCALL").isNil());
    // The lower-case spelling still finds HB_GCALL, and the extra logical argument is accepted;
    // both calls return nil.
    EXPECT_TRUE(rt::call("hb_gcAll", {rt::Value(true)}).isNil());
}

}  // namespace
