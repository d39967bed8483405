// The station set-up from the server: who this station is ("GIP" and its station records), how
// it prints, and its user and sales options (one query), into the connection object oSocket,
// the settings table and the login hash that the connection sequence sends afterwards.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "rt/object.h"
#include "rt/value.h"

namespace net {

// Runs the set-up on oSocket and fills `login` with "username" and "password". A station the
// server does not accept (a "FAIL" reply, no reply, no record at all, or a record whose
// printer model is below 0 or has no row in the model table) ends the program with the
// not-accepted message after every record has been read. False when a write failed and the
// reconnection rule has already run a whole new connection sequence (this set-up is then over).
bool sendIpInf(const rt::HashRef& login);

// Walks the station records of a "GIP" reply into the connection object `sock`; false when
// the station is not accepted. The printer-model table comes from `modelTable`, asked once
// per walk at most.
bool walkRecords(const rt::ObjectRef& sock, const std::string& reply,
                 const std::function<rt::ArrayRef()>& modelTable);

// The station/user query for an agency code, as sent after "S2D".
std::string stationQuery(std::string_view agency);

// A ticket header text as stored: every "chr(10)" becomes CR LF, then every CR LF one LF.
std::string ticketText(std::string_view raw);

}  // namespace net
