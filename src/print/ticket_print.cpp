/*
 * Carries a ticket from text to a printer: builds its bytes, writes them to the spool file, picks
 * a printer, then sends the file raw or, with raw mode off, hands the text to the driver road. A
 * raw failure becomes a stop box. With no printer listed, the spool file goes to defaultPrint.
 */
#include "print/ticket_print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kit/kit.h"
#include "print/driver_print.h"
#include "print/fallback_script.h"
#include "print/spooler.h"
#include "print/station_values.h"
#include "print/ticket_text.h"
#include "rt/text.h"

namespace print {

// kRawDone and unknown codes give an empty text, so winPrintRaw shows no box for them.
std::string rawResultText(int code, const std::string& file) {
    switch (code) {
    case kRawBadParameters: return "Incorrect parameters passed to function";
    case kRawOpenFailed: return "WINAPI OpenPrinter() call failed";
    case kRawDocFailed: return "WINAPI StartDocPrinter() call failed";
    case kRawPageFailed: return "WINAPI StartPagePrinter() call failed";
    case kRawNoMemory: return "WINAPI malloc() of memory failed";
    case kRawFileFailed: return "WINAPI CreateFile() call failed - File " + file + " no found??";
    default: return "";
    }
}

bool writeSpoolFile(const std::string& path, std::string_view bytes) {
    std::string tmp = path + ".XXXXXX";
    // A fresh name beside the file, then a rename over it.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    bool ok = fd >= 0;
    if (ok) {
        // The mode other written files get (umask applies), not mkstemp's owner-only one.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        std::string data(bytes);
        // printFileRaw leaves this end byte out again when it is the file's last byte.
        data += '\x1a';
        size_t at = 0;
        while (ok && at < data.size()) {
            ssize_t n = ::write(fd, data.data() + at, data.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else at += size_t(n);
        }
        if (::close(fd) != 0) ok = false;
        if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
        if (!ok) ::unlink(tmp.c_str());
    }
    // On any failure both the temporary file and the old spool file are removed.
    if (!ok) ::unlink(path.c_str());
    return ok;
}

int winPrintRaw(const std::optional<std::string>& printer, const std::string& file, const std::string& docName,
                std::string_view text) {
    if (rt::trim(file).empty()) return kRawBadParameters;
    // Raw mode needs the setting to be exactly the text YES; any other value, or none, takes the
    // driver road and returns -1.
    if (printSetting("PRINTRAWMODE").isText() && printSetting("PRINTRAWMODE").text() == "YES") {
        int r = printer ? printFileRaw(*printer, file, docName) : int(kRawBadParameters);
        std::string msg = r < 0 ? rawResultText(r, file) : "";
        if (!msg.empty()) kit::stopBox(kRawBoxPrefix + msg);
        return r;
    }
    pPrintText(text);
    return kRawBadParameters;
}

void printText(std::string_view text) {
    // The feed's line count comes from oSocket's nPrnInf, and the end-of-line and cut bytes come
    // from the ceol and char_cut settings.
    std::string ticket = ticketBytes(text, socketNumber(net::SS_NPRNINF), printSettingText("ceol"),
                                     printSettingText("char_cut"));
    writeSpoolFile(kSpoolFile, ticket);
    PrinterList printers = listPrinters();
    long chosen = choosePrinter(printers.names, printers.defaultName);
    // choosePrinter gives -1 only for an empty printer list.
    if (chosen < 0) {
        defaultPrint(kSpoolFile);
        return;
    }
    // The document name is empty, and the ticket bytes go along as the text the driver road prints
    // when raw mode is off.
    winPrintRaw(printers.names[size_t(chosen)], kSpoolFile, "", ticket);
}

}  // namespace print
