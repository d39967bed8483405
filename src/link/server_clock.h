// The server clock's synchronisation point: one per process. The handshake's clock step sets
// it first; the clock functions derive the server time from the local clock's progress since.
#pragma once

#include <string>

#include "rt/value.h"

namespace net {

struct ServerClock {
    rt::Date syncDate;            // server date of the last reading; empty until the first
    std::string syncTime;         // server time of the last reading, hh:mm:ss
    double syncSeconds = 0;       // local seconds since midnight when that reading arrived
    double lastUseSeconds = 0;    // local seconds at the last use of the clock (or the reading)
};

// The process's clock state, for reading and updating in place.
ServerClock& serverClock();

// A new synchronisation point: the server's date and time text, and the local clock at that
// moment (both local-seconds fields).
void setServerClock(rt::Date date, std::string time, double localSeconds);

// Back to the state at start (for tests).
void resetServerClock();

}  // namespace net
