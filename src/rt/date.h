// Dates: day numbers, the process-wide date format and century epoch, text conversions.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace rt {

// Day number of a calendar date; the empty date (0) for an impossible date.
Date makeDate(int year, int month, int day);
// Calendar parts of a date; all 0 for the empty date.
void dateParts(Date d, int& year, int& month, int& day);
int dayOfWeek(Date d);  // 1 = Sunday ... 7 = Saturday; 0 for the empty date
Date today();

// The date format in force: "yyyy", "mm" and "dd" in any order with separators, for example
// "yyyy-mm-dd" (the start) or "dd/mm/yyyy". A two-digit "yy" is accepted too.
void setDateFormat(std::string_view format);
const std::string& dateFormat();

// The century epoch: a two-digit year y belongs to the century that puts it in
// [epoch, epoch + 99]. 2000 makes 00-99 into 2000-2099.
void setEpoch(int year);
int epoch();
// The four-digit year of a two-digit year under the epoch.
int expandYear(int twoDigit);

// Date to text in the format in force; the empty date gives the format with blanks in place
// of the digits (separators kept).
std::string dtoc(Date d);
// Text to date in the format in force; an impossible or malformed date gives the empty date.
Date ctod(std::string_view s);
// "yyyymmdd" forms.
std::string dtos(Date d);
Date stod(std::string_view s);

// Puts a date format in force for a scope and restores the previous one on exit.
class DateFormatScope {
public:
    explicit DateFormatScope(std::string_view format);
    ~DateFormatScope();
    DateFormatScope(const DateFormatScope&) = delete;
    DateFormatScope& operator=(const DateFormatScope&) = delete;

private:
    std::string saved_;
};

}  // namespace rt
