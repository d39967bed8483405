// No printer at all: the ticket goes to the printer device through the fallback script,
// without a message.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "print/fallback_script.h"
#include "print/ticket_print.h"
#include "print_fixture.h"
#include "rt/registry.h"
#include "support/child_process.h"

using namespace printtest;
namespace fs = std::filesystem;

namespace {

class FallbackTest : public PrintTest {
protected:
    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(work))
            if (e.path().extension() == ".sh") out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(FallbackTest, TheScriptIsWrittenAndStartedWithoutAMessage) {
    useNoScheduler();
    std::string device = work + "/lp0";
    setSetting("prndevice", device);
    setSetting("char_cut", "\x1dV\x01");
    rt::call("PRINTTEXT", {"TICKET\r\n\x1b@"});

    std::vector<std::string> found = scripts();
    ASSERT_EQ(found.size(), 1u);
    const std::string& script = found[0];
    ASSERT_EQ(script.size(), 11u);
    EXPECT_EQ(script[0], 'F');
    std::string copy = "temp/" + script.substr(0, 8);
    EXPECT_EQ(readAll(script), "#!/bin/sh\n# Copies a ticket to the printer device.\ncat -- '" + copy + "' > '" + device +
                                   "'\nrm -f -- '" + copy + "'\nexit 0\n\x1a");
    EXPECT_TRUE(fs::status(script).permissions() != fs::perms::none &&
                (fs::status(script).permissions() & fs::perms::owner_exec) != fs::perms::none);

    // The device gets the ticket without the spool file's end byte; the copy is then removed.
    for (int i = 0; i < 500 && fs::exists(copy); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(readAll(device), "TICKET\r\n\x1b@\x1dV\x01");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FallbackTest, EachTicketIsCopiedAsItWasWhenPrinted) {
    // The device is a pipe that nobody reads yet: the scripts wait on it while later tickets
    // replace the spool file.
    useNoScheduler();
    std::string device = work + "/lp0";
    ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
    setSetting("prndevice", device);
    rt::call("PRINTTEXT", {"first"});
    rt::call("PRINTTEXT", {"second"});
    EXPECT_EQ(readAll("temp/printer.prn"), "second\x1a");

    // Read until both tickets are in; each is one small write, so they do not mix.
    int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string data;
    for (int i = 0; i < 1000 && data.size() < 11; ++i) {
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) data.append(buf, size_t(n));
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    EXPECT_TRUE(data == "firstsecond" || data == "secondfirst") << data;
    EXPECT_EQ(scripts().size(), 2u);
}

// DEFAULTPRINT copies only a regular file: a FIFO or a device gives no copy and the call ends at
// once (a forked copy under a time-out: a FIFO's open would wait for ever, /dev/zero never ends).
TEST_F(FallbackTest, AFifoOrADeviceIsNotCopied) {
    std::string fifo = work + "/ticket.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    setSetting("prndevice", work + "/lp0");
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(test::runForked([&] {
                      ::alarm(3);
                      rt::call("DEFAULTPRINT", {file});
                      return 0;
                  }),
                  "exit 0");
    }
    for (const auto& e : fs::directory_iterator(work + "/temp")) ADD_FAILURE() << "copied: " << e.path();
}

TEST_F(FallbackTest, DeviceNamesAreQuotedForTheShell) {
    EXPECT_EQ(print::fallbackScript("temp/F1234567", "/dev/it's; rm -rf x"),
              "#!/bin/sh\n# Copies a ticket to the printer device.\ncat -- 'temp/F1234567' > '/dev/it'\\''s; rm -rf x'\n"
              "rm -f -- 'temp/F1234567'\nexit 0\n\x1a");
    setSetting("prndevice", "  ");
    EXPECT_EQ(print::printerDevice(), "/dev/usb/lp0");
}

TEST_F(FallbackTest, ASpoolFileThatCannotBeWrittenLeavesNoEarlierTicket) {
    ASSERT_TRUE(print::writeSpoolFile("temp/printer.prn", "earlier"));
    EXPECT_EQ(readAll("temp/printer.prn"), "earlier\x1a");
    // The disk takes no more than 4 bytes per file (as when it is full): the old ticket is
    // gone rather than printed again.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool written = print::writeSpoolFile("temp/printer.prn", "later");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists("temp/printer.prn"));
}

}  // namespace
