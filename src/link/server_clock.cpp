/*
 * Keeps the one process-wide ServerClock and replaces its synchronisation point, where the
 * reading's local time also counts as the clock's last use.
 */
#include "link/server_clock.h"

#include <utility>

namespace net {

ServerClock& serverClock() {
    static ServerClock state;
    return state;
}

void setServerClock(rt::Date date, std::string time, double localSeconds) {
    ServerClock& c = serverClock();
    c.syncDate = date;
    c.syncTime = std::move(time);
    c.syncSeconds = localSeconds;
    c.lastUseSeconds = localSeconds;
}

void resetServerClock() { serverClock() = ServerClock{}; }

}  // namespace net
