// Times of day as texts hh:mm:ss (24-hour clock) and as seconds, 12-hour texts and the
// countdown to an event. No function keeps state or rejects a badly formed text: each one
// reads whatever numbers stand at the fixed positions.
#pragma once

#include <string>
#include <string_view>

namespace results {

inline constexpr double kSecondsPerDay = 86400;

// Whole days in a number of seconds, cut toward zero.
double secondsAsDays(double seconds);
// Hour x 3600 + minutes x 60 + seconds; a text beginning "00:" counts its hour as 24.
double timeAsSeconds(std::string_view time);
// hh:mm:ss of a number of seconds, hours modulo 24 (negative counts wrap to the day before).
std::string timeAsString(double seconds);
// The time forward from start to end, across midnight when end sorts before start.
std::string timeDiff(std::string_view start, std::string_view end);
// Hour below 24, minutes below 60, seconds below 60 (only upper bounds are tested).
bool timeIsValid(std::string_view time);
// 12-hour text; `brief` keeps hh:mm and the mark, `zero` pads the afternoon hour with a zero.
std::string timeAsAmPm(std::string_view time, bool brief = false, bool zero = false);
// h:mm to HH:MM:00 with the hours 0 to 11 taken as afternoon.
std::string time2Mil(std::string_view time);
// 12-hour text to HH:MM:00.
std::string str2Time(std::string_view time);
// 12-hour text with a two-digit hour to HH:MM.
std::string ampmTo24(std::string_view time);
// A 12-hour time shifted by an offset (a sign, then hh:mm), as a short 12-hour text.
std::string timeZone(std::string_view time, std::string_view offset);
// The countdown text of an event starting at `start`, against the time `now`.
std::string timeAsMinutes(std::string_view start, std::string_view now);

}  // namespace results
