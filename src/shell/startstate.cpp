/*
 * Keeps the single start-up state object, created on first use and shared by every caller. Also
 * gives the local time of day in seconds.
 */
#include "shell/startstate.h"

#include <chrono>
#include <ctime>

namespace shell {

StartState& startState() {
    static StartState s;
    return s;
}

double secondsSinceMidnight() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // The milliseconds come from the same instant as the seconds, so 14:30:05.250 gives 52205.25.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000.0;
}

}  // namespace shell
