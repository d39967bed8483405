// The raw road to a real scheduler: the bytes that reach the printer, the choice of printer,
// the switch to the driver road, and the stop box of each failure.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "link/ssocket.h"
#include "print/spooler.h"
#include "print/ticket_print.h"
#include "print_fixture.h"
#include "rt/registry.h"
#include "support/child_process.h"
#include "support/recording_errors.h"

using namespace printtest;

namespace {

const std::string kTicket = "\x1b@TICKET 0001\r\n\x1b!\x10Total: 50\r\n\x1d(k\x03\x00\x31\x51\x30\r\nfin";

class RawRoadTest : public PrintTest {};

TEST_F(RawRoadTest, TicketBytesReachThePrinterExactly) {
    Sink sink;
    addRawQueue("ticket", sink);
    struct Case {
        long feeds;
        std::string eol, cut, text, printed;
    };
    const std::vector<Case> cases = {
        {0, "\n", "", kTicket, kTicket},
        {0, "", "\x1dV\x01", kTicket, kTicket + "\x1dV\x01"},
        {3, "", "\x1dV\x01", kTicket, kTicket + "   \x1dV\x01"},
        {3, "\r\n", "\x1bi", kTicket, kTicket + " \r\n \r\n \r\n\x1bi"},
        {-2, "\r\n", "", kTicket, kTicket},
        // A ticket that itself ends in 0x1A keeps it: only the spool file's end byte is left out.
        {0, "", "", "QR\x1a", "QR\x1a"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        setSocketNumber(net::SS_NPRNINF, c.feeds);
        setSetting("ceol", c.eol);
        setSetting("char_cut", c.cut);
        rt::call("PRINTTEXT", {rt::Value(c.text)});
        std::vector<std::string> jobs = sink.waitFor(i + 1);
        ASSERT_EQ(jobs.size(), i + 1) << "case " << i;
        EXPECT_EQ(jobs[i], c.printed) << "case " << i;
        EXPECT_EQ(readAll("temp/printer.prn"), c.printed + "\x1a") << "case " << i;
    }
    EXPECT_TRUE(boxes.empty());
}

// oSocket:nPrnInf sizes the ticket's feed: up to 999 lines (what the station record holds) are
// printed; a larger number that a module set is an argument error and builds nothing. The
// large ones run in a forked copy under a time-out: unbounded, they build gigabytes.
TEST_F(RawRoadTest, FeedCountsPastTheStationRecordsBoundAreArgumentErrors) {
    Sink sink;
    addRawQueue("ticket", sink);
    setSetting("ceol", "");
    setSetting("char_cut", "");
    setSocketNumber(net::SS_NPRNINF, 999);
    rt::call("PRINTTEXT", {"T"});
    std::vector<std::string> jobs = sink.waitFor(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], "T" + std::string(999, ' '));
    for (double n : {1000.0, 2147483648.0, 4294967296.0, 1e308}) {
        SCOPED_TRACE(n);
        rt::publicVar("oSocket").object()->slot(net::SS_NPRNINF) = rt::Value(n);
        EXPECT_EQ(test::runForked([] {
                      ::alarm(3);
                      testsupport::RecordingErrors errors;
                      rt::call("PRINTTEXT", {"T"});
                      bool argError = errors.errors.size() == 1 && errors.errors[0].genCode == rt::EG_ARG &&
                                      errors.errors[0].operation == "PRINTTEXT";
                      return argError ? 0 : 1;
                  }),
                  "exit 0");
    }
    EXPECT_EQ(readAll("temp/printer.prn"), "T" + std::string(999, ' ') + "\x1a");
    EXPECT_EQ(sink.received(), 1u);
}

// A file name that names a FIFO or a device is refused at once (a forked copy under a time-out:
// opened, a FIFO without a writer waits for ever).
TEST_F(RawRoadTest, RawPrintOfAFifoOrADeviceEndsAtOnce) {
    useNoScheduler();
    std::string fifo = work + "/fifo.prn";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(test::runForked([&] {
                      ::alarm(3);
                      return int(rt::call("WINPRINTRAW", {"ticket", file, "", ""}).num() < 0 ? 0 : 1);
                  }),
                  "exit 0");
    }
}

TEST_F(RawRoadTest, EndBytesAtBlockBoundariesInsideTheFileArePrinted) {
    Sink sink;
    addRawQueue("ticket", sink);
    // A logo's bytes with 0x1A as the last byte of the first two 32768-byte blocks; the file's
    // own end byte closes the third block.
    std::string data(3 * print::kRawBlock - 1, 'L');
    data[print::kRawBlock - 1] = '\x1a';
    data[2 * print::kRawBlock - 1] = '\x1a';
    std::ofstream("logo.prn", std::ios::binary) << data << '\x1a';
    EXPECT_EQ(rt::call("WINPRINTRAW", {"ticket", "logo.prn", "logo", ""}).num(), 1);
    std::vector<std::string> jobs = sink.waitFor(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], data);
}

