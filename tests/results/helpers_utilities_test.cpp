/*
 * Tests the utility functions: a CRC-32 in eight hexadecimal characters, a congruential random
 * draw, temporary file names drawn from it, fixed platform answers, an information box and
 * BREAKERROR. RandTest restores an unset seed and the default clock after each test. TempFileTest
 * builds on it with a per-process folder, so the shared random state never carries into another
 * test. Most functions are checked both directly and by name through the registry.
 */
#include "results/utilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "helpers_support.h"
#include "kit/kit.h"
#include "results/clock.h"
#include "rt/date.h"
#include "rt/text.h"

using namespace results;
using helpers_test::callByName;
using helpers_test::ErrorCapture;

TEST(Utilities, Crc32TextPadsOnTheRight) {
    struct Case {
        std::string text;
        const char* crc;
    } cases[] = {
        {"abc", "352441C2"}, {"c", "6B9DF6F0"},  {"ae", "E7DDCE00"},
        {"", "00000000"},    {std::string("\0\0\0\0", 4), "2144DF1C"},
    };
    // Each case expects eight characters; shorter hexadecimal forms are filled with zeros on the
    // right, as the test's name says.
    for (const Case& c : cases) EXPECT_EQ(crc32Text(c.text), c.crc) << c.text;
    EXPECT_EQ(callByName("CRC32", {"abc"}).text(), "352441C2");
}

// Four 0xFF bytes have the checksum FFFFFFFF, whose form is the empty text before the zeros.
TEST(Utilities, Crc32TextOfTheAllOnesChecksum) {
    EXPECT_EQ(crc32Text(std::string("\xff\xff\xff\xff", 4)), "00000000");
    // A second input expected to give the same eight zeros.
    EXPECT_EQ(crc32Text(std::string("ab\x92\xb7\x7c\x61", 6)), "00000000");
}

class RandTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The seed and the clock are process-wide, so both are put back after each test; otherwise
        // the next test's draw would continue this test's sequence.
        setRandSeed(std::nullopt);
        Clock::reset();
    }
};

TEST_F(RandTest, CongruentialSequenceFromTheSeed) {
    setRandSeed(1.0);
    // Each draw sets seed = (seed * 31415621 + 1) mod 1e8 and returns n * seed / 1e8. From seed 1
    // the new seed is 31415622, and the draw is 500 * 0.31415622 = 157.07811.
    EXPECT_NEAR(ftRand1(500), 500 * 0.31415622, 1e-9);
    EXPECT_DOUBLE_EQ(*randSeed(), 31415622);
    // The next seed: (31415622 * 31415621 + 1) mod 1e8, exact in floating point.
    double expected = std::fmod(31415622.0 * 31415621 + 1, 1e8);
    EXPECT_NEAR(callByName("FT_RAND1", {1}).num(), expected / 1e8, 1e-12);
    EXPECT_DOUBLE_EQ(*randSeed(), expected);
}

TEST_F(RandTest, FirstDrawSeedsFromTheTimeOfDay) {
    setRandSeed(std::nullopt);
    Clock::set([] { return 45000.5; });
    // With no seed yet, the clock's value, 45000.5 here, serves as the starting seed and goes
    // through the same step before the first result.
    double r = ftRand1(500);
    double seed = std::fmod(45000.5 * 31415621 + 1, 1e8);
    EXPECT_DOUBLE_EQ(*randSeed(), seed);
    EXPECT_DOUBLE_EQ(r, 500 * seed / 1e8);
    // Every later draw stays in [0, n) because the seed is reduced modulo 1e8.
    for (int i = 0; i < 200; ++i) {
        double v = ftRand1(500);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 500);
    }
}

class TempFileTest : public RandTest {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("helpers_tmp_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        RandTest::TearDown();
    }
    // Builds the name the tests expect for a draw k: F followed by the first seven characters of
    // the CRC-32 text of k, eight characters in all.
    static std::string nameOf(int k) { return "F" + crc32Text(rt::str(double(k))).substr(0, 7); }
};

TEST_F(TempFileTest, NameIsDrawnFromTheSequenceAndSkipsTakenNames) {
    setRandSeed(1.0);
    int first = static_cast<int>(500 * 0.31415622);  // 157
    // From seed 1 the first draw is 157.07811, so the expected name is built from 157.
    EXPECT_EQ(ftTempFile(dir.string()), nameOf(first));
    // With that name taken, the same draw moves on to the next one.
    setRandSeed(1.0);
    std::ofstream(dir / nameOf(first)) << "x";
    // A trailing slash on the folder is accepted. Since the name for 157 is taken, a different
    // eight-character name that does not exist yet comes back.
    std::string next = ftTempFile(dir.string() + "/");
    EXPECT_NE(next, nameOf(first));
    EXPECT_EQ(next.size(), 8u);
    EXPECT_EQ(next[0], 'F');
    EXPECT_FALSE(std::filesystem::exists(dir / next));
}

