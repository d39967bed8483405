/*
 * Converts and compares times of day held as "hh:mm:ss" texts and registers each conversion as a
 * module function. Times become seconds through timeAsSeconds and come back through timeAsString,
 * which wraps at 24 hours. timeDiff, timeZone and timeAsMinutes all build on that pair. The am/pm
 * converters split out the hour with splitHour, and zero2 pads hours and minutes to two digits.
 * TIMEASMINUTES reads "now" from the server clock function.
 */
#include "results/time_of_day.h"

#include <cmath>

#include "results/args.h"
#include "results/text_helpers.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace results {

namespace {

// The text from a 1-based position on; empty beyond the end.
std::string_view from(std::string_view s, size_t pos) {
    // pos is 1-based, so position 4 of "10:30:00" starts at "30:00".
    return pos - 1 < s.size() ? s.substr(pos - 1) : std::string_view();
}

// Modulo whose remainder takes the sign of the divisor.
double modulo(double a, double b) {
    double r = std::fmod(a, b);
    // The divisor's sign wins, so modulo(-1, 24) is 23, where fmod alone would give -1.
    if (r != 0 && (r < 0) != (b < 0)) r += b;
    return r;
}

// A number in two columns with leading zeros.
std::string zero2(double n) {
    // The number is written two wide with no decimals, and its leading blanks are then turned into
    // zeros: 5 becomes " 5", then "05".
    std::string s = rt::str(n, 2, 0);
    for (char& c : s) {
        if (c != ' ') break;
        c = '0';
    }
    return s;
}

bool endsWithPm(std::string_view t) {
    return t.size() >= 2 && rt::upperText(t.substr(t.size() - 2)) == "PM";
}

// The hour before the first ":" (the whole text when there is none) and the three characters
// from that ":" on (the colon and two minute digits).
struct HourMinutes {
    double hour;
    std::string minutes;
};

HourMinutes splitHour(std::string_view t) {
    size_t colon = t.find(':');
    // Without a colon the whole text is the hour and the minutes part is empty, so callers emit
    // just "hh:00".
    if (colon == std::string_view::npos) return {rt::val(t), ""};
    return {rt::val(t.substr(0, colon)), std::string(t.substr(colon, 3))};
}

std::string shortForm(const std::string& ampm) {
    std::string tail = rt::rtrim(ampm);
    // Keeps the last two characters of the trimmed text, such as "am". Combined with the first
    // five, "09:30:00 am" becomes "09:30 am".
    tail = tail.size() > 2 ? tail.substr(tail.size() - 2) : tail;
    return ampm.substr(0, 5) + " " + tail;
}

}  // namespace

// Whole days, truncated toward zero, so negative seconds round up toward zero.
double secondsAsDays(double seconds) { return std::trunc(seconds / kSecondsPerDay); }

double timeAsSeconds(std::string_view time) {
    std::string t(time);
    // Midnight written as "00:" counts as hour 24: "00:30:00" gives 24·3600 + 30·60 = 88200.
    if (t.compare(0, 3, "00:") == 0) t.replace(0, 3, "24:");
    return rt::val(t) * 3600 + rt::val(from(t, 4)) * 60 + rt::val(from(t, 7));
}

std::string timeAsString(double seconds) {
    // Each field wraps, so 88200 seconds gives hour 24.5 mod 24 → 00, minutes 1470 mod 60 → 30,
    // seconds 0 → "00:30:00".
    return zero2(std::trunc(modulo(seconds / 3600, 24))) + ":" +
           zero2(std::trunc(modulo(seconds / 60, 60))) + ":" +
           zero2(std::trunc(modulo(seconds, 60)));
}

std::string timeDiff(std::string_view start, std::string_view end) {
    double diff = timeAsSeconds(end) - timeAsSeconds(start);
    // The texts are compared as strings, so an end that sorts before the start is taken to be on
    // the next day and one day is added.
    if (end < start) diff += kSecondsPerDay;
    return timeAsString(diff);
}

bool timeIsValid(std::string_view time) {
    // Only upper bounds are checked, so negative fields also pass.
    return rt::val(time) < 24 && rt::val(from(time, 4)) < 60 && rt::val(from(time, 7)) < 60;
}

std::string timeAsAmPm(std::string_view time, bool brief, bool zero) {
    double h = rt::val(time);
    std::string out;
    // Below 12 the text is kept as given with " am" appended, and exactly 12 gets " pm". Above 12
    // the hour is reduced by 12 and joined to the text from position 3 on (":mm:ss"), padded with
    // zeros only when zero is set.
    if (h < 12)
        out = std::string(time) + " am";
    else if (h == 12)
        out = std::string(time) + " pm";
    else
        out = (zero ? zero2(h - 12) : rt::str(h - 12, 2, 0)) + std::string(from(time, 3)) + " pm";
    return brief ? shortForm(out) : out;
}

std::string time2Mil(std::string_view time) {
    HourMinutes hm = splitHour(rt::trim(time));
    // Any hour below 12 gets 12 added whatever the suffix, so "9:30" gives "21:30:00".
    return zero2(hm.hour < 12 ? hm.hour + 12 : hm.hour) + hm.minutes + ":00";
}

