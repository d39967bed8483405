/*
 * Checks the time-of-day helpers that work on "hh:mm:ss" texts and on second counts, both by
 * direct call and through callByName, which reaches the registered runtime functions by their
 * upper-case names. Each test walks a table of cases and tags a failing expectation with its
 * inputs. The countdown tests use rt::defineFunction to replace SVRTIME with scripted readings of
 * the current time. The last test checks that a wrong or missing argument raises one EG_ARG error
 * per call, collected by ErrorCapture.
 */
#include "results/time_of_day.h"

#include <gtest/gtest.h>

#include "helpers_support.h"

using namespace results;
using helpers_test::callByName;
using helpers_test::ErrorCapture;

// Hour zero reads as 24, so midnight is 86400 and 00:15 is 86400 + 900 = 87300, while 23:59:59
// stays 86399. A missing seconds field counts as zero (12:30 gives 45000), and empty or non-digit
// text gives 0.
TEST(TimeOfDay, SecondsOfATimeTextCountTheHourZeroAs24) {
    struct Case {
        const char* time;
        double seconds;
    } cases[] = {
        {"00:00:00", 86400}, {"00:15:00", 87300}, {"23:59:59", 86399}, {"01:00:00", 3600},
        {"12:30", 45000},    {"13:45:07", 49507}, {"", 0},             {"ab:cd:ef", 0},
        {"0:15:00", 300},  // one-digit hour: not "00:", and the fields shift
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(timeAsSeconds(c.time), c.seconds) << c.time;
}

// Seconds are wrapped into 0..86399 and the fraction is dropped. For example, 3661.7 gives 1 h 1
// min 1 s, -30 becomes 86370 or 23:59:30, 90000 becomes 3600, and -259201 lands on 23:59:59.
TEST(TimeOfDay, TimeTextOfSecondsWrapsIntoOneDay) {
    struct Case {
        double seconds;
        const char* time;
    } cases[] = {
        {86405, "00:00:05"}, {3661.7, "01:01:01"}, {-30, "23:59:30"}, {90000, "01:00:00"},
        {86400, "00:00:00"}, {0, "00:00:00"},      {-86400 * 3 - 1, "23:59:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(timeAsString(c.seconds), c.time) << c.seconds;
}

// Division by 86400 truncates toward zero rather than flooring: 172799 is 1.99 days and gives 1,
// -43200 is -0.5 and gives 0, and -216000 is -2.5 and gives -2.
TEST(TimeOfDay, SecondsAsDaysCutsTowardZero) {
    EXPECT_EQ(secondsAsDays(2 * 86400 - 1), 1);
    EXPECT_EQ(secondsAsDays(-43200), 0);
    EXPECT_EQ(secondsAsDays(-86400 * 2.5), -2);
    EXPECT_EQ(secondsAsDays(86400), 1);
}

// The result is the end minus the start, plus a day when negative. From 23:50 to 00:10 is 87000 -
// 85800 = 1200 s, because hour zero counts as 24; from 00:30 to 01:00 is 3600 - 88200 + 86400 =
// 1800 s. Equal times give zero rather than a full day.
TEST(TimeOfDay, DifferenceRunsForwardAcrossMidnight) {
    struct Case {
        const char* start;
        const char* end;
        const char* diff;
    } cases[] = {
        {"10:00:00", "10:30:15", "00:30:15"}, {"23:50:00", "00:10:00", "00:20:00"},
        {"00:30:00", "01:00:00", "00:30:00"}, {"10:00:00", "09:00:00", "23:00:00"},
        {"10:00:00", "10:00:00", "00:00:00"}, {"00:10:00", "00:05:00", "23:55:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(timeDiff(c.start, c.end), c.diff) << c.start << " " << c.end;
}

// Only hours of 24 or more and minutes or seconds of 60 or more fail; empty text, a negative hour
// and a missing seconds field all pass.
TEST(TimeOfDay, ValidityTestsOnlyUpperBounds) {
    struct Case {
        const char* time;
        bool valid;
    } cases[] = {
        {"23:59:59", true}, {"", true},          {"-5:00:00", true}, {"24:00:00", false},
        {"12:60:00", false}, {"12:00:60", false}, {"12:30", true},
    };
    for (const Case& c : cases) EXPECT_EQ(timeIsValid(c.time), c.valid) << c.time;
}

// brief drops the seconds, and zero pads a one-digit afternoon hour with 0 instead of a space.
// Hours 12 and 24 both show as 12 pm, hour 0 stays 00 am, and morning hours keep their own leading
// zero.
TEST(TimeOfDay, TwelveHourTextOfATimeText) {
    struct Case {
        const char* time;
        bool brief;
        bool zero;
        const char* text;
    } cases[] = {
        {"09:05:30", false, false, "09:05:30 am"}, {"00:10:00", false, false, "00:10:00 am"},
        {"12:00:00", false, false, "12:00:00 pm"}, {"15:20:10", false, false, " 3:20:10 pm"},
        {"15:20:10", false, true, "03:20:10 pm"},  {"15:20:10", true, false, " 3:20 pm"},
        {"24:10:00", false, false, "12:10:00 pm"}, {"23:05:00", true, true, "11:05 pm"},
        {"09:05:30", true, false, "09:05 am"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeAsAmPm(c.time, c.brief, c.zero), c.text) << c.time << c.brief << c.zero;
}

// time2Mil reads any hour from 1 to 11 as afternoon and adds 12, keeps 12 and larger hours, turns
// 0 into 12, drops seconds, and reads "  3:45 pm " like "3:45". str2Time honours the am/pm suffix
// in either case but leaves 12 am as 12. ampmTo24 does the same on two-digit hh:mm text and gives
// no seconds.
TEST(TimeOfDay, ConversionsToTheTwentyFourHourClock) {
    struct Case {
        std::string (*fn)(std::string_view);
        const char* in;
        const char* out;
    } cases[] = {
        {time2Mil, "3:45", "15:45:00"},     {time2Mil, "11:05", "23:05:00"},
        {time2Mil, "0:15", "12:15:00"},     {time2Mil, "12:30", "12:30:00"},
        {time2Mil, "15:20", "15:20:00"},    {time2Mil, "03:45:59", "15:45:00"},
        {time2Mil, "  3:45 pm ", "15:45:00"},
        {str2Time, "4:30 pm", "16:30:00"},  {str2Time, "4:30 am", "04:30:00"},
        {str2Time, "12:30 pm", "12:30:00"}, {str2Time, "12:30 am", "12:30:00"},
        {str2Time, " 11:59 PM", "23:59:00"},
        {ampmTo24, "04:30 pm", "16:30"},    {ampmTo24, "12:15 pm", "12:15"},
        {ampmTo24, "12:15 am", "12:15"},    {ampmTo24, "4:30 pm", "16:00"},
        {ampmTo24, "09:07 AM", "09:07"},    {ampmTo24, "11:45 Pm", "23:45"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

// The offset is subtracted from the time: 4:30 pm at -04:00 becomes 16:30 + 4 h = 20:30, 9:15 am
// at +05:00 becomes 04:15, and 11:00 pm at -02:00 wraps past midnight to 01:00 am. Afternoon hours
// are space-padded and morning hours zero-padded, as in timeAsAmPm.
TEST(TimeOfDay, TimeZoneShiftsATwelveHourText) {
    struct Case {
        const char* time;
        const char* offset;
        const char* out;
    } cases[] = {
        {"4:30 pm", "-04:00", " 8:30 pm"}, {"9:15 am", "+05:00", "04:15 am"},
        {"11:00 pm", "-02:00", "01:00 am"}, {"12:30 pm", "+00:00", "12:30 pm"},
        {" 4:30 pm ", " -04:00", " 8:30 pm"},
        {"10:00 am", "3:00", "10:00 am"},  // no sign: the first digit is lost, ":00" shifts 0
        {"10:00 am", "", "10:00 am"},
    };
    for (const Case& c : cases) EXPECT_EQ(timeZone(c.time, c.offset), c.out) << c.time << c.offset;
}

// timeAsMinutes takes the start first and the current time second. Before the start it shows the
// whole minutes left plus one, right-aligned in five places: 30 min 15 s gives 31 and exactly 40
// min gives 41. Once the gap reaches three hours it switches to whole hours, truncated, so 13 h 30
// min gives 13. From the start on it shows the prefix with the whole elapsed minutes truncated, so
// equal times count as started.
TEST(TimeOfDay, CountdownToAnEvent) {
    const std::string started = "Ya comenzó hace \n";
    struct Case {
        const char* now;
        const char* start;
        std::string out;
    } cases[] = {
        {"14:00:00", "14:30:15", "   31 MTP"},
        {"14:00:00", "16:59:30", "  180 MTP"},
        {"14:00:00", "17:00:00", "+ de 3 HTP"},
        {"23:50:00", "00:30:00", "   41 MTP"},
        {"14:05:30", "14:00:00", started + "    5 Minutos"},
        {"14:00:00", "14:00:00", started + "    0 Minutos"},
        {"10:00:00", "23:30:00", "+ de 13 HTP"},
        {"00:10:00", "23:00:00", started + "   70 Minutos"},  // 00:10 counts as 24:10
    };
    for (const Case& c : cases) EXPECT_EQ(timeAsMinutes(c.start, c.now), c.out) << c.now << " " << c.start;
}

// The countdown by name reads the server time once: a clock that ticks between two readings
// must not turn an event starting now into one a day away.
TEST(TimeOfDay, CountdownByNameReadsTheServerTimeOnce) {
    // Each read of SVRTIME takes the next reading and the last one repeats; reads counts the
    // reads.
    const char* readings[] = {"14:29:59", "14:30:01", "14:30:02"};
    int reads = 0;
    callByName("ISLINUX");  // the surface is registered before the stand-in replaces SVRTIME
    rt::defineFunction("SVRTIME", [&](rt::Args&) { return rt::Value(readings[std::min(reads++, 2)]); });
    // With the single read of 14:29:59, the one second left shows as 1 minute.
    EXPECT_EQ(callByName("TIMEASMINUTES", {"14:30:00"}).text(), "    1 MTP");
    EXPECT_EQ(reads, 1);
    // This call gets the second reading, 14:30:01, one second past the start.
    EXPECT_EQ(callByName("TIMEASMINUTES", {"14:30:00"}).text(), "Ya comenzó hace \n    0 Minutos");
    rt::defineFunction("SVRTIME", [](rt::Args&) { return rt::Value("23:50:00"); });
    // A clock reading of 23:50 against a start of 00:30, with hour zero counted as 24, gives 40
    // minutes, shown as 41.
    EXPECT_EQ(callByName("TIMEASMINUTES", {"00:30:00"}).text(), "   41 MTP");
}

// The by-name forms take the same arguments as the direct calls, with omitted or nil trailing
// logicals read as false.
TEST(TimeOfDay, ByNameDefaultsAndArgumentErrors) {
    EXPECT_EQ(callByName("TIMEASAMPM", {"15:20:10"}).text(), " 3:20:10 pm");
    EXPECT_EQ(callByName("TIMEASAMPM", {"15:20:10", rt::Value(), true}).text(), "03:20:10 pm");
    EXPECT_EQ(callByName("TIMEASSECONDS", {"00:00:00"}).num(), 86400);
    EXPECT_EQ(callByName("TIMEASSTRING", {-30}).text(), "23:59:30");
    EXPECT_EQ(callByName("SECONDSASDAYS", {172799}).num(), 1);
    EXPECT_TRUE(callByName("TIMEISVALID", {""}).logical());
    EXPECT_EQ(callByName("TIMEDIFF", {"23:50:00", "00:10:00"}).text(), "00:20:00");
    EXPECT_EQ(callByName("TIME2MIL", {"3:45"}).text(), "15:45:00");
    EXPECT_EQ(callByName("STR2TIME", {"4:30 pm"}).text(), "16:30:00");
    EXPECT_EQ(callByName("AMPMTO24", {"04:30 pm"}).text(), "16:30");
    EXPECT_EQ(callByName("TIMEZONE", {"4:30 pm", "-04:00"}).text(), " 8:30 pm");

    // From here on, errors.seen gathers the errors raised by the bad calls below.
    ErrorCapture errors;
    // Each case has a missing argument or one of the wrong type, such as a number where a time
    // text is expected or a number where brief wants a logical.
    struct Case {
        const char* name;
        rt::Args args;
    } bad[] = {
        {"TIMEASSECONDS", {3600}},       {"TIMEASSTRING", {"10:00:00"}}, {"SECONDSASDAYS", {}},
        {"TIMEDIFF", {"10:00:00"}},      {"TIMEISVALID", {rt::Value()}}, {"TIMEASAMPM", {"10:00:00", 1}},
        {"TIME2MIL", {true}},            {"STR2TIME", {1}},              {"AMPMTO24", {}},
        {"TIMEZONE", {"4:30 pm", 4}},    {"TIMEASMINUTES", {900}},
    };
    // Each bad call must return the text "substitute" and add exactly one error that names the
    // function as its operation and has the argument-error general code. ASSERT stops the loop
    // before back() could point at an earlier case's error.
    for (const Case& c : bad) {
        size_t before = errors.seen.size();
        EXPECT_EQ(callByName(c.name, c.args).text(), "substitute") << c.name;
        ASSERT_EQ(errors.seen.size(), before + 1) << c.name;
        EXPECT_EQ(errors.seen.back().operation, c.name);
        EXPECT_EQ(errors.seen.back().genCode, rt::EG_ARG);
    }
}
