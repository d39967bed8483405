#include "print/driver_print.h"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "kit/kit.h"
#include "print/driver_page.h"
#include "print/station_values.h"
#include "print/ticket_text.h"
#include "rt/text.h"

namespace print {

namespace {

constexpr double kReportCharWidthIn = 1.0 / 6;

// Opens the printer, starts the job and sends the drawn page, with the stop boxes of each
// failure. `draw` gives the PDF and whether anything was drawn; an empty page is abandoned.
template <class Draw>
void printOnDriver(const std::string& printer, Draw draw) {
    std::string docName = documentName();
    std::optional<DriverTarget> target = openDriverPrinter(printer);
    if (!target) {
        kit::stopBox(kCannotCreatePrinterText);
        return;
    }
    DriverJob job(*target, docName);
    if (!job.started()) {
        kit::stopBox(kStartDocFailedText);
        return;
    }
    bool drawn = false;
    std::string pdf = draw(*target, drawn);
    if (!drawn) {
        job.cancel();
        return;
    }
    if (!job.sendPdf(pdf)) kit::stopBox(kStartDocFailedText);
}

// Draws a line and advances `advance` lines. Below the page's end a blank line prints nothing
// anyway; a line with text starts the next page, `topAdvance` lines below its start position,
// rather than being lost.
void drawPaged(DriverPage& page, const std::string& line, int advance, int topAdvance) {
    if (page.pastPageEnd()) {
        if (rt::rtrim(line).empty()) {
            page.advanceLine(advance);
            return;
        }
        page.newPage();
        if (topAdvance > 0) page.advanceLine(topAdvance);
    }
    page.drawText(line);
    page.advanceLine(advance);
}

}  // namespace

double ticketFontPoints(const rt::Value& fontsize) {
    double pts = fontsize.isNumber() ? fontsize.num() : fontsize.isText() ? rt::val(fontsize.text()) : 0;
    return pts > 0 ? pts : kDefaultFontPoints;
}

std::string drawTicketPdf(const DriverTarget& target, std::string_view text, long columns, double points) {
    DriverPage page(target);
    page.selectFont(kDriverFont, points);
    for (const std::string& line : ticketPageLines(text, columns)) drawPaged(page, line, 2, 0);
    return page.finish();
}

std::string drawReportPdf(const DriverTarget& target, std::string_view text, bool* drawn) {
    const std::vector<std::string> lines = reportLines(text);
    size_t longest = 0;
    // Columns are characters as drawn: a module's accented letter is one column, not two bytes.
    for (const std::string& line : lines)
        longest = std::max(longest, size_t(g_utf8_strlen(kit::utf8(line).c_str(), -1)));
    DriverPage page(target);
    page.advanceLine();
    page.selectFont(kDriverFont, kReportPoints, kReportCharWidthIn);
    if (double(longest) * page.charWidth() > page.printableWidth() + 1e-6) {
        // The longest line would run past the printable width: the whole report is drawn
        // narrower so that it fits, but no narrower than the face's own characters.
        page.selectFont(kDriverFont, kReportPoints);
        double fitting = double(page.printableWidth()) / double(longest);
        if (fitting > page.charWidth()) page.selectFont(kDriverFont, kReportPoints, fitting / target.xdpi);
    }
    for (const std::string& line : lines) drawPaged(page, line, 1, 1);
    if (drawn) *drawn = !page.empty();
    return page.finish();
}

void pPrintText(std::string_view text) {
    PrinterList printers = listPrinters();
    if (printers.names.empty()) {
        kit::stopBox(kNoPrintersText);
        return;
    }
    long columns = socketNumber(net::SS_NPRNCOLS);
    double points = ticketFontPoints(printSetting("fontsize"));
    printOnDriver(printers.defaultName, [&](const DriverTarget& t, bool& drawn) {
        drawn = true;  // a ticket's page always carries its 70 lines
        return drawTicketPdf(t, text, columns, points);
    });
}

void prnTest(const std::string& printer, std::string_view text) {
    std::string name = printer.empty() ? defaultPrinter() : printer;
    printOnDriver(name, [&](const DriverTarget& t, bool& drawn) { return drawReportPdf(t, text, &drawn); });
}

void gnomePrinter(std::string_view text) {
    PrinterList printers = listPrinters();
    if (printers.names.empty()) {
        kit::stopBox(kNoPrintersText);
        return;
    }
    prnTest(printers.defaultName, text);
}

}  // namespace print
