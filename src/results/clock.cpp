/*
 * Serves the local time of day and date either from test functions held in one function-local
 * static or from the system clock. set stores both sources and reset empties them. Each reader
 * falls back to the system for its own part when its function is empty.
 */
#include "results/clock.h"

#include <sys/time.h>

#include <ctime>

#include "rt/date.h"

namespace results {

namespace {
struct Sources {
    Clock::SecondsFn seconds;
    Clock::DateFn date;
};

Sources& sources() {
    static Sources s;
    return s;
}

double systemSecondsOfDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    time_t t = tv.tv_sec;
    tm local{};
    localtime_r(&t, &local);
    // Milliseconds are truncated: tv_usec 123456 gives 123, which adds 0.123.
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           static_cast<double>(tv.tv_usec / 1000) / 1000.0;
}

}  // namespace

double Clock::secondsOfDay() {
    return sources().seconds ? sources().seconds() : systemSecondsOfDay();
}

rt::Date Clock::today() { return sources().date ? sources().date() : rt::today(); }

void Clock::set(SecondsFn seconds, DateFn date) {
    sources().seconds = std::move(seconds);
    sources().date = std::move(date);
}

void Clock::reset() { sources() = {}; }

}  // namespace results