TEST_F(TempFileTest, FolderIsTrimmedAndDefaultsToTheCurrentOne) {
    setRandSeed(1.0);
    // Spaces around the folder are trimmed before the existence checks.
    EXPECT_EQ(ftTempFile("  " + dir.string() + "  "), nameOf(157));
    // With no folder the name is checked against the current directory.
    std::string name(callByName("FT_TEMPFILE", {}).text());
    EXPECT_EQ(name.size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(name));
    // Arguments after the folder are ignored.
    EXPECT_EQ(callByName("FT_TEMPFILE", {dir.string(), 1, 2}).text().size(), 8u);
}

TEST_F(TempFileTest, AllNamesTakenGivesTheEmptyTextAndOneFreeNameIsFound) {
    std::set<std::string> names;
    // Draws fall between 0 and 499, so these are all the names the function can produce; the set
    // drops any repeated name.
    for (int k = 0; k < 500; ++k) names.insert(nameOf(k));
    for (const std::string& n : names) std::ofstream(dir / n) << "x";
    // With every candidate taken the function gives up and returns the empty text.
    EXPECT_EQ(ftTempFile(dir.string()), "");
    // One free name: found even when the drawing keeps missing it.
    std::filesystem::remove(dir / nameOf(499));
    // The one free name is found even though the draws keep landing on taken ones, so finding it
    // does not depend on drawing it at random.
    EXPECT_EQ(ftTempFile(dir.string()), nameOf(499));
}

TEST(Utilities, PlatformTypeAndFixedValues) {
    EXPECT_TRUE(isLinux());
    EXPECT_NE(rt::upperText(osName()).find("LINUX"), std::string::npos);
    EXPECT_TRUE(callByName("ISLINUX").logical());
    // ISWINNT answers true whatever its arguments, WINDOWSVERSION and WOY answer 0, and IS_NUMERIC
    // is true only for numbers, not for numeric text, dates or a missing argument.
    EXPECT_TRUE(callByName("ISWINNT", {1, "x"}).logical());
    EXPECT_EQ(callByName("WINDOWSVERSION").num(), 0);
    EXPECT_EQ(callByName("WOY", {"x"}).num(), 0);
    EXPECT_TRUE(callByName("IS_NUMERIC", {1}).logical());
    EXPECT_TRUE(callByName("IS_NUMERIC", {2.5}).logical());
    EXPECT_FALSE(callByName("IS_NUMERIC", {"1"}).logical());
    EXPECT_FALSE(callByName("IS_NUMERIC", {}).logical());
    EXPECT_FALSE(callByName("IS_NUMERIC", {rt::makeDate(2024, 1, 1)}).logical());
}

TEST(Utilities, MsgInfoShowsAnEmptyInfoBox) {
    std::vector<std::pair<std::string, std::string>> boxes;
    // The hook records each box's title and text. It is cleared before any assertion, so a failure
    // cannot leave it pointing at the local vector.
    kit::setMessageHook([&](const std::string& title, const std::string& text) {
        boxes.emplace_back(title, text);
    });
    rt::Value r = callByName("MSG_INFO");
    kit::setMessageHook({});
    EXPECT_EQ(r.num(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Info");
    EXPECT_EQ(boxes[0].second, "");
}

TEST(Utilities, BreakErrorLeavesWithTheErrorObject) {
    // An error object built from a default spec; only its identity is checked.
    rt::ObjectRef err = rt::makeError(rt::ErrorSpec{});
    try {
        // BREAKERROR does not return: it throws rt::Break holding the very object passed in.
        callByName("BREAKERROR", {rt::Value(err)});
        FAIL() << "BREAKERROR returned";
    } catch (const rt::Break& b) {
        EXPECT_TRUE(b.value.isObject());
        EXPECT_EQ(b.value.object(), err);
    }
}

// As the body of an error block, a run-time error raised inside becomes a BREAK.
TEST(Utilities, BreakErrorAsErrorBlockTurnsAnErrorIntoABreak) {
    // While this block is installed, every run-time error is handed to BREAKERROR.
    rt::Value saved = rt::setErrorBlock(rt::Value(rt::newBlock([](rt::Args& a) {
        return callByName("BREAKERROR", {a[0]});
    })));
    bool broke = false;
    try {
        // CRC32 with a number is an argument error, which the block turns into a Break carrying
        // the error object.
        callByName("CRC32", {1});
    } catch (const rt::Break& b) {
        broke = b.value.isObject();
    }
    // The saved block is restored before the expectation, so a failure does not leave this block
    // installed for later tests.
    rt::setErrorBlock(saved);
    EXPECT_TRUE(broke);
}

TEST(Utilities, WrongArgumentTypesAreArgumentErrors) {
    ErrorCapture errors;
    EXPECT_EQ(callByName("CRC32", {12}).text(), "substitute");
    EXPECT_EQ(callByName("FT_RAND1", {"500"}).text(), "substitute");
    EXPECT_EQ(callByName("FT_TEMPFILE", {5}).text(), "substitute");
    // Each of the three wrong types raises one error; the operation and the argument code are
    // checked on the first.
    ASSERT_EQ(errors.seen.size(), 3u);
    EXPECT_EQ(errors.seen[0].operation, "CRC32");
    EXPECT_EQ(errors.seen[0].genCode, rt::EG_ARG);
}
