/*
 * Checks the rt text helpers: numbers turned to text with and without a width, the leading number
 * read from a text, trimming, padding, ASCII-only case mapping, SQL quoting, and whole-file
 * reading and writing around the end-of-file byte. Table-driven tests loop over case arrays and
 * stream the input into each failure message. The file tests work in a temporary folder per test,
 * removed in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "rt/text.h"

namespace {

// The expected text is exact, leading blanks included.
struct StrCase {
    double value;
    int decimals;
    const char* expected;
};

// The integer part is right-aligned in 10 characters, or in 20 when it needs more. So 1234567890
// fills 10 exactly, while 12345678901 (11 digits) and -1234567890 (11 with the sign) get 20.
// Decimals follow after the point: 3.14 with 2 gives 10 + 3 = 13 characters.
TEST(NumberText, WithoutWidthRightAlignsTheIntegerPartInTenOrTwenty) {
    const StrCase cases[] = {
        {1, 0, "         1"},
        {0, 0, "         0"},
        {-5, 0, "        -5"},
        {3.14, 2, "         3.14"},
        {12.5, 2, "        12.50"},
        {-0.5, 2, "        -0.50"},
        {1234567890, 0, "1234567890"},
        {12345678901.0, 0, "         12345678901"},
        {-1234567890, 0, "         -1234567890"},
        {2.675, 2, "         2.68"},  // ties round away from zero despite binary noise
        {0.125, 2, "         0.13"},
        {-0.125, 2, "        -0.13"},
        {-0.001, 2, "         0.00"},  // no negative zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::str(c.value, c.decimals), c.expected) << c.value << " dec " << c.decimals;
}

TEST(NumberText, ValueKeepsItsDecimals) {
    EXPECT_EQ(rt::str(rt::Value(7)), "         7");
    // The value's own single decimal is used: 10 characters plus ".5".
    EXPECT_EQ(rt::str(rt::Value::number(12.5, 1)), "        12.5");
    EXPECT_EQ(rt::str(rt::Value(2.5)), "         2.50");  // computed doubles show two
}

// The width counts the sign and the point. When the rounded text is longer, the whole field
// becomes asterisks: -1234 needs 5 characters in a width of 4. 0.5 with no decimals rounds away
// from zero to "1".
TEST(NumberText, WithWidthRightAlignsOrFillsWithAsterisks) {
    const struct {
        double value;
        int width, decimals;
        const char* expected;
    } cases[] = {
        {42, 5, 0, "   42"},
        {3.14159, 6, 2, "  3.14"},
        {12345, 5, 0, "12345"},
        {123456, 5, 0, "*****"},
        {-1234, 4, 0, "****"},
        {99.999, 5, 2, "*****"},  // rounds up to 100.00, six characters
        {0.5, 1, 0, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::str(c.value, c.width, c.decimals), c.expected)
            << c.value << " " << c.width << "," << c.decimals;
}

// Leading blanks are skipped, then an optional sign that must be followed directly by a digit or
// point, then digits with at most one point. Anything else ends the number, so "1e3" gives 1, "-
// 5" gives 0, and text with no number gives 0.
TEST(NumberReading, FollowsTheLeadingNumberRule) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"42", 42},       {"   42abc", 42},  {"-7", -7},     {"+3", 3},
        {"  12.50", 12.5}, {"1.2.3", 1.2},   {".5", 0.5},    {"", 0},
        {"abc", 0},        {"-", 0},         {"- 5", 0},     {"  ", 0},
        {"007", 7},        {"45000\r\n", 45000}, {"1e3", 1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(rt::val(c.text), c.expected) << c.text;
    // With false the part after the point is dropped, not rounded: "12.75" gives 12.
    EXPECT_DOUBLE_EQ(rt::val("12.75", false), 12);
    EXPECT_DOUBLE_EQ(rt::val("\t5"), 0);  // only blanks are skipped
}

// trim removes any leading space, TAB, CR or LF, but only blanks at the end.
TEST(Trimming, LeadingWhitespaceAndTrailingBlanks) {
    EXPECT_EQ(rt::trim(" \t\r\n abc  "), "abc");
    EXPECT_EQ(rt::trim("abc\t"), "abc\t");  // trailing TAB stays
    EXPECT_EQ(rt::trim("abc\r\n"), "abc\r\n");
    EXPECT_EQ(rt::trim(" a b "), "a b");
    EXPECT_EQ(rt::trim(" \t\r\n "), "");
    EXPECT_EQ(rt::trim(""), "");
    // ltrim uses trim's leading rule and keeps the trailing blank.
    EXPECT_EQ(rt::ltrim("\r\n x "), "x ");
    // rtrim stops at the first character that is not a blank, so the TAB and the leading blank
    // stay.
    EXPECT_EQ(rt::rtrim(" x \t  "), " x \t");
}

// padC puts the odd extra blank on the right: "ab" to 5 gives one blank before it and two after.
// All three keep the first characters when cutting.
TEST(Padding, PadsOrCuts) {
    EXPECT_EQ(rt::padR("ab", 4), "ab  ");
    EXPECT_EQ(rt::padL("ab", 4, '0'), "00ab");
    EXPECT_EQ(rt::padC("ab", 5), " ab  ");
    EXPECT_EQ(rt::padR("abcdef", 3), "abc");
    EXPECT_EQ(rt::padL("abcdef", 3), "abc");
    EXPECT_EQ(rt::padC("abcdef", 3), "abc");
    EXPECT_EQ(rt::padR("", 0), "");
}

// Bytes at or above 0x80 are left unchanged by both mappings.
TEST(CaseMapping, OnlyAsciiLettersChange) {
    EXPECT_EQ(rt::upperText("abZ9\xe1\xf1"), "ABZ9\xe1\xf1");
    EXPECT_EQ(rt::lowerText("ABz9\xc1\xd1"), "abz9\xc1\xd1");
}

// The result is wrapped in single quotes and each quote inside is doubled, so the injection sample
// stays one literal.
TEST(SqlQuote, DoublesEverySingleQuote) {
    EXPECT_EQ(rt::sqlQuote("ab"), "'ab'");
    EXPECT_EQ(rt::sqlQuote("a'b"), "'a''b'");
    EXPECT_EQ(rt::sqlQuote("'; DROP TABLE x; --"), "'''; DROP TABLE x; --'");
    EXPECT_EQ(rt::sqlQuote(""), "''");
    // No SQL text can hold a NUL byte: the literal leaves it out and stays whole.
    EXPECT_EQ(rt::sqlQuote(std::string("a\0'\0b", 5)), "'a''b'");
}

// The folder name joins the process id and the test name, so concurrent runs and separate tests
// never share files.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("rt_text_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

// writeTextFile appends one 0x1A byte. readFile returns the bytes as stored, and readTextFile
// drops that final byte.
TEST_F(TextFiles, TextFilesEndWithOneEofByteThatReadingDrops) {
    std::string p = path("a.txt");
    ASSERT_TRUE(rt::writeTextFile(p, "line\r\n"));
    bool ok = false;
    EXPECT_EQ(rt::readFile(p, &ok), std::string("line\r\n\x1a"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(rt::readTextFile(p, &ok), "line\r\n");
    EXPECT_TRUE(ok);

    // Only one final 0x1A is dropped; one inside the text stays.
    ASSERT_TRUE(rt::writeFile(p, std::string("a\x1a" "b\x1a\x1a", 5)));
    // The literal is split after \x1a because a following b would otherwise be read as part of the
    // hex escape.
    EXPECT_EQ(rt::readTextFile(p), std::string("a\x1a" "b\x1a", 4));
    // A text without the mark is read whole.
    ASSERT_TRUE(rt::writeFile(p, "plain"));
    EXPECT_EQ(rt::readTextFile(p), "plain");
}

TEST_F(TextFiles, WholeFilesKeepEveryByte) {
    // The explicit length keeps the leading NUL, which a plain C string would end at.
    std::string bytes("\0\x1a\xff\r\n\x1a", 6);
    std::string p = path("b.bin");
    ASSERT_TRUE(rt::writeFile(p, bytes));
    EXPECT_EQ(rt::readFile(p), bytes);
    ASSERT_TRUE(rt::writeFile(p, "x"));  // rewriting truncates
    EXPECT_EQ(rt::readFile(p), "x");
}

// On failure the readers return an empty text and set ok to false, and the writers return false.
TEST_F(TextFiles, MissingFilesAndUnwritablePathsReportFailure) {
    bool ok = true;
    EXPECT_EQ(rt::readTextFile(path("missing"), &ok), "");
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(rt::readFile(path("missing"), &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(rt::writeFile(path("no/such/dir/f"), "x"));
    EXPECT_FALSE(rt::writeTextFile(path("no/such/dir/f"), "x"));
    // A folder is not a file: reading it fails quietly, never with an exception.
    for (auto read : {&rt::readFile, &rt::readTextFile}) {
        ok = true;
        std::string got;
        EXPECT_NO_THROW(got = read(dir_.string(), &ok));
        EXPECT_EQ(got, "");
        EXPECT_FALSE(ok);
    }
    // Writing to a folder path fails the same way as writing to a missing one.
    EXPECT_FALSE(rt::writeFile(dir_.string(), "x"));
}

}  // namespace
