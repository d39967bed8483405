/*
 * Exercises shellExecute, which starts a program in a given folder with the parameter text split
 * into literal arguments, or hands a document to the opener set by setDocumentOpener, returning a
 * code above 32 on success or one of the named failure codes. The fixture makes a folder named
 * after the process, holding a script that records its working folder and arguments and then
 * renames its output, so linesWritten waits for that rename before reading. splitCommandLine is
 * tested on its own, and callByName reaches SHELLEXECUTE by name. The opener setting is shared, so
 * TearDown sets it back before removing the folder.
 */
#include "results/shell_execute.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "helpers_support.h"

using namespace results;
using helpers_test::callByName;
namespace fs = std::filesystem;

// A folder with a script that writes its working folder and its arguments, one a line, to
// out.txt, and then renames it to done.txt so that a reader never sees a half-written file.
class ShellExecuteTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("helpers_shell_" + std::to_string(::getpid()));
    fs::path work = dir / "work";
    fs::path script = dir / "record.sh";

    void SetUp() override {
        fs::create_directories(work);
        std::ofstream(script) << "#!/bin/sh\n"
                                 "pwd > out.txt\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> out.txt; done\n"
                                 "mv out.txt done.txt\n";
        // owner_all lets the owner run the script.
        fs::permissions(script, fs::perms::owner_all);
    }
    void TearDown() override {
        setDocumentOpener("xdg-open");
        fs::remove_all(dir);
    }

    // The lines the script wrote in `folder`, waiting for the started program to finish.
    static std::vector<std::string> linesWritten(const fs::path& folder) {
        fs::path done = folder / "done.txt";
        // Waits up to 1000 × 10 ms, 10 s; if done.txt never appears, the read gives no lines and
        // the comparison fails.
        for (int i = 0; i < 1000 && !fs::exists(done); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(done);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(ShellExecuteTest, StartsTheProgramInTheFolderWithLiteralArguments) {
    const std::string params = "a;touch  pwned  $(touch pwned2) `id` |x &y >z 'q' \"r\" *";
    int r = shellExecute("open", script.string(), params, work.string());
    EXPECT_GT(r, 32);
    // Here the text splits only at blanks: the double quotes around r are removed, 'q' keeps its
    // single quotes, and * is not expanded.
    std::vector<std::string> expected = {fs::canonical(work).string(), "a;touch", "pwned", "$(touch",
                                         "pwned2)", "`id`", "|x", "&y", ">z", "'q'", "r", "*"};
    EXPECT_EQ(linesWritten(work), expected);
    // Nothing was interpreted: no file was made by the text of the parameters.
    for (const char* f : {"pwned", "pwned2", "z", "x", "y"}) {
        EXPECT_FALSE(fs::exists(work / f)) << f;
        // Checked both in the working folder and in the test's current folder.
        EXPECT_FALSE(fs::exists(f)) << f;
    }
}

TEST(ShellCommandLine, SplitsAsTheDesktopSplitsACommandLine) {
    // Backslashes count only before a quote, a doubled quote inside quotes gives one quote, an
    // unclosed quote runs to the end, and blanks alone give no arguments.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a  b\tc", {"a", "b", "c"}},
        {"\"C:\\My Files\\t.txt\" x", {"C:\\My Files\\t.txt", "x"}},
        {"pre\"fix  in\"post", {"prefix  inpost"}},
        {"\"\" x", {"", "x"}},
        {"a\\\"b", {"a\"b"}},            // a\"b: escaped quote
        {"a\\\\\"b c\"", {"a\\b c"}},  // a\\"b c": a pair, then a quote that groups
        {"a\\b\\\\c", {"a\\b\\\\c"}},      // backslashes not before a quote are literal
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open end", {"open end"}},
        {"   ", {}},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(splitCommandLine(line), want) << line;
}

TEST_F(ShellExecuteTest, AQuotedParameterKeepsItsBlanks) {
    int r = shellExecute("open", script.string(), "\"two words\" \\\"q\\\" last", work.string());
    // The quoted pair stays one argument, and each backslash-quote gives a literal quote.
    EXPECT_GT(r, 32);
    EXPECT_EQ(linesWritten(work), (std::vector<std::string>{fs::canonical(work).string(), "two words",
                                                            "\"q\"", "last"}));
}

TEST_F(ShellExecuteTest, ByNameWithoutOperationOrFolder) {
    // Absent operation (the default verb) and a folder that is not a text (none): the program
    // runs in the current folder.
    fs::path here = fs::current_path();
    // The current folder belongs to the whole process, so it is set back right after the wait, for
    // the tests that follow.
    fs::current_path(work);
    rt::Value r = callByName("SHELLEXECUTE", {0, rt::Value(), script.string(), "x  y", 5, 1});
    std::vector<std::string> lines = linesWritten(work);
    fs::current_path(here);
    EXPECT_GT(r.num(), 32);
    EXPECT_EQ(lines, (std::vector<std::string>{fs::canonical(work).string(), "x", "y"}));
}

TEST_F(ShellExecuteTest, RelativeNameFromTheCurrentFolder) {
    fs::path here = fs::current_path();
    fs::current_path(dir);
    // Both the program and the folder are relative to dir, and without parameters only the working
    // folder is written.
    int r = shellExecute(std::nullopt, "record.sh", std::nullopt, "work");
    fs::current_path(here);
    EXPECT_GT(r, 32);
    EXPECT_EQ(linesWritten(work).size(), 1u);
}

TEST_F(ShellExecuteTest, FailuresGiveTheirCodes) {
    fs::path plain = dir / "notes.txt";
    std::ofstream(plain) << "text";
    fs::path noShebang = dir / "bad.bin";
    // An executable file with no #! line must give kShellBadFormat.
    std::ofstream(noShebang) << "\x7f" "ELFgarbage";
    fs::permissions(noShebang, fs::perms::owner_all);
    // With an opener that can't be found, a plain document fails with no association.
    setDocumentOpener("no-such-opener-program");
    struct Case {
        std::optional<std::string> op, file, folder;
        int code;
    } cases[] = {
        {"open", (dir / "missing.sh").string(), std::nullopt, kShellFileNotFound},
        {"open", "no-such-program-anywhere", std::nullopt, kShellFileNotFound},
        {"open", std::nullopt, std::nullopt, kShellFileNotFound},
        {"open", "", std::nullopt, kShellFileNotFound},
        {"open", script.string(), (dir / "nofolder").string(), kShellPathNotFound},
        {"print", script.string(), std::nullopt, kShellNoAssociation},
        {"open", plain.string(), std::nullopt, kShellNoAssociation},  // no opener installed
        {"open", noShebang.string(), std::nullopt, kShellBadFormat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shellExecute(c.op, c.file, std::nullopt, c.folder), c.code) << c.file.value_or("(none)");
    // By name, a missing file and a file name given as a number both give 2.
    EXPECT_EQ(callByName("SHELLEXECUTE", {0, "open", (dir / "missing.sh").string()}).num(), 2);
    EXPECT_EQ(callByName("SHELLEXECUTE", {0, "open", 12}).num(), 2);
}

TEST_F(ShellExecuteTest, DocumentsGoToTheOpener) {
    // A stand-in opener that records what it was given.
    fs::path opener = dir / "opener.sh";
    // The opener writes its arguments to a temporary file and renames it to done.txt in dir, the
    // file linesWritten waits for.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / "opened.tmp").string()
                          << "'\nmv '" << (dir / "opened.tmp").string() << "' '"
                          << (dir / "done.txt").string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setDocumentOpener(opener.string());
    fs::path doc = dir / "ticket.txt";
    std::ofstream(doc) << "hello";
    // The uppercase OPEN is accepted, and the opener gets only the document's path; the parameters
    // are left out.
    EXPECT_GT(shellExecute("OPEN", doc.string(), "ignored params", std::nullopt), 32);
    EXPECT_EQ(linesWritten(dir), (std::vector<std::string>{doc.string()}));
}