std::string str2Time(std::string_view time) {
    std::string t = rt::trim(time);
    HourMinutes hm = splitHour(t);
    // pm adds 12 except at hour 12, so "9:30 pm" gives "21:30:00" and "12:10 am" stays at 12.
    double hour = endsWithPm(t) && hm.hour != 12 ? hm.hour + 12 : hm.hour;
    return zero2(hour) + hm.minutes + ":00";
}

std::string ampmTo24(std::string_view time) {
    std::string t = rt::trim(time);
    // The hour must be in positions 1–2 and the minutes in 4–5: "09:45 PM" gives "21:45".
    double hour = rt::val(std::string_view(t).substr(0, 2));
    double minutes = rt::val(from(t, 4).substr(0, 2));
    if (endsWithPm(t) && hour != 12) hour += 12;
    return zero2(hour) + ":" + zero2(minutes);
}

std::string timeZone(std::string_view time, std::string_view offset) {
    std::string t = rt::trim(time);
    std::string off = rt::trim(offset);
    HourMinutes hm = splitHour(t);
    // Only hours 1–11 with a pm suffix are moved to the afternoon.
    double hour = hm.hour >= 1 && hm.hour <= 11 && endsWithPm(t) ? hm.hour + 12 : hm.hour;
    double seconds = timeAsSeconds(zero2(hour) + hm.minutes + ":00");
    // The offset's first character is skipped as its sign. A minus offset adds the shift and any
    // other offset subtracts it.
    double shift = timeAsSeconds(from(off, 2));
    seconds += !off.empty() && off[0] == '-' ? shift : -shift;
    std::string ampm = timeAsAmPm(timeAsString(seconds));
    // Keeps "hh:mm" plus the last two characters of the am/pm form.
    return ampm.substr(0, 5) + " " + ampm.substr(ampm.size() - 2);
}

std::string timeAsMinutes(std::string_view start, std::string_view now) {
    // A start later than now counts as still to come, and the difference is then taken the other
    // way round.
    bool toCome = timeAsSeconds(now) < timeAsSeconds(start);
    std::vector<std::string> parts = astr2Array(toCome ? timeDiff(now, start) : timeDiff(start, now), ":");
    double h = rt::val(parts[0]);
    double m = parts.size() > 1 ? rt::val(parts[1]) : 0;
    if (!toCome) return "Ya comenzó hace \n" + rt::str(h * 60 + m, 5, 0) + " Minutos";
    // Only a gap whose hour field is above 2 is shown in hours; gaps up to 2:59 are still shown in
    // minutes, plus one.
    if (h * 60 > 120) return "+ de " + rt::trim(rt::str(h, 0)) + " HTP";
    return rt::str(h * 60 + m + 1, 5, 0) + " MTP";
}

namespace {

// The server time of day, from the server clock's public function.
std::string serverTime() { return std::string(rt::call("SVRTIME").text()); }

using rt::Args;
using rt::Value;

bool flag(const Args& a, size_t i) { return arg(a, i).logical(); }

void registerTimeOfDay() {
    rt::defineFunction("SECONDSASDAYS", [](Args& a) -> Value {
        if (!isNumberArg(a, 0)) return argFailure("SECONDSASDAYS", a);
        return Value(secondsAsDays(a[0].num()));
    });
    rt::defineFunction("TIMEASSECONDS", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("TIMEASSECONDS", a);
        return Value(timeAsSeconds(a[0].text()));
    });
    rt::defineFunction("TIMEASSTRING", [](Args& a) -> Value {
        if (!isNumberArg(a, 0)) return argFailure("TIMEASSTRING", a);
        return Value(timeAsString(a[0].num()));
    });
    rt::defineFunction("TIMEDIFF", [](Args& a) -> Value {
        if (!isTextArg(a, 0) || !isTextArg(a, 1)) return argFailure("TIMEDIFF", a);
        return Value(timeDiff(a[0].text(), a[1].text()));
    });
    rt::defineFunction("TIMEISVALID", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("TIMEISVALID", a);
        return Value(timeIsValid(a[0].text()));
    });
    rt::defineFunction("TIMEASAMPM", [](Args& a) -> Value {
        if (!isTextArg(a, 0) || !optLogical(a, 1) || !optLogical(a, 2))
            return argFailure("TIMEASAMPM", a);
        return Value(timeAsAmPm(a[0].text(), flag(a, 1), flag(a, 2)));
    });
    rt::defineFunction("TIME2MIL", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("TIME2MIL", a);
        return Value(time2Mil(a[0].text()));
    });
    rt::defineFunction("STR2TIME", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("STR2TIME", a);
        return Value(str2Time(a[0].text()));
    });
    rt::defineFunction("AMPMTO24", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("AMPMTO24", a);
        return Value(ampmTo24(a[0].text()));
    });
    rt::defineFunction("TIMEZONE", [](Args& a) -> Value {
        if (!isTextArg(a, 0) || !isTextArg(a, 1)) return argFailure("TIMEZONE", a);
        return Value(timeZone(a[0].text(), a[1].text()));
    });
    rt::defineFunction("TIMEASMINUTES", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("TIMEASMINUTES", a);
        // The second time is not an argument; it is always the server's current time.
        return Value(timeAsMinutes(a[0].text(), serverTime()));
    });
}

const rt::SurfaceRegistrar registrar(registerTimeOfDay);

}  // namespace

}  // namespace results
