// The printer dialog's save (SAVEESCCODES2): the chosen station's print settings go to the
// server in one "SQL" request of two update statements, and the host's own copies are updated
// first (always the settings keys esc_codes and defaultprint; for the own station also the
// print members of oSocket and the feed and cut bytes that ticket printing appends).
#pragma once

#include <array>
#include <string>

#include "print/esc_codes.h"

namespace print {

// What the save reads from the dialog's controls. Positions count from 1; 0 means that nothing
// is selected.
struct PrintSettingsForm {
    double stationId = 0;       // the chosen station's id (0 when the station list is empty)
    int model = 0;              // the model list's position (the dialog's model row)
    int defaultPrinter = 0;     // the default-printer list's position
    std::string top, bottom, left, columns;  // the margin and columns entries' texts
    std::string eol, cut;       // the end-of-line and cut entries' texts
    int ticketModel = 0;        // 1 "Económico", 2 "Elegante"
    bool logo = false, qr = false;
    std::array<std::string, kEscCodeCount> codes;  // the twenty code entries' texts
};

// The two statements of a save, for the agency `agency` and the list text `escCodes`.
std::string stationStatement(const PrintSettingsForm& form, const std::string& agency,
                             const std::string& escCodes);
std::string userStatement(const PrintSettingsForm& form, const std::string& agency);

// Runs the save. Failures show nothing: the reply is not examined.
void saveEscCodes2(const PrintSettingsForm& form);

}  // namespace print
