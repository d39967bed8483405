// print-sink, the printer end of a saving CUPS queue: its usage, refusals, and a job saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/loopback_client.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

TEST(PrintSink, HelpPrintsTheUsageAndOtherOptionsAreRefused) {
    const std::string sink = TARVELINO_PRINT_SINK_BIN;
    // Bounded: a sink that took the option for its folder would wait for jobs for ever.
    e2e::ToolRun help = e2e::runTool("timeout 10 '" + sink + "' --help 2>/dev/null");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.output.rfind("usage: print-sink FOLDER\n", 0), 0u) << help.output;
    struct Case {
        const char* args;
        const char* said;
    };
    for (const Case& c : {Case{"--folder=x", "print-sink: unknown option --folder=x\nusage: print-sink FOLDER\n"},
                          Case{"-h", "print-sink: unknown option -h\nusage: print-sink FOLDER\n"},
                          Case{"", "usage: print-sink FOLDER\n"}, Case{"a b", "usage: print-sink FOLDER\n"}}) {
        // 2>&1 then >/dev/null: standard error goes where standard output went, and standard
        // output is discarded, so only the error text is captured.
        e2e::ToolRun r = e2e::runTool("timeout 10 '" + sink + "' " + c.args + " 2>&1 >/dev/null");
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(r.output.rfind(c.said, 0), 0u) << c.args << ": " << r.output;
    }
}

TEST(PrintSink, SavesEachJobInTheFolder) {
    const fs::path folder = fs::temp_directory_path() / ("tarvelino-sink-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        test::ChildProcess sink({TARVELINO_PRINT_SINK_BIN, folder.string()});
        // The sink's first line names the loopback port it took.
        ASSERT_TRUE(sink.ready());
        const std::string prefix = "listening on 127.0.0.1:";
        ASSERT_EQ(sink.line().rfind(prefix, 0), 0u) << sink.line();
        int fd = support::connectLoopback(std::stoi(sink.line().substr(prefix.size())));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "ticket\r\n", 8), 8);
        ::close(fd);
        // The first job saved in an empty folder is printed-001.prn.
        const fs::path job = folder / "printed-001.prn";
        std::error_code ec;
        // Polls up to 100 times at 50 ms, 5 s in all, until the file holds all 8 bytes; the
        // error_code form does not throw while the file does not exist yet.
        for (int i = 0; i < 100 && fs::file_size(job, ec) != 8; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(job, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "ticket\r\n");
    }
    fs::remove_all(folder);
}

}  // namespace
