// Driver printing of tickets (PPRINTTEXT) and reports (PRNTEST, GNOMEPRINTER): a page drawn in
// "Courier New" and sent to the printer as a PDF job.
#pragma once

#include <string>
#include <string_view>

#include "print/spooler.h"
#include "rt/value.h"

namespace print {

inline constexpr const char* kNoPrintersText = "No hay impresoras instaladas - No se puede continuar";
inline constexpr const char* kCannotCreatePrinterText = "Cannot Create Printer";
inline constexpr const char* kStartDocFailedText = "StartDoc() failed";
inline constexpr const char* kDriverFont = "Courier New";
inline constexpr double kReportPoints = 6;
// The ticket's font size when "fontsize" holds no number above 0.
inline constexpr double kDefaultFontPoints = 10;

// The ticket's font size from the value of "fontsize": a number, or a text read as one.
double ticketFontPoints(const rt::Value& fontsize);

// The drawn pages, for a printer opened for driver printing. A line that would fall below the
// page's end goes to a new page, unless it is blank. The report's characters are a sixth of an
// inch wide when its longest line fits the printable width at that; otherwise as wide as makes
// the longest line fit, but not narrower than the face's own width. The report's page is empty
// when its text has no lines (`drawn` tells).
std::string drawTicketPdf(const DriverTarget& target, std::string_view text, long columns, double points);
std::string drawReportPdf(const DriverTarget& target, std::string_view text, bool* drawn = nullptr);

// PPRINTTEXT: the ticket on the default printer, 70 lines double-spaced at W = min(nPrnCols, 55).
void pPrintText(std::string_view text);
// PRNTEST: the report on the named printer (the empty name: the default printer).
void prnTest(const std::string& printer, std::string_view text);
// GNOMEPRINTER: the report on the default printer, when there is a printer at all.
void gnomePrinter(std::string_view text);

}  // namespace print
