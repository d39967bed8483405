// The print spooler over CUPS (libcups): the printer list, the default printer, raw file
// printing and the submission of driver-printed pages.
//
// The scheduler is the one libcups finds (CUPS_SERVER, client.conf, else the local one). A
// printer name is a CUPS destination name, "queue" or "queue/instance".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace print {

// The printers: every destination of the scheduler (its own queues and the queues it keeps
// for printers shared by other hosts), in name order. Empty when there is none or the
// scheduler cannot be reached.
struct PrinterList {
    std::vector<std::string> names;
    std::string defaultName;  // the CUPS default destination; empty when there is none
};
PrinterList listPrinters();
std::vector<std::string> printerNames();  // GETPRINTERS
std::string defaultPrinter();             // GETDEFAULTPRINTER

// The ticket's printer: the first name that begins with the default's name (an empty default
// matches the first); the first name when none does. -1 for an empty list.
long choosePrinter(const std::vector<std::string>& names, std::string_view defaultName);

// Raw file printing results.
enum RawResult : int {
    kRawDone = 1,
    kRawBadParameters = -1,
    kRawOpenFailed = -2,   // printer unknown, or the scheduler unreachable
    kRawDocFailed = -3,    // the job could not be created
    kRawPageFailed = -4,   // the job's document could not be started
    kRawNoMemory = -5,
    kRawFileFailed = -6,   // the file could not be opened
};
inline constexpr size_t kRawBlock = 32768;

// Sends the file as one job of format raw under the document name, in blocks of kRawBlock
// bytes. A final 0x1A (the end byte of files written in one piece) is left out; every other
// byte reaches the printer as it stands. A file with nothing else to print sends no job (the
// job created to open the printer is withdrawn) and is done.
int printFileRaw(const std::string& printer, const std::string& file, const std::string& docName);

// Driver printing: what the page is drawn for.
struct DriverTarget {
    std::string queue;
    std::string instance;
    int xdpi = 300;        // device units per inch
    int ydpi = 300;
    double offsetXIn = 0;  // unprintable offsets, inches
    double offsetYIn = 0;
    double marginRightIn = 0;  // unprintable border at the page's right edge, inches
};
// Opens a printer for driver printing: its resolution and its media margins. Nothing when the
// name is empty or names no printer the scheduler knows.
std::optional<DriverTarget> openDriverPrinter(const std::string& printer);

// A job under way on a driver printer.
class DriverJob {
public:
    // Creates the job under the document name; started() is false when that failed.
    DriverJob(const DriverTarget& target, const std::string& docName);
    ~DriverJob();  // a job that was not sent is cancelled
    DriverJob(const DriverJob&) = delete;
    DriverJob& operator=(const DriverJob&) = delete;

    bool started() const { return id_ > 0; }
    // Sends the PDF as the job's one document; false when the document could not be started.
    bool sendPdf(std::string_view pdf);
    // Abandons the job: nothing reaches the printer.
    void cancel();

private:
    std::string queue_;
    std::string docName_;
    int id_ = 0;
    bool sent_ = false;
};

}  // namespace print