TEST_F(RawRoadTest, NothingToPrintLeavesNoJobAndTheNextTicketPrints) {
    Sink sink;
    addRawQueue("ticket", sink);
    auto activeJobs = [] {
        cups_job_t* jobs = nullptr;
        int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "ticket", 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        return n;
    };
    // An empty ticket without feed lines or cut, a 0-byte file and one holding only the end byte:
    // printed (1, no box) as a job that prints nothing.
    setSocketNumber(net::SS_NPRNINF, 0);
    setSetting("ceol", "");
    setSetting("char_cut", "");
    rt::call("PRINTTEXT", {""});
    EXPECT_EQ(readAll("temp/printer.prn"), "\x1a");
    std::ofstream("empty.prn", std::ios::binary).flush();
    std::ofstream("end.prn", std::ios::binary) << '\x1a';
    EXPECT_EQ(rt::call("WINPRINTRAW", {"ticket", "empty.prn", "", ""}).num(), 1);
    EXPECT_EQ(rt::call("WINPRINTRAW", {"ticket", "end.prn", "", ""}).num(), 1);
    EXPECT_EQ(activeJobs(), 0);
    EXPECT_TRUE(boxes.empty());

    rt::call("PRINTTEXT", {"next"});
    std::vector<std::string> jobs = sink.waitFor(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], "next");
    EXPECT_EQ(sink.received(), 1u);
}

TEST_F(RawRoadTest, ThePrinterIsChosenByTheDefaultsNameAsPrefix) {
    Sink a, b, c;
    addRawQueue("HP", a);
    addRawQueue("HP_LaserJet", b);
    addRawQueue("Zebra", c);
    auto printsOn = [&](Sink& s, size_t n) { return s.waitFor(n).size() == n; };

    // No default: the first printer in the list.
    rt::call("PRINTTEXT", {"one"});
    EXPECT_TRUE(printsOn(a, 1));
    setDefault("HP_LaserJet");
    rt::call("PRINTTEXT", {"two"});
    EXPECT_TRUE(printsOn(b, 1));
    setDefault("Zebra");
    rt::call("PRINTTEXT", {"three"});
    EXPECT_TRUE(printsOn(c, 1));
    // The shorter name is listed first, so it is the one its own prefix finds.
    setDefault("HP");
    rt::call("PRINTTEXT", {"four"});
    EXPECT_TRUE(printsOn(a, 2));
    EXPECT_EQ(a.received(), 2u);
    EXPECT_EQ(b.received(), 1u);
    EXPECT_EQ(c.received(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RawRoadTest, OnlyAnExactYesPrintsRaw) {
    Sink sink;
    addRawQueue("ticket", sink);
    setDefault("ticket");
    const std::vector<std::string> modes = {"yes", "YES ", "NO"};
    for (size_t i = 0; i < modes.size(); ++i) {
        setSetting("PRINTRAWMODE", modes[i]);
        EXPECT_EQ(rt::call("WINPRINTRAW", {"ticket", "temp/printer.prn", "", "texto"}).num(), -1);
        std::vector<std::string> jobs = sink.waitFor(i + 1);
        ASSERT_EQ(jobs.size(), i + 1) << modes[i];
        // The driver road's page: a PDF document, not the text.
        EXPECT_EQ(jobs[i].substr(0, 5), "%PDF-") << modes[i];
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RawRoadTest, EachFailureShowsItsText) {
    Sink sink;
    addRawQueue("ticket", sink);
    addRawQueue("closed", sink);
    ASSERT_EQ(cupsCommand("cupsreject closed"), 0);
    std::ofstream("ok.prn") << "x\x1a";
    struct Case {
        rt::Value printer;
        std::string file;
        int code;
        std::string box;
    };
    const std::vector<Case> cases = {
        {"nosuch", "ok.prn", -2, "Stop|WinPrintRaw(): WINAPI OpenPrinter() call failed"},
        {"", "ok.prn", -2, "Stop|WinPrintRaw(): WINAPI OpenPrinter() call failed"},
        {"closed", "ok.prn", -3, "Stop|WinPrintRaw(): WINAPI StartDocPrinter() call failed"},
        {"ticket", "missing.prn", -6,
         "Stop|WinPrintRaw(): WINAPI CreateFile() call failed - File missing.prn no found??"},
        {"nosuch", "missing.prn", -2, "Stop|WinPrintRaw(): WINAPI OpenPrinter() call failed"},
        {rt::Value(), "ok.prn", -1, "Stop|WinPrintRaw(): Incorrect parameters passed to function"},
        // A blank file name: nothing is tried and nothing shown.
        {"ticket", "  ", -1, ""},
    };
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(rt::call("WINPRINTRAW", {c.printer, c.file, "", ""}).num(), c.code) << c.file;
        EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}) << c.file;
    }
    EXPECT_EQ(sink.received(), 0u);
}

TEST_F(RawRoadTest, AFailedRawPrintEndsTheTicketNormally) {
    Sink sink;
    addRawQueue("closed", sink);
    ASSERT_EQ(cupsCommand("cupsreject closed"), 0);
    EXPECT_TRUE(rt::call("PRINTTEXT", {"ticket"}).isNil());
    EXPECT_EQ(boxes, std::vector<std::string>{"Stop|WinPrintRaw(): WINAPI StartDocPrinter() call failed"});
}

}  // namespace
