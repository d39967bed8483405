/*
 * Checks the SQL helpers and DBCLOSE. value2Sql turns an array into a parenthesised value list,
 * dateAsSql rearranges a date text by character positions, and dbClose closes the work area of an
 * alias. The by-name tests reach the same functions through the registry, and ErrorCapture answers
 * their argument errors with the text "substitute" so each error can be counted. DbCloseTest opens
 * three tables in areas 1 to 3 before every test and closes them all afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "helpers_support.h"
#include "results/db_close.h"
#include "results/sql_helpers.h"
#include "rt/date.h"
#include "rt/table.h"

using namespace results;
using helpers_test::callByName;
using helpers_test::ErrorCapture;

namespace {
// Wraps a plain list of values into the array that value2Sql takes, so each case can be written as
// a braced list.
rt::Array list(std::vector<rt::Value> items) { return rt::Array(std::move(items)); }
// Numbers are written right-aligned in ten places, so a one-digit value follows nine spaces, as 1
// and true do in the first case.
const std::string nine(9, ' ');
}  // namespace

TEST(SqlHelpers, ValueListByElementType) {
    struct Case {
        std::vector<rt::Value> items;
        std::string sql;
    } cases[] = {
        {{1, "ab", true}, " (" + nine + "1, 'ab', " + nine + "1 )"},
        {{"a'b"}, " ('a''b' )"},
        {{"x'); DROP TABLE t; --"}, " ('x''); DROP TABLE t; --' )"},
        {{false, -12}, " (" + nine + "0, " + std::string(7, ' ') + "-12 )"},
        {{rt::Value::number(2.5, 2)}, " (         2.50 )"},
        {{"a", rt::Value(rt::newArray()), rt::Value()}, " ('a' )"},
        {{rt::Value(), "a", rt::Value(rt::newHash())}, " ('a' )"},
        {{""}, " ('' )"},
    };
    // Logicals come out as 1 or 0. A quote inside text is doubled, so a text holding a quote and a
    // statement stays one literal. Two decimals widen the field to thirteen places. Arrays, hashes
    // and nil are left out without leaving an extra comma.
    for (const Case& c : cases) EXPECT_EQ(value2Sql(list(c.items)), c.sql);
}

TEST(SqlHelpers, DatesAreIsoLiteralsWhateverTheDateFormat) {
    // The scope sets a day-first display format for this test only; the expected literals stay
    // year-first, so the output does not follow it.
    rt::DateFormatScope format("dd/mm/yyyy");
    EXPECT_EQ(value2Sql(list({rt::makeDate(2024, 7, 2), 5})), " ('2024-07-02', " + nine + "5 )");
    // An empty date is written as NULL rather than as a quoted text.
    EXPECT_EQ(value2Sql(list({rt::Value(rt::Date{}), "x"})), " (NULL, 'x' )");
}

TEST(SqlHelpers, AListWithNothingToWriteKeepsBothParentheses) {
    // Nothing to write still gives both parentheses, with one space between them.
    EXPECT_EQ(value2Sql(list({})), " ( )");
    EXPECT_EQ(value2Sql(list({rt::Value(), rt::Value(rt::newArray())})), " ( )");
}

TEST(SqlHelpers, DateAsSqlRearrangesPositions) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"02/07/2024", "2024-07-02"},
        {"2024-07-02", "7-02-4--20"},  // another layout: same positions, no check
        {"", "--"},
        {"1/2", "1/2--1/"},
    };
    // The result is the last four characters, a dash, the fourth and fifth characters, a dash, and
    // the first two. For "1/2" that is "1/2", "-", nothing, "-", "1/"; the empty text gives just
    // the two dashes.
    for (const Case& c : cases) EXPECT_EQ(dateAsSql(c.in), c.out) << c.in;
}

TEST(SqlHelpers, ByNameAndArgumentErrors) {
    rt::ArrayRef a = rt::newArray({1, "ab", true});
    EXPECT_EQ(callByName("VALUE2SQL", {rt::Value(a)}).text(), " (" + nine + "1, 'ab', " + nine + "1 )");
    EXPECT_EQ(callByName("DATEASSQL", {"02/07/2024"}).text(), "2024-07-02");
    ErrorCapture errors;
    // A text where an array is expected, a date where a text is expected and DBCLOSE with no alias
    // each raise one error, recorded in call order under the function's name.
    EXPECT_EQ(callByName("VALUE2SQL", {"1,2"}).text(), "substitute");
    EXPECT_EQ(callByName("DATEASSQL", {rt::makeDate(2024, 7, 2)}).text(), "substitute");
    EXPECT_EQ(callByName("DBCLOSE", {}).text(), "substitute");
    ASSERT_EQ(errors.seen.size(), 3u);
    EXPECT_EQ(errors.seen[0].operation, "VALUE2SQL");
    EXPECT_EQ(errors.seen[1].operation, "DATEASSQL");
    EXPECT_EQ(errors.seen[2].operation, "DBCLOSE");
}

class DbCloseTest : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("helpers_dbclose_" + std::to_string(::getpid()));
    void SetUp() override {
        std::filesystem::create_directories(dir);
        // Closing everything first makes the three tables land in areas 1, 2 and 3, which the
        // assertions below rely on.
        rt::dbCloseAll();
        for (const char* name : {"params", "bets", "other"}) {
            std::string file = (dir / name).string();
            ASSERT_TRUE(rt::dbCreate(file, {{"N", 'N', 5, 0}}));
            ASSERT_TRUE(rt::dbUseArea(true, file, name, true, false));
        }
        ASSERT_EQ(rt::areaOf("params"), 1);
        ASSERT_EQ(rt::areaOf("bets"), 2);
        ASSERT_EQ(rt::areaOf("other"), 3);
    }
    void TearDown() override {
        rt::dbCloseAll();
        std::filesystem::remove_all(dir);
    }
};

TEST_F(DbCloseTest, ClosesTheAreaOfTheAliasInAnyCaseAndLeavesItSelected) {
    rt::dbSelectArea(1);
    // The alias is matched without regard to case; the area found is selected and closed, so the
    // selection moves from 1 to 2.
    dbClose("BeTs");
    EXPECT_FALSE(rt::areaUsed(2));
    EXPECT_TRUE(rt::areaUsed(1));
    EXPECT_TRUE(rt::areaUsed(3));
    EXPECT_EQ(rt::selectedArea(), 2);
    callByName("DBCLOSE", {"params"});
    EXPECT_FALSE(rt::areaUsed(1));
    EXPECT_EQ(rt::selectedArea(), 1);
}

TEST_F(DbCloseTest, UnknownAliasClosesNothingAndSelectsTheLastArea) {
    // With no match the search runs through every area and leaves the last one, kMaxAreas,
    // selected.
    dbClose("nosuch");
    EXPECT_TRUE(rt::areaUsed(1) && rt::areaUsed(2) && rt::areaUsed(3));
    EXPECT_EQ(rt::selectedArea(), rt::kMaxAreas);
}

TEST_F(DbCloseTest, EmptyAliasStopsAtTheFirstAreaWithoutATable) {
    rt::dbSelectArea(2);
    rt::dbCloseArea();
    rt::dbSelectArea(1);
    // The empty alias stops the search at the first area with no table, here area 2 closed above;
    // that area is left selected and areas 1 and 3 stay open.
    dbClose("");
    EXPECT_TRUE(rt::areaUsed(1) && rt::areaUsed(3));
    EXPECT_EQ(rt::selectedArea(), 2);
}
