// The local clock as the host reads it: seconds since local midnight and today's date. Tests
// replace it to cross midnight or jump; code that reads the local clock goes through here.
#pragma once

#include <functional>

#include "rt/value.h"

namespace results {

struct Clock {
    using SecondsFn = std::function<double()>;
    using DateFn = std::function<rt::Date()>;

    // Seconds since local midnight, with the fraction (milliseconds).
    static double secondsOfDay();
    // The local date.
    static rt::Date today();

    // Replaces the sources; an empty function keeps the system clock for that part.
    static void set(SecondsFn seconds, DateFn date = {});
    // Back to the system clock.
    static void reset();
};

}  // namespace results
