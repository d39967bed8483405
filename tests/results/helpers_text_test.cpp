/*
 * Tests the text helpers: splitting a text into pieces, turning number lists into bytes, sorting
 * the digits of a text and reading a text file into an array of lines. Each function is called
 * both directly and by name through the registry. The by-name calls also check defaults and how
 * wrong argument types are handled. Txt2ArrayTest writes its files into a per-process folder under
 * the system temporary directory and removes it after each test.
 */
#include "results/text_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "helpers_support.h"

using namespace results;
using helpers_test::callByName;
using helpers_test::ErrorCapture;
using helpers_test::texts;
using V = std::vector<std::string>;

TEST(TextHelpers, SplitKeepsEveryPiece) {
    struct Case {
        const char* text;
        const char* sep;
        V pieces;
    } cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {",a,", ",", {"", "a", ""}},
        {"a,", ",", {"a", ""}},
        {"", ",", {""}},
        {"abc", ",", {"abc"}},
        {"a::b", "::", {"a", "b"}},
        {"a:::b", "::", {"a", ":b"}},
        {"a,b", "", {"a,b"}},
        {" a , b ", ",", {" a ", " b "}},
        {"10:30:15", ":", {"10", "30", "15"}},
    };
    // Empty pieces are kept at the start, middle and end. The search resumes after a whole
    // separator, so "a:::b" split on "::" leaves ":b". An empty separator returns the text whole,
    // and spaces are not trimmed.
    for (const Case& c : cases) EXPECT_EQ(astr2Array(c.text, c.sep), c.pieces) << c.text;
    // With the separator left out or nil the pieces are cut at commas, so "a;b" stays one piece.
    EXPECT_EQ(texts(callByName("ASTR2ARRAY", {",a,"})), (V{"", "a", ""}));
    EXPECT_EQ(texts(callByName("ASTR2ARRAY", {"a;b", rt::Value()})), (V{"a;b"}));
    EXPECT_EQ(texts(callByName("ASTR2ARRAY", {"a;b", ";"})), (V{"a", "b"}));
}

TEST(TextHelpers, CodeTextToBytes) {
    struct Case {
        const char* codes;
        std::string bytes;
    } cases[] = {
        {"27 64", "\x1b@"},
        {"27,64", "\x1b@"},
        {"27, 64", "\x1b@"},
        {"  27     51    45  ", "\x1b" "3-"},
        {" , ,  ,", ""},
        {"", ""},
        {"27 x 64", std::string("\x1b\0@", 3)},
        {"300", ","},                 // 300 modulo 256 is 44
        {"65.9 -1", "A\xff"},         // integer part; negative wraps
        {"27\t64", "\x1b"},           // a TAB does not separate
        {"10,13", "\n\r"},
    };
    // Pieces are cut at spaces and commas, and empty ones are dropped. Each piece's integer part
    // is taken modulo 256, so 300 gives 44, -1 gives 255, and a piece that is not a number, like
    // "x", gives a zero byte. A tab is not a separator, so "27\t64" reads as the one number 27.
    for (const Case& c : cases) EXPECT_EQ(char2Asc(c.codes), c.bytes) << c.codes;
    EXPECT_EQ(callByName("CHAR2ASC", {"27 64"}).text(), "\x1b@");
}

TEST(TextHelpers, SeparatedNumbersToBytesKeepEmptyPieces) {
    struct Case {
        const char* text;
        const char* sep;
        std::string bytes;
    } cases[] = {
        {"27,64", ",", "\x1b@"},
        {"27,,64", ",", std::string("\x1b\0@", 3)},
        {"", ",", std::string(1, '\0')},
        {"65;66", ";", "AB"},
        {" 65 , 256", ",", std::string("A\0", 2)},
    };
    // Unlike char2Asc, every piece counts: an empty piece gives a zero byte, the empty text gives
    // one zero byte, and 256 also wraps to zero.
    for (const Case& c : cases) EXPECT_EQ(str2Chr(c.text, c.sep), c.bytes) << c.text;
    EXPECT_EQ(callByName("STR2CHR", {"65,66"}).text(), "AB");
}

