#include "print/driver_print.h"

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

}  // namespace

double ticketFontPoints(const rt::Value& fontsize) {
    double pts = fontsize.isNumber() ? fontsize.num() : fontsize.isText() ? rt::val(fontsize.text()) : 0;
    return pts > 0 ? pts : kDefaultFontPoints;
}

std::string drawTicketPdf(const DriverTarget& target, std::string_view text, long columns, double points) {
    DriverPage page(target);
    page.selectFont(kDriverFont, points);
    for (const std::string& line : ticketPageLines(text, columns)) {
        if (page.pastPageEnd()) {
            // Below the page's end: a blank line prints nothing anyway; a line with text starts
            // the next page rather than being lost.
            if (rt::rtrim(line).empty()) {
                page.advanceLine(2);
                continue;
            }
            page.newPage();
        }
        page.drawText(line);
        page.advanceLine(2);
    }
    return page.finish();
}

std::string drawReportPdf(const DriverTarget& target, std::string_view text, bool* drawn) {
    DriverPage page(target);
    page.advanceLine();
    page.selectFont(kDriverFont, kReportPoints, kReportCharWidthIn);
    for (const std::string& line : reportLines(text)) {
        page.drawText(line);
        page.advanceLine();
    }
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
