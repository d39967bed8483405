// The printer dialog's reads from the server: the agency's station ids, and another station's
// end-of-line code, cut code and escape-code list when the operator chooses it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/esc_codes.h"

namespace print {

// What the dialog's opening read for the own station, for its end-of-line and cut entries
// (trimmed, as the reload shows them too).
struct OpeningCodes {
    std::string eol, cut;
};
// The opening load: the own station's row (oSocket's cAgencia and cID) gives the settings keys
// fontsize, printrawmode ("YES" or "NO") and char_init, and the held code list (first 2048
// characters of its list). A reply without a row is a run-time error for the error handler and
// gives nothing; the dialog then does not open.
std::optional<OpeningCodes> loadOwnStation();
// Its query, as sent after "S2D", for an agency and a station number.
std::string ownStationQuery(std::string_view agency, double station);

// GETNUMOFTAQ: the ids of the stations of oSocket's agency in ascending order; empty after an
// "ERROR" reply or no reply.
std::vector<double> stationIds();
// Its query, as sent after "S2D".
std::string stationIdsQuery(std::string_view agency);

// The reload (SETPRINTEROPCIONES) when station `id` is chosen: the held code list becomes that
// station's list (as far as it parses; see esc_codes.h for its twenty positions), and the code,
// end-of-line and cut entries show that station's values. A reply without a row is a run-time
// error for the error handler; the held list and the entries then stay as they were.
void setPrinterOpciones(double id, EscCodeControls& controls);
// Its query, as sent after "S2D".
std::string stationCodesQuery(std::string_view agency, double id);

}  // namespace print
