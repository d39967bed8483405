// Printing tests against a real CUPS scheduler: the private one that scripts/test starts
// (its socket in TARVELINO_CUPS), or, when a test binary runs on its own, one that the
// fixture starts through scripts/cups-private for the life of the process. Never the system's.
//
// Queues send with the AppSocket backend to a capture sink on loopback, so a test sees the
// bytes a printer would receive. Each test runs in a fresh working folder with "temp", a
// settings table, a connection object, and its stop boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rt/value.h"

namespace printtest {

// A TCP listener on 127.0.0.1 that keeps every connection's bytes.
class Sink {
public:
    Sink();
    ~Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    int port() const { return port_; }
    // Waits until `count` connections have ended; their payloads, in order (fewer on time-out).
    std::vector<std::string> waitFor(size_t count, int timeoutMs = 15000);
    size_t received();

private:
    void run();
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> jobs_;
    bool stop_ = false;
};

// The scheduler's socket (started once per process when needed).
const std::string& cupsSocket();

// Runs a command with CUPS_SERVER set to the private scheduler; its exit status.
int cupsCommand(const std::string& command);

// The PPD of the driver queues (a generic PDF printer).
inline constexpr const char* kPdfPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

class PrintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A raw queue (no driver) or a driver queue (PDF) to the sink; removed after the test.
    void addRawQueue(const std::string& name, const Sink& sink);
    void addPdfQueue(const std::string& name, const Sink& sink);
    void setDefault(const std::string& name);
    // Points libcups at a socket where no scheduler listens (no printer at all).
    void useNoScheduler();

    void setSetting(const std::string& key, rt::Value v);
    void setSocketNumber(size_t slot, long n);

    // The stop boxes shown, as "title|text".
    std::vector<std::string> boxes;
    std::string work;  // the test's working folder

private:
    std::vector<std::string> queues_;
    std::string savedCwd_;
};

// A PDF turned back into text (pdftotext -layout) and into its words with their boxes
// (pdftotext -bbox), in points from the page's top-left corner.
std::string pdfText(const std::string& pdf);
struct Word {
    int page;
    double xMin, yMin, xMax, yMax;
    std::string text;
};
std::vector<Word> pdfWords(const std::string& pdf);
int pdfPages(const std::string& pdf);

std::string readAll(const std::string& path);

}  // namespace printtest