TEST(TextHelpers, SortNumKeepsDigitsInOrder) {
    // Only the digits are kept, in ascending order: "3a1 2" gives "123", and a text without digits
    // gives the empty text.
    EXPECT_EQ(sortNum("3a1 2"), "123");
    EXPECT_EQ(sortNum("9090"), "0099");
    EXPECT_EQ(sortNum("abc"), "");
    EXPECT_EQ(callByName("SORTNUM", {"321"}).text(), "123");
}

class Txt2ArrayTest : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("helpers_txt_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) {
        // Opening with the default mode truncates, so each case in a loop replaces the file
        // written by the one before.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

TEST_F(Txt2ArrayTest, LinesAreTrimmedAndWrapped) {
    const std::string longLine = std::string(70, 'x') + " " + std::string(20, 'y');
    struct Case {
        std::string bytes;
        V lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"  first \t\r\n\tsecond  ", {"first", "second"}},
        {"one\r\ntwo\x1a", {"one", "two"}},
        {"lone\rcr\nlf", {"lone\rcr\nlf"}},
        {longLine + "\r\n", {std::string(70, 'x'), std::string(20, 'y')}},
        {"", {}},
    };
    // Lines end only at CR LF, so a lone CR or LF stays inside the line. Each line loses its
    // leading and trailing spaces and tabs, and a trailing 0x1A byte is dropped. A line of 91
    // characters is broken at its space into 70 and 20. An empty file gives no lines at all.
    for (const Case& c : cases) EXPECT_EQ(txt2Array(write("f.txt", c.bytes)), c.lines) << c.bytes;
}

TEST_F(Txt2ArrayTest, AnythingButAReadableFileIsAnEmptyFile) {
    EXPECT_TRUE(txt2Array((dir / "missing.txt").string()).empty());
    EXPECT_TRUE(txt2Array(dir.string()).empty());
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Returning here without hanging shows the pipe is turned down before any read is tried.
    EXPECT_TRUE(txt2Array((dir / "pipe").string()).empty());  // read would block forever
    // A name with an embedded NUL byte also gives no lines.
    EXPECT_TRUE(txt2Array(std::string("f.txt\0x", 7)).empty());
    write("list.txt", "m1.hrb\r\nm2.hrb\r\n");
    EXPECT_EQ(texts(callByName("TXT2ARRAY", {(dir / "list.txt").string()})), (V{"m1.hrb", "m2.hrb"}));
    ErrorCapture errors;
    // Arguments that are not text give an empty array and, as the check after the loop shows,
    // raise no run-time error, unlike the other helpers.
    for (rt::Value bad : {rt::Value(), rt::Value(12), rt::Value(true), rt::Value(rt::newArray())}) {
        rt::Value r = callByName("TXT2ARRAY", {bad});
        ASSERT_TRUE(r.isArray());
        EXPECT_EQ(r.array()->size(), 0u);
    }
    EXPECT_TRUE(errors.seen.empty());
}

TEST(TextHelpers, WrongArgumentTypesAreArgumentErrors) {
    ErrorCapture errors;
    struct Case {
        const char* name;
        rt::Args args;
    } bad[] = {
        {"ASTR2ARRAY", {1}},   {"ASTR2ARRAY", {"a", 1}}, {"CHAR2ASC", {27}},
        {"STR2CHR", {}},       {"STR2CHR", {"1", true}}, {"SORTNUM", {123}},
    };
    for (const Case& c : bad) {
        size_t before = errors.seen.size();
        // Each bad call is answered with the capture's substitute text and adds exactly one
        // argument error named after the function; calling STR2CHR with no text is an error too.
        EXPECT_EQ(callByName(c.name, c.args).text(), "substitute") << c.name;
        ASSERT_EQ(errors.seen.size(), before + 1) << c.name;
        EXPECT_EQ(errors.seen.back().operation, c.name);
        EXPECT_EQ(errors.seen.back().genCode, rt::EG_ARG);
    }
}
