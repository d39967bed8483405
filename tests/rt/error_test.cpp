/*
 * Checks the runtime's error machinery. raise builds an ERROR object from an ErrorSpec, passes it
 * to the installed error block and turns the block's answer into an Outcome, quitting when the
 * answer is not one the spec allows. retrying repeats an operation while the block asks for retry.
 * runProgram turns Quit, Break and stray exceptions into an exit code and runs the exit
 * procedures. FrameGuard frames appear innermost first in the report. The Errors fixture swaps the
 * process-wide error block for each test, and answer installs a block that counts calls and keeps
 * the last error object.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "rt/error.h"
#include "rt/value.h"

namespace {

// Each test installs its own error block (or none) and gets the previous one back after.
class Errors : public ::testing::Test {
protected:
    // setErrorBlock hands back the block it replaced, which is how the previous one is kept for
    // TearDown.
    void SetUp() override { saved_ = rt::setErrorBlock(rt::Value()); }
    void TearDown() override { rt::setErrorBlock(saved_); }

    // An error block that answers with `answer` and counts its calls.
    void answer(rt::Value a) {
        // The block captures a by value and this by pointer, and records in last_ the error object
        // passed as its first argument.
        rt::setErrorBlock(rt::newBlock([this, a](rt::Args& args) {
            ++calls_;
            last_ = args.at(0).object();
            return a;
        }));
    }

    rt::Value saved_;
    int calls_ = 0;
    rt::ObjectRef last_;
};

// Builds an open error with a fixed subsystem, subcode, description and file name; the three flags
// choose which answers raise will accept.
rt::ErrorSpec spec(bool retry, bool def, bool sub) {
    rt::ErrorSpec e;
    e.genCode = rt::EG_OPEN;
    e.subSystem = "DBFNTX";
    e.subCode = 1001;
    e.description = "Open error";
    e.filename = "temp/params.dbf";
    e.canRetry = retry;
    e.canDefault = def;
    e.canSubstitute = sub;
    return e;
}

// true means Retry and false means Default when those are allowed; any other value is a
// substitute.
TEST_F(Errors, HandlerAnswersMapToOutcomes) {
    answer(rt::Value(true));
    EXPECT_EQ(rt::raise(spec(true, true, false)).kind, rt::Outcome::Retry);
    answer(rt::Value(false));
    EXPECT_EQ(rt::raise(spec(true, true, false)).kind, rt::Outcome::Default);
    answer(rt::Value("value"));
    rt::Outcome o = rt::raise(spec(true, true, true));
    EXPECT_EQ(o.kind, rt::Outcome::Substitute);
    EXPECT_EQ(o.value.text(), "value");
    // A logical answer with substitution allowed but not retry/default is the value itself.
    answer(rt::Value(true));
    o = rt::raise(spec(false, false, true));
    EXPECT_EQ(o.kind, rt::Outcome::Substitute);
    EXPECT_TRUE(o.value.logical());
}

// Field names on the object match without regard to case, and tries starts at 1. describe joins
// subsystem, subcode, description and file name as in the expected text.
TEST_F(Errors, ErrorObjectCarriesTheSpec) {
    answer(rt::Value(false));
    rt::ErrorSpec e = spec(true, true, false);
    e.args = rt::newArray({rt::Value(1), rt::Value("a")});
    e.osCode = 32;
    rt::raise(e);
    ASSERT_TRUE(last_);
    EXPECT_EQ(last_->className(), "ERROR");
    EXPECT_EQ(last_->get("SUBSYSTEM").text(), "DBFNTX");
    EXPECT_EQ(last_->get("genCode").num(), rt::EG_OPEN);
    EXPECT_EQ(last_->get("oscode").num(), 32);
    EXPECT_EQ(last_->get("args").array()->size(), 2u);
    EXPECT_TRUE(last_->get("canRetry").logical());
    EXPECT_EQ(last_->get("tries").num(), 1);
    EXPECT_EQ(rt::describe(last_), "Error DBFNTX/1001  Open error: temp/params.dbf");
}

TEST_F(Errors, DescribeFollowsTheFieldRules) {
    rt::ErrorSpec e;
    e.subCode = 1132;
    e.description = "Bound error";
    e.operation = "array access";
    auto err = rt::makeError(e);
    EXPECT_EQ(rt::describe(err), "Error BASE/1132  Bound error: array access");
    e.severity = 1;
    e.description = rt::Value();
    e.operation.clear();
    err = rt::makeError(e);
    err->slot(rt::ES_SUBSYSTEM) = rt::Value();
    err->slot(rt::ES_SUBCODE) = rt::Value("x");
    EXPECT_EQ(rt::describe(err), "Warning ?\?\?/?\?\?");
    err->slot(rt::ES_DESCRIPTION) = rt::Value("");
    EXPECT_EQ(rt::describe(err), "Warning ?\?\?/?\?\?  ");
}

// retrying hands the operation a spec to fill and raises it on each failure. Here the spec forbids
// retry, yet the block's true is still honoured, so three attempts cost two handler calls. A false
// answer abandons the operation after one attempt, and retrying returns false.
TEST_F(Errors, RetryingRepeatsUntilTheOperationSucceeds) {
    answer(rt::Value(true));
    int attempts = 0;
    EXPECT_TRUE(rt::retrying([&](rt::ErrorSpec& f) {
        f = spec(false, true, false);
        return ++attempts == 3;
    }));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(calls_, 2);

    answer(rt::Value(false));  // default: the operation is abandoned
    attempts = 0;
    EXPECT_FALSE(rt::retrying([&](rt::ErrorSpec& f) {
        f = spec(false, true, false);
        ++attempts;
        return false;
    }));
    EXPECT_EQ(attempts, 1);
}

// Raising the same error object again adds to its tries count instead of starting over.
TEST_F(Errors, RetryOnAnErrorObjectCountsTries) {
    answer(rt::Value(true));
    auto err = rt::makeError(spec(true, false, false));
    rt::raise(err);
    rt::raise(err);
    EXPECT_EQ(err->slot(rt::ES_TRIES).num(), 2);
}

// The spec allows only Default, so a retry answer cannot be used: raise prints the error
// description to stderr and throws Quit with a non-zero code.
TEST_F(Errors, UnacceptableAnswerEndsTheProgramWithNonZeroCode) {
    answer(rt::Value(true));  // retry asked where only default is allowed
    testing::internal::CaptureStderr();
    try {
        rt::raise(spec(false, true, false));
        ADD_FAILURE() << "raise returned";
    } catch (const rt::Quit& q) {
        EXPECT_NE(q.code, 0);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error DBFNTX/1001  Open error: temp/params.dbf"), std::string::npos) << err;
}

// SetUp left no error block, so the error goes to the default report. runProgram returns non-zero,
// and stderr lists each FrameGuard frame as file->function(line).
TEST_F(Errors, NoErrorBlockReportsToStderrWithTheCallStackAndQuits) {
    rt::FrameGuard outer("tarvelino.prg", "MAIN", 10);
    rt::FrameGuard inner("PCODE_HRB.hrb", "VENTAS", 42);
    testing::internal::CaptureStderr();
    int code = rt::runProgram([] { rt::raise(spec(true, true, false)); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(code, 0);
    EXPECT_NE(err.find("Open error"), std::string::npos) << err;
    size_t a = err.find("Called from PCODE_HRB.hrb->VENTAS(42)");
    size_t b = err.find("Called from tarvelino.prg->MAIN(10)");
    EXPECT_NE(a, std::string::npos) << err;
    EXPECT_NE(b, std::string::npos) << err;
    EXPECT_LT(a, b);  // innermost first
}

// at is one-based: on a one-element array, index 2 is out of bounds and raises subcode 1132. A
// block that appends the missing element and answers true makes at retry and return the new
// element, and a hash lookup works the same way with a key the block adds.
TEST_F(Errors, BoundErrorsOfArraysAndHashes) {
    answer(rt::Value("ignored"));
    auto a = rt::newArray({rt::Value(1)});
    testing::internal::CaptureStderr();
    // Bound errors allow retry only: any other answer is unrecoverable.
    EXPECT_THROW(a->at(2), rt::Quit);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(last_->slot(rt::ES_SUBCODE).num(), 1132);

    // The handler can fix the array and retry.
    rt::setErrorBlock(rt::newBlock([a](rt::Args&) {
        a->add(rt::Value(2));
        return rt::Value(true);
    }));
    EXPECT_EQ(a->at(2).num(), 2);
    auto h = rt::newHash();
    rt::setErrorBlock(rt::newBlock([h](rt::Args&) {
        h->set("k", rt::Value("late"));
        return rt::Value(true);
    }));
    EXPECT_EQ(h->at("k").text(), "late");
}

// argError raises an argument error with the given subcode and operation, carries the arguments in
// the error's args, and returns the value the block substitutes.
TEST_F(Errors, ArgErrorGivesTheSubstitute) {
    answer(rt::Value(0));
    rt::Args args{rt::Value("x"), rt::Value(2)};
    EXPECT_EQ(rt::argError(1081, "+", args).num(), 0);
    EXPECT_EQ(last_->slot(rt::ES_SUBCODE).num(), 1081);
    EXPECT_EQ(last_->slot(rt::ES_DESCRIPTION).text(), "Argument error");
    EXPECT_EQ(last_->slot(rt::ES_ARGS).array()->size(), 2u);
}

// doBreak throws Break carrying its value. A block that breaks therefore leaves raise by exception
// with the error object as the value, and doBreak outside any block works the same way.
TEST_F(Errors, ErrorBlockCanBreakOutWithAValue) {
    rt::setErrorBlock(rt::newBlock([](rt::Args& a) -> rt::Value { rt::doBreak(a.at(0)); }));
    rt::Value recovered;
    try {
        rt::raise(spec(true, true, false));
        ADD_FAILURE() << "raise returned";
    } catch (const rt::Break& b) {
        recovered = b.value;
    }
    ASSERT_TRUE(recovered.isObject());
    EXPECT_EQ(recovered.object()->get("description").text(), "Open error");

    try {
        rt::doBreak(rt::Value(17));
    } catch (const rt::Break& b) {
        EXPECT_EQ(b.value.num(), 17);
    }
}

// runProgram runs the registered exit procedures after the program ends and then forgets them, so
// a second run does not repeat them. A quit inside one procedure ends only that procedure: the
// later ones still run and the exit code stays 0. A Break escaping the program also ends with 0.
TEST_F(Errors, RunProgramRunsExitProceduresOnceWhateverTheEnd) {
    int ran = 0;
    rt::addExitProcedure([&] { ++ran; });
    EXPECT_EQ(rt::runProgram([] { rt::quit(3); }), 3);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(rt::runProgram([] {}), 0);
    EXPECT_EQ(ran, 1);  // not again

    // A quit from inside an exit procedure does not stop the others.
    std::vector<int> order;
    rt::addExitProcedure([&] {
        order.push_back(1);
        rt::quit(5);
    });
    rt::addExitProcedure([&] { order.push_back(2); });
    EXPECT_EQ(rt::runProgram([] {}), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    rt::addExitProcedure([&] { ++ran; });
    EXPECT_EQ(rt::runProgram([] { rt::doBreak(rt::Value(1)); }), 0);
    EXPECT_EQ(ran, 2);
}

// runProgram catches an exception from outside the runtime, reports it as "Unrecoverable error"
// with its what() text, and ends with code 1. The exit procedures still run.
TEST_F(Errors, AStrayCppExceptionEndsWithTheUnrecoverableReportNotAnAbort) {
    int ran = 0;
    rt::addExitProcedure([&] { ++ran; });
    testing::internal::CaptureStderr();
    int code = rt::runProgram([] { throw std::out_of_range("index 9"); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ran, 1);
    EXPECT_NE(err.find("Unrecoverable error: index 9"), std::string::npos);
}

// line changes the line of the innermost frame. Each guard removes its frame as the Break unwinds
// the stack, which leaves the depth as it was.
TEST_F(Errors, FrameGuardsUnwindWithExceptions) {
    size_t depth = rt::frames().size();
    try {
        rt::FrameGuard f("m", "F", 1);
        f.line(5);
        EXPECT_EQ(rt::frames().back().line, 5);
        rt::FrameGuard g("m", "G", 2);
        rt::doBreak();
    } catch (const rt::Break&) {
    }
    EXPECT_EQ(rt::frames().size(), depth);
}

// The flag is process-wide, so its value before the test is put back at the end.
TEST_F(Errors, NetErrFlag) {
    bool before = rt::netErr();
    rt::setNetErr(true);
    EXPECT_TRUE(rt::netErr());
    rt::setNetErr(false);
    EXPECT_FALSE(rt::netErr());
    rt::setNetErr(before);
}

}  // namespace
