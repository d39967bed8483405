/*
 * Checks getPermuta, which forms the distinct arrangements of three digits, or four with its
 * second argument, taken from different positions of a text, and afillNumeros, which expands the *
 * wildcards of a pattern into digits. The results are compared with hand-written lists, with run
 * for a single wildcard, and with bruteForce, which walks every choice of positions in loop order
 * and keeps each text where it first forms. The by-name calls through callByName reach the same
 * functions, and ErrorCapture records the errors raised for wrong argument types.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "helpers_support.h"
#include "results/permutations.h"

using namespace results;
using helpers_test::callByName;
using helpers_test::ErrorCapture;
using helpers_test::texts;
using V = std::vector<std::string>;

namespace {
// "a" .. "b" with the digit at `pos` running 0 to 9.
V run(const std::string& pattern, size_t pos) {
    V out;
    for (char d = '0'; d <= '9'; ++d) {
        std::string s = pattern;
        s[pos] = d;
        out.push_back(s);
    }
    return out;
}
}  // namespace

TEST(Permutations, ThreeDigitArrangementsInOrderOfFirstFormation) {
    EXPECT_EQ(getPermuta("123"), (V{"123", "132", "213", "231", "312", "321"}));
    EXPECT_EQ(getPermuta("112"), (V{"112", "121", "211"}));
    // Dashes are skipped, fewer than three digits give nothing, and repeats are dropped, so "111"
    // gives one text.
    EXPECT_EQ(getPermuta("1-2-3"), getPermuta("123"));
    V four = getPermuta("1234");
    ASSERT_EQ(four.size(), 24u);
    EXPECT_EQ(V(four.begin(), four.begin() + 7), (V{"123", "124", "132", "134", "142", "143", "213"}));
    EXPECT_TRUE(getPermuta("12").empty());
    EXPECT_EQ(getPermuta("111"), (V{"111"}));
}

// Every arrangement of distinct positions, in loop order, first formation kept.
V bruteForce(const std::string& digits, bool four) {
    V out;
    // Keeps the first text formed and drops each later repeat, so the order is that of the loops.
    auto add = [&](std::string t) {
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    };
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (size_t k = 0; k < n; ++k) {
                if (i == j || k == i || k == j) continue;
                if (!four) {
                    add({digits[i], digits[j], digits[k]});
                    continue;
                }
                for (size_t l = 0; l < n; ++l)
                    if (l != i && l != j && l != k) add({digits[i], digits[j], digits[k], digits[l]});
            }
    return out;
}

TEST(Permutations, RepeatedDigitsGiveTheSameListAsEveryPositionWould) {
    // Texts with many repeats: the result equals the plain walk over every position.
    for (const std::string t : {"1112223331", "9090909090", "12121212123", "5555555", "1231231231"})
        for (bool four : {false, true}) EXPECT_EQ(getPermuta(t, four), bruteForce(t, four)) << t;
    // A long text ends (it used to take n^4 steps).
    std::string longText;
    for (int i = 0; i < 2000; ++i) longText += static_cast<char>('0' + i % 10);
    // Each digit occurs 200 times among the 2000, so every one of the 10,000 four-digit texts can
    // be formed.
    EXPECT_EQ(getPermuta(longText, true).size(), 10000u);
}

TEST(Permutations, FourDigitArrangements) {
    V four = getPermuta("1234", true);
    ASSERT_EQ(four.size(), 24u);
    EXPECT_EQ(V(four.begin(), four.begin() + 3), (V{"1234", "1243", "1324"}));
    // Two 1s and two 2s give 4!/(2!·2!) = 6 distinct arrangements.
    EXPECT_EQ(getPermuta("1122", true), (V{"1122", "1212", "1221", "2112", "2121", "2211"}));
    EXPECT_TRUE(getPermuta("123", true).empty());
    // By name, a true second argument selects four digits; without it, three.
    EXPECT_EQ(texts(callByName("GETPERMUTA", {"1122", true})).size(), 6u);
    EXPECT_EQ(texts(callByName("GETPERMUTA", {"123"})).size(), 6u);
}

TEST(Permutations, WildcardExpansion) {
    EXPECT_EQ(afillNumeros("1*"), run("1*", 1));
    EXPECT_EQ(afillNumeros("*5"), run("*5", 0));
    EXPECT_EQ(afillNumeros("1*3"), run("1*3", 1));
    EXPECT_EQ(afillNumeros("12*4"), run("12*4", 2));
    V all;
    for (int i = 0; i < 100; ++i) all.push_back((i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_EQ(afillNumeros("**"), all);
    V middle;
    for (char d = '0'; d <= '9'; ++d) {
        V r = run(std::string(1, d) + "1*", 2);
        middle.insert(middle.end(), r.begin(), r.end());
    }
    // The first wildcard varies slowest: each leading digit is followed by its own ten texts.
    EXPECT_EQ(afillNumeros("*1*"), middle);
    V three = afillNumeros("***");
    ASSERT_EQ(three.size(), 1000u);
    EXPECT_EQ(three.front(), "000");
    EXPECT_EQ(three.back(), "999");
    EXPECT_TRUE(std::is_sorted(three.begin(), three.end()));
    EXPECT_EQ(afillNumeros("****").size(), 10000u);
    EXPECT_EQ(afillNumeros("1234"), (V{"1234"}));
    // With no wildcard the text itself is the one result, even when it is empty.
    EXPECT_EQ(afillNumeros(""), (V{""}));
}

TEST(Permutations, WildcardsBeyondTheFourthPositionAreNotExpanded) {
    EXPECT_EQ(afillNumeros("12*45"), run("12*45", 2));  // later characters stay
    // A * past the fourth position gives no result at all, even when an earlier one is in range.
    EXPECT_TRUE(afillNumeros("1234*").empty());         // a "*" left over gives no expansion
    EXPECT_TRUE(afillNumeros("*234*").empty());
    EXPECT_EQ(texts(callByName("AFILLNUMEROS", {"1*"})), run("1*", 1));
}

TEST(Permutations, WrongArgumentTypesAreArgumentErrors) {
    ErrorCapture errors;
    EXPECT_EQ(callByName("GETPERMUTA", {123}).text(), "substitute");
    EXPECT_EQ(callByName("GETPERMUTA", {"123", "yes"}).text(), "substitute");
    EXPECT_EQ(callByName("AFILLNUMEROS", {rt::Value()}).text(), "substitute");
    // One error is recorded per bad call, the last naming AFILLNUMEROS.
    ASSERT_EQ(errors.seen.size(), 3u);
    EXPECT_EQ(errors.seen[2].operation, "AFILLNUMEROS");
}
