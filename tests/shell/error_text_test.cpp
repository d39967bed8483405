// The error message, values as text and the error log.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <regex>

#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/errorsys.h"

namespace {

using rt::Value;

struct ErrorTextTest : ::testing::Test {
    void SetUp() override { rt::registerSurface(); }
};

// With the remaining fields left at their defaults, ERRORMESSAGE gives "Error BASE/1132  Bound
// error: array access", the first case below.
rt::ObjectRef bound() {
    rt::ErrorSpec s;
    s.genCode = rt::EG_BOUND;
    s.subCode = 1132;
    s.description = "Bound error";
    s.operation = "array access";
    return rt::makeError(s);
}

TEST_F(ErrorTextTest, MessageIsBuiltFieldByField) {
    struct Case {
        const char* what;
        std::function<void(rt::Object&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"the runtime's example", [](rt::Object&) {}, "Error BASE/1132  Bound error: array access"},
        {"severity 1 is a warning", [](rt::Object& o) { o.set("SEVERITY", 1); },
         "Warning BASE/1132  Bound error: array access"},
        {"subsystem not a text", [](rt::Object& o) { o.set("SUBSYSTEM", 7); },
         "Error ?\?\?/1132  Bound error: array access"},
        {"sub-code not a number", [](rt::Object& o) { o.set("SUBCODE", "x"); },
         "Error BASE/???  Bound error: array access"},
        {"empty description keeps its blanks", [](rt::Object& o) { o.set("DESCRIPTION", ""); },
         "Error BASE/1132  : array access"},
        {"no description adds nothing", [](rt::Object& o) { o.set("DESCRIPTION", Value()); },
         "Error BASE/1132: array access"},
        {"file name wins over operation", [](rt::Object& o) { o.set("FILENAME", "data.dbf"); },
         "Error BASE/1132  Bound error: data.dbf"},
        {"neither file nor operation",
         [](rt::Object& o) { o.set("OPERATION", ""); }, "Error BASE/1132  Bound error"},
    };
    for (const auto& c : cases) {
        // A fresh error object for each case keeps the changes from adding up.
        rt::ObjectRef e = bound();
        c.change(*e);
        EXPECT_EQ(rt::call("ERRORMESSAGE", {Value(e)}).text(), c.expected) << c.what;
    }
}

TEST_F(ErrorTextTest, ValueAsTextByType) {
    // The scope fixes the date form, so 9 March 2024 reads "09/03/2024".
    rt::DateFormatScope fmt("dd/mm/yyyy");
    int dummy = 0;
    // A number keeps its given two decimals ("-3.50"). Blocks and arrays show only a summary, and
    // a hash or a pointer gives empty text.
    const std::pair<Value, const char*> cases[] = {
        {Value(), "nil"},
        {Value("  as is  "), "  as is  "},
        {Value(rt::makeDate(2024, 3, 9)), "09/03/2024"},
        {Value(true), ".T."},
        {Value(false), ".F."},
        {Value(42), "42"},
        {Value::number(-3.5, 2), "-3.50"},
        {Value(rt::newBlock([](rt::Args&) { return Value(); })), "{|| ... }"},
        {Value(rt::newArray({Value(1)})), "{ ... }"},
        {Value(rt::makeError({})), "Object"},
        {Value(rt::newHash()), ""},
        {Value(static_cast<void*>(&dummy)), ""},
    };
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(rt::call("CVALTOCHAR", {v}).text(), expected) << "type " << v.typeLetter();
}

// The log of an error raised from a module function called by a host function, with the
// handler's own frames on top and a level without a name below.
struct ErrorLogTest : ErrorTextTest {
    const shell::LogHeading heading{"/opt/station/tarvelino", "25/12/2024, 10:11:12"};
    std::string logOf(const rt::ObjectRef& e, std::string* echoed = nullptr,
                      const char* caller = "MAIN") {
        // Frames are pushed outermost first, and the guards pop them in reverse when `logOf`
        // returns. As `kStack` shows, the two errorsys frames on top are left out, and the unnamed
        // frame ends the shown stack, so NEVERSHOWN never appears.
        rt::FrameGuard beyond("tarvelino.prg", "NEVERSHOWN", 1);
        rt::FrameGuard start("", "");
        rt::FrameGuard main("PCODE_HRB.hrb", caller, 12);
        rt::FrameGuard helper("tarvelino.prg", "STR2CURSOR", 0);
        rt::FrameGuard block("errorsys.prg", shell::kBlockFrame);
        rt::FrameGuard handler("errorsys.prg", shell::kHandlerFrame, 30);
        // The echo goes to a temporary file. It is rewound before it is read, and at most 512
        // bytes are kept.
        std::FILE* echo = std::tmpfile();
        std::string log = shell::errorLog(e, heading, echo);
        if (echoed) {
            std::rewind(echo);
            char buf[512];
            size_t n = std::fread(buf, 1, sizeof buf, echo);
            echoed->assign(buf, n);
        }
        std::fclose(echo);
        return log;
    }
    static constexpr const char* kHead =
        "Application\r\n"
        "===========\r\n"
        "   Path and name: /opt/station/tarvelino (32 bits)\r\n"
        "   Error occurred at: 25/12/2024, 10:11:12\r\n";
    // In the log a ".prg" module name is written as ".asm", as FILENAME "report.prg" becomes
    // "report.asm" in the description. The console echo keeps ".prg" and ends its lines in a bare
    // LF.
    static constexpr const char* kStack =
        "\r\n"
        "Stack Calls\r\n"
        "===========\r\n"
        "Called from tarvelino.asm->STR2CURSOR(0)\r\n"
        "Called from PCODE_HRB.hrb->MAIN(12)\r\n";
};

TEST_F(ErrorLogTest, ArgumentsAreListedWithTypeAndText) {
    rt::ObjectRef e = bound();
    e->set("FILENAME", "report.prg");
    // Each argument becomes a line with its index right-aligned in four columns, its type letter
    // and its text.
    e->set("ARGS", rt::newArray({Value("abc"), Value(7), Value(), Value(true),
                                 Value(rt::newArray())}));
    std::string echoed;
    EXPECT_EQ(logOf(e, &echoed),
              std::string(kHead) +
                  "   Error description:Error BASE/1132  Bound error: report.asm\r\n"
                  "   Args:\r\n"
                  "     [   1] = C   abc\r\n"
                  "     [   2] = N   7\r\n"
                  "     [   3] = U   nil\r\n"
                  "     [   4] = L   .T.\r\n"
                  "     [   5] = A   { ... }\r\n" +
                  kStack);
    // The console gets the stack lines as they are built.
    EXPECT_EQ(echoed,
              "Called from tarvelino.prg->STR2CURSOR(0)\nCalled from PCODE_HRB.hrb->MAIN(12)\n");
}

TEST_F(ErrorLogTest, ArgsBlockOnlyForAnArray) {
    // Without ARGS there is no "Args:" line. An empty array still gives the heading, with no rows
    // under it.
    rt::ObjectRef none = bound();
    EXPECT_EQ(logOf(none), std::string(kHead) +
                               "   Error description:Error BASE/1132  Bound error: array access\r\n" +
                               kStack);
    rt::ObjectRef empty = bound();
    empty->set("ARGS", rt::newArray());
    EXPECT_EQ(logOf(empty), std::string(kHead) +
                                "   Error description:Error BASE/1132  Bound error: array access\r\n"
                                "   Args:\r\n" +
                                kStack);
}

TEST_F(ErrorLogTest, LoginArgumentsNeverShowInTheClear) {
    // As the failed operation itself, or anywhere up the call stack.
    rt::ObjectRef direct = bound();
    direct->set("OPERATION", "FindUser");
    // With FindUser as the failed operation, the second argument shows as eight asterisks.
    direct->set("ARGS", rt::newArray({Value("ana"), Value("s3cret"), Value(true)}));
    std::string log = logOf(direct);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_NE(log.find("     [   2] = C   ********\r\n"), std::string::npos);

    rt::ObjectRef nested = bound();
    nested->set("ARGS", rt::newArray({Value("s3cret")}));
    // Here the login level is the caller frame, which `logOf` names "GetUser2" in place of MAIN.
    log = logOf(nested, nullptr, "GetUser2");
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_NE(log.find("     [   1] = C   ********\r\n"), std::string::npos);
    // Found by fuzzing: a login level below a level without a name, where the shown stack
    // ends, still masks the arguments.
    rt::ObjectRef below = bound();
    below->set("ARGS", rt::newArray({Value("s3cret")}));
    {
        // This frame is pushed before the frames `logOf` pushes, so it sits below the unnamed
        // level: it is never shown, yet the arguments are still masked.
        rt::FrameGuard login("tarvelino.prg", "LOGINREQUEST");
        log = logOf(below);
    }
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    EXPECT_EQ(log.find("LOGINREQUEST"), std::string::npos) << log;
}

// A line break inside a value would start a line of the log's own form; it is written as a
// visible escape instead, and every other byte stays.
TEST_F(ErrorLogTest, LineBreaksInsideValuesAreWrittenAsEscapes) {
    rt::ObjectRef e = bound();
    e->set("DESCRIPTION", "Bound error\r\nCalled from FORGED->LINE(1)");
    e->set("OPERATION", "");
    e->set("FILENAME", "a\rb\nc.prg");
    e->set("ARGS", rt::newArray({Value("x\r\n   Error description:FORGED"), Value("\n\r")}));
    std::string echoed;
    // Each CR and LF inside a value, description, file name or frame name becomes the two
    // characters `\r` or `\n`, in the log and in the echo alike. Only the log's own line ends stay
    // CR LF.
    EXPECT_EQ(logOf(e, &echoed, "MA\r\nIN"),
              std::string(kHead) +
                  "   Error description:Error BASE/1132  Bound error\\r\\nCalled from "
                  "FORGED->LINE(1): a\\rb\\nc.asm\r\n"
                  "   Args:\r\n"
                  "     [   1] = C   x\\r\\n   Error description:FORGED\r\n"
                  "     [   2] = C   \\n\\r\r\n"
                  "\r\n"
                  "Stack Calls\r\n"
                  "===========\r\n"
                  "Called from tarvelino.asm->STR2CURSOR(0)\r\n"
                  "Called from PCODE_HRB.hrb->MA\\r\\nIN(12)\r\n");
    EXPECT_EQ(echoed, "Called from tarvelino.prg->STR2CURSOR(0)\n"
                      "Called from PCODE_HRB.hrb->MA\\r\\nIN(12)\n");
    // The message itself keeps its bytes for the modules that ask for it.
    EXPECT_EQ(shell::errorMessage(e),
              "Error BASE/1132  Bound error\r\nCalled from FORGED->LINE(1): a\rb\nc.prg");
}

TEST_F(ErrorLogTest, HeadingNamesTheProgramAndTheMoment) {
    rt::DateFormatScope fmt("dd/mm/yyyy");
    // The heading's program is `program_invocation_name`. Its moment is today's date in the
    // current date form, followed by a comma and the time.
    shell::LogHeading h = shell::logHeadingNow();
    EXPECT_EQ(h.program, program_invocation_name);
    EXPECT_TRUE(std::regex_match(h.when, std::regex(R"(\d\d/\d\d/\d{4}, \d\d:\d\d:\d\d)")))
        << h.when;
    EXPECT_EQ(h.when.substr(0, 10), rt::dtoc(rt::today()));
}

}  // namespace
