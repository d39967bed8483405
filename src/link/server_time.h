// The server's time of day and date as the station shows them: derived from the local clock's
// progress since the last reading of the server clock (see server_clock.h), with a new
// reading ("GST") whenever the local clock runs back or readings are more than ten seconds
// apart. The local clock is read through results::Clock.
#pragma once

#include <string>

#include "rt/value.h"

namespace net {

// The window titles shown around a new reading.
inline constexpr const char* kClockDriftTitle = "Se ha detectado una desviación/violación en el reloj";
inline constexpr const char* kMainTitle = "Tarvelino";

// SVRSECONDS: seconds since the synchronisation point in force when it returns.
double svrSeconds();
// SVRTIME: the server time, hh:mm:ss.
std::string svrTime();
// SDATE: the date of the last reading; asks the server only while none is known.
rt::Date sDate();
// SVRDATE: the handshake's date kept in the connection object (cNewDate), read as a date.
rt::Date svrDate();

}  // namespace net
