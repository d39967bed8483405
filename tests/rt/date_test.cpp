/*
 * Checks the date type and its text forms, which depend on two process-wide settings: the date
 * format and the epoch for two-digit years. Dates are Julian day numbers. An empty Date has day
 * parts 0, and every impossible or unreadable input gives one. dtoc and ctod follow the format in
 * force, dtos and stod use a fixed eight-digit form, and DateFormatScope changes the format for a
 * block.
 */
#include <gtest/gtest.h>

#include "rt/date.h"

namespace {

// Every test starts from the process start settings and leaves them so.
class Dates : public ::testing::Test {
protected:
    void SetUp() override {
        rt::setDateFormat("yyyy-mm-dd");
        rt::setEpoch(2000);
    }
    void TearDown() override { SetUp(); }
};

// day is the Julian day number, for example 2451545 for 2000-01-01. Round trips cover years 1 to
// 9999, and the parts of an empty Date come out as 0, overwriting what the variables held.
TEST_F(Dates, DayNumbersAreJulianDaysAndRoundTrip) {
    EXPECT_EQ(rt::makeDate(2000, 1, 1).day, 2451545);
    EXPECT_EQ(rt::makeDate(1970, 1, 1).day, 2440588);
    EXPECT_EQ(rt::makeDate(2024, 3, 1).day - rt::makeDate(2024, 2, 28).day, 2);  // leap year
    EXPECT_EQ(rt::makeDate(2023, 3, 1).day - rt::makeDate(2023, 2, 28).day, 1);
    for (auto [y, m, d] : {std::tuple{1, 1, 1}, {1900, 2, 28}, {2000, 2, 29}, {2099, 12, 31},
                           {9999, 12, 31}}) {
        int yy, mm, dd;
        rt::dateParts(rt::makeDate(y, m, d), yy, mm, dd);
        EXPECT_EQ(std::tuple(yy, mm, dd), std::tuple(y, m, d));
    }
    int y = 1, m = 1, d = 1;
    rt::dateParts(rt::Date{}, y, m, d);
    EXPECT_EQ(std::tuple(y, m, d), std::tuple(0, 0, 0));
}

// Century years are leap only when divisible by 400, so 1900-02-29 is refused while 2000-02-29 is
// kept; years outside 1 to 9999 are refused too.
TEST_F(Dates, ImpossibleDatesAreEmpty) {
    for (auto [y, m, d] : {std::tuple{2024, 2, 31}, {2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31},
                           {2024, 13, 1}, {2024, 0, 10}, {2024, 1, 0}, {0, 1, 1}, {10000, 1, 1}})
        EXPECT_TRUE(rt::makeDate(y, m, d).empty()) << y << "-" << m << "-" << d;
    EXPECT_FALSE(rt::makeDate(2000, 2, 29).empty());
}

// Days are numbered 1 for Sunday to 7 for Saturday, and the empty date gives 0.
TEST_F(Dates, DayOfWeekStartsOnSunday) {
    EXPECT_EQ(rt::dayOfWeek(rt::makeDate(2024, 7, 7)), 1);  // a Sunday
    EXPECT_EQ(rt::dayOfWeek(rt::makeDate(2024, 7, 13)), 7);
    EXPECT_EQ(rt::dayOfWeek(rt::Date{}), 0);
}

// An empty date prints as the format's separators with spaces in each field. Reading accepts
// space-padded fields, and two-digit years are expanded by the epoch, so 24 gives 2024.
TEST_F(Dates, TextUnderBothFormats) {
    rt::Date d = rt::makeDate(2024, 7, 2);
    EXPECT_EQ(rt::dateFormat(), "yyyy-mm-dd");
    EXPECT_EQ(rt::dtoc(d), "2024-07-02");
    EXPECT_EQ(rt::ctod("2024-07-02"), d);
    EXPECT_EQ(rt::dtoc(rt::Date{}), "    -  -  ");

    rt::setDateFormat("dd/mm/yyyy");
    EXPECT_EQ(rt::dtoc(d), "02/07/2024");
    EXPECT_EQ(rt::ctod("02/07/2024"), d);
    EXPECT_EQ(rt::ctod(" 2/ 7/2024"), d);
    EXPECT_EQ(rt::dtoc(rt::Date{}), "  /  /    ");

    rt::setDateFormat("mm.dd.yy");
    EXPECT_EQ(rt::dtoc(d), "07.02.24");
    EXPECT_EQ(rt::ctod("07.02.24"), d);
    rt::setDateFormat("YYYY/MM/DD");  // letters in either case
    EXPECT_EQ(rt::dtoc(d), "2024/07/02");
}

// Fields are taken in the format's order whatever the separator. Under yyyy-mm-dd the slashed text
// is year 24 = 2024, July, day 2; under dd/mm/yyyy it is day 24, July, year 02 = 2002.
TEST_F(Dates, ReadingFollowsTheFormatOrder) {
    // The same text reads differently under a year-first and a day-first format.
    EXPECT_EQ(rt::ctod("24/07/02"), rt::makeDate(2024, 7, 2));
    rt::setDateFormat("dd/mm/yyyy");
    EXPECT_EQ(rt::ctod("24/07/02"), rt::makeDate(2002, 7, 24));
}

// A two-digit year becomes the year from epoch to epoch + 99 that ends in those digits: with epoch
// 1950, 50 to 99 give 1950 to 1999 and 0 to 49 give 2000 to 2049.
TEST_F(Dates, TwoDigitYearsFollowTheEpoch) {
    EXPECT_EQ(rt::epoch(), 2000);
    EXPECT_EQ(rt::ctod("99/08/15"), rt::makeDate(2099, 8, 15));
    EXPECT_EQ(rt::ctod("00/01/01"), rt::makeDate(2000, 1, 1));
    EXPECT_EQ(rt::ctod("1999-08-15"), rt::makeDate(1999, 8, 15));  // four digits stand

    rt::setEpoch(1950);
    EXPECT_EQ(rt::expandYear(50), 1950);
    EXPECT_EQ(rt::expandYear(99), 1999);
    EXPECT_EQ(rt::expandYear(49), 2049);
    EXPECT_EQ(rt::ctod("49-01-01"), rt::makeDate(2049, 1, 1));
    EXPECT_EQ(rt::ctod("50-01-01"), rt::makeDate(1950, 1, 1));
}

// A missing field, a zero field or an out-of-range day or month all give the empty date rather
// than an error.
TEST_F(Dates, MalformedOrImpossibleTextGivesTheEmptyDate) {
    rt::setDateFormat("dd/mm/yyyy");
    for (const char* t : {"31/02/2024", "  /  /    ", "00/00/0000", "", "ab/cd/efgh", "02/07",
                          "32/01/2024", "01/13/2024"})
        EXPECT_TRUE(rt::ctod(t).empty()) << '"' << t << '"';
}

// dtos always writes yyyymmdd, and eight spaces for the empty date; stod needs exactly eight
// digits that form a real date.
TEST_F(Dates, CompactForms) {
    rt::Date d = rt::makeDate(2024, 7, 2);
    EXPECT_EQ(rt::dtos(d), "20240702");
    EXPECT_EQ(rt::stod("20240702"), d);
    EXPECT_EQ(rt::dtos(rt::Date{}), "        ");
    for (const char* t : {"        ", "20240231", "2024070", "2024-7-2", ""})
        EXPECT_TRUE(rt::stod(t).empty()) << '"' << t << '"';
    rt::setDateFormat("dd/mm/yyyy");  // independent of the format in force
    EXPECT_EQ(rt::dtos(d), "20240702");
}

// A scope sets the format when constructed and puts back the one it found when it ends, whether
// the block ends normally, inside a nested scope, or by an exception.
TEST_F(Dates, FormatScopeRestoresThePreviousFormat) {
    rt::setDateFormat("dd/mm/yyyy");
    {
        rt::DateFormatScope scope("yyyy-mm-dd");
        EXPECT_EQ(rt::dateFormat(), "yyyy-mm-dd");
        {
            rt::DateFormatScope inner("mm/dd/yyyy");
            EXPECT_EQ(rt::dateFormat(), "mm/dd/yyyy");
        }
        EXPECT_EQ(rt::dateFormat(), "yyyy-mm-dd");
    }
    EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");
    try {
        rt::DateFormatScope scope("yyyy-mm-dd");
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");
}

TEST_F(Dates, TodayIsAValidDate) {
    int y, m, d;
    rt::dateParts(rt::today(), y, m, d);
    EXPECT_GE(y, 2024);
}

}  // namespace
