/*
 * Counts dates as Julian day numbers and converts them to and from calendar parts, the yyyymmdd
 * form and texts laid out by a process-wide format. The format and the century epoch live in one
 * DateSettings object that dtoc, ctod and expandYear read on each call, so a change through
 * setDateFormat or setEpoch applies at once to every later conversion. DateFormatScope swaps the
 * format for a scope. fieldsOf turns the format into the positions both text conversions use.
 */
#include "rt/date.h"

#include <ctime>
#include <vector>

namespace rt {

namespace {

struct DateSettings {
    std::string format = "yyyy-mm-dd";
    int epoch = 2000;
};

DateSettings& settings() {
    static DateSettings s;
    return s;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; makeDate tests the month before calling this.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One field of the format: its letter ('y', 'm' or 'd'), where it starts and how many
// characters it takes in the text.
struct Field {
    char letter;
    size_t pos;
    size_t len;
};

// The fields of the format in the order they appear. A run of one letter is one field; the
// year takes four digits unless the format writes it with fewer than four letters.
std::vector<Field> fieldsOf(const std::string& format) {
    std::vector<Field> out;
    size_t i = 0;
    while (i < format.size()) {
        char c = lowerAscii(format[i]);
        if (c == 'y' || c == 'm' || c == 'd') {
            size_t j = i;
            while (j < format.size() && lowerAscii(format[j]) == c) ++j;
            bool seen = false;
            for (const Field& f : out) seen = seen || f.letter == c;
            // Only the first run of each letter counts, so a later run of the same letter stays in
            // the text as written.
            if (!seen) out.push_back({c, i, j - i});
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

std::string digits(int n, size_t width) {
    std::string s = std::to_string(n);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    // Too many digits keep only the last ones: 2024 in a two-letter field becomes "24".
    if (s.size() > width) s = s.substr(s.size() - width);
    return s;
}

}  // namespace

Date makeDate(int year, int month, int day) {
    // Years outside 1 to 9999 and days past the month's end, such as 2023-02-29, give the empty
    // date.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month))
        return Date{};
    // Julian day number of a Gregorian date.
    int a = (14 - month) / 12;
    int y = year + 4800 - a;
    int m = month + 12 * a - 3;
    // Example: 2000-01-01 gives a = 1, y = 6799, m = 10 and the day number 2451545.
    return Date{day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045};
}

void dateParts(Date d, int& year, int& month, int& day) {
    if (d.empty()) {
        year = month = day = 0;
        return;
    }
    // The inverse of makeDate's formula; 2451545 comes back as 2000-01-01.
    int a = d.day + 32044;
    int b = (4 * a + 3) / 146097;
    int c = a - 146097 * b / 4;
    int e = (4 * c + 3) / 1461;
    int f = c - 1461 * e / 4;
    int m = (5 * f + 2) / 153;
    day = f - (153 * m + 2) / 5 + 1;
    month = m + 3 - 12 * (m / 10);
    year = 100 * b + e - 4800 + m / 10;
}

int dayOfWeek(Date d) {
    if (d.empty()) return 0;
    // Day number 0 falls on a Monday, so (n + 1) % 7 is 0 on Sunday; 2451545 gives 6 + 1 = 7,
    // Saturday.
    return (d.day + 1) % 7 + 1;
}

Date today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return makeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void setDateFormat(std::string_view format) { settings().format = std::string(format); }
const std::string& dateFormat() { return settings().format; }

void setEpoch(int year) { settings().epoch = year; }
int epoch() { return settings().epoch; }

int expandYear(int twoDigit) {
    int e = settings().epoch;
    int century = e - e % 100;
    // Example with the epoch 1950: 50 to 99 become 1950 to 1999, and 0 to 49 become 2000 to 2049.
    return twoDigit >= e % 100 ? century + twoDigit : century + 100 + twoDigit;
}

std::string dtoc(Date d) {
    std::string out = settings().format;
    int parts[3] = {0, 0, 0};
    dateParts(d, parts[0], parts[1], parts[2]);
    for (const Field& f : fieldsOf(out)) {
        std::string text;
        if (d.empty()) {
            text = std::string(f.len, ' ');
        } else {
            int n = f.letter == 'y' ? parts[0] : f.letter == 'm' ? parts[1] : parts[2];
            text = digits(n, f.len);
        }
        // Each replacement has the field's own length, so the later fields' positions stay valid.
        out.replace(f.pos, f.len, text);
    }
    return out;
}

Date ctod(std::string_view s) {
    // Three numbers in the order y, m and d appear in the format: blanks are skipped, digits
    // make the number, any other character ends it.
    std::vector<Field> fields = fieldsOf(settings().format);
    int year = 0, month = 0, day = 0;
    size_t yearDigits = 0;
    size_t i = 0;
    for (const Field& f : fields) {
        int n = 0;
        size_t count = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == ' ') {
                ++i;
            } else if (c >= '0' && c <= '9') {
                // Digits past the ninth are counted but not added, so n cannot overflow an int.
                if (count < 9) n = n * 10 + (c - '0');
                ++count;
                ++i;
            } else {
                ++i;  // the separator ends this number
                break;
            }
        }
        if (f.letter == 'y') {
            year = n;
            yearDigits = count;
        } else if (f.letter == 'm') {
            month = n;
        } else {
            day = n;
        }
    }
    // No year digits at all, as with a blank text, is the empty date; a bad month or day is left
    // to makeDate.
    if (yearDigits == 0) return Date{};
    if (yearDigits <= 2) year = expandYear(year);
    return makeDate(year, month, day);
}

std::string dtos(Date d) {
    if (d.empty()) return std::string(8, ' ');
    int y, m, dd;
    dateParts(d, y, m, dd);
    return digits(y, 4) + digits(m, 2) + digits(dd, 2);
}

Date stod(std::string_view s) {
    // Only the first eight characters are read; any more are ignored.
    if (s.size() < 8) return Date{};
    int n[8];
    for (size_t i = 0; i < 8; ++i) {
        if (s[i] < '0' || s[i] > '9') return Date{};
        n[i] = s[i] - '0';
    }
    return makeDate(n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3], n[4] * 10 + n[5], n[6] * 10 + n[7]);
}

DateFormatScope::DateFormatScope(std::string_view format) : saved_(dateFormat()) {
    setDateFormat(format);
}

DateFormatScope::~DateFormatScope() { setDateFormat(saved_); }

}  // namespace rt
