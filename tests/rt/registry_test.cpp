/*
 * Tests the by-name registry: functions, classes and public variables found in any letter case,
 * call frames, profiling counts, and errors for undefined functions, undeclared variables and New
 * calls with too many own arguments. The WithErrorBlock fixture, used here as Registry, installs
 * an error block that keeps the last error object and answers answer_, then restores the old block
 * after each test. defineTailClass registers two classes whose New returns its arguments as an
 * array, so the argument layout built by newWithTail can be read back.
 */
#include <gtest/gtest.h>

#include "rt/error.h"
#include "rt/registry.h"

namespace {

// Installs an error block that records the error and answers with `answer`, for one test.
class WithErrorBlock : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = rt::setErrorBlock(rt::newBlock([this](rt::Args& a) {
            last_ = a.at(0).object();
            // answer_ starts as nil, and a test sets it before causing an error; the failing call
            // returns whatever the block answers.
            return answer_;
        }));
    }
    void TearDown() override { rt::setErrorBlock(saved_); }

    rt::Value saved_;
    rt::Value answer_;
    rt::ObjectRef last_;
};

using Registry = WithErrorBlock;

TEST_F(Registry, FunctionsByNameInAnyCase) {
    // Defined in mixed case but stored under the upper-case name, as the findFunction check below
    // shows.
    rt::defineFunction("rtTestTwice", [](rt::Args& a) { return rt::Value(a.at(0).num() * 2); });
    for (const char* name : {"RTTESTTWICE", "rttesttwice", "RtTestTwice"}) {
        ASSERT_TRUE(rt::hasFunction(name)) << name;
        EXPECT_EQ(rt::call(name, {rt::Value(21)}).num(), 42) << name;
    }
    EXPECT_EQ(rt::findFunction("rttesttwice")->name, "RTTESTTWICE");

    // Defining again under another case replaces the one entry.
    rt::defineFunction("RTTESTtwice", [](rt::Args&) { return rt::Value(7); });
    EXPECT_EQ(rt::call("rtTestTwice").num(), 7);
}

TEST_F(Registry, ArgumentsWrittenByTheCalleeReachTheCaller) {
    rt::defineFunction("RTTESTBYREF", [](rt::Args& a) {
        a[0] = rt::Value("changed");
        return rt::Value();
    });
    // call takes Args by reference, so the callee's write to a[0] is visible here.
    rt::Args args{rt::Value("original")};
    rt::call("rttestbyref", args);
    EXPECT_EQ(args[0].text(), "changed");
}

TEST_F(Registry, UndefinedFunctionIsBase1001WithASubstitute) {
    answer_ = rt::Value("substitute");
    EXPECT_EQ(rt::call("rtTestNoSuchFunction").text(), "substitute");
    ASSERT_TRUE(last_);
    EXPECT_EQ(last_->slot(rt::ES_SUBCODE).num(), 1001);
    EXPECT_EQ(last_->slot(rt::ES_GENCODE).num(), rt::EG_NOFUNC);
    EXPECT_EQ(last_->slot(rt::ES_OPERATION).text(), "RTTESTNOSUCHFUNCTION");
    // The text is "Error BASE/" plus the subcode, two blanks, the description and the operation
    // name.
    EXPECT_EQ(rt::describe(last_), "Error BASE/1001  Undefined function: RTTESTNOSUCHFUNCTION");
}

TEST_F(Registry, CallsPushAFrameForTheCallStack) {
    // The third argument becomes the frame's module; the function reads the top frame while it is
    // running.
    rt::defineFunction(
        "RTTESTFRAME",
        [](rt::Args&) {
            const auto& f = rt::frames().back();
            return rt::Value(f.module + "->" + f.function);
        },
        "PCODE_HRB.hrb");
    size_t depth = rt::frames().size();
    EXPECT_EQ(rt::call("rtTestFrame").text(), "PCODE_HRB.hrb->RTTESTFRAME");
    // The frame is popped on return, so the stack depth is back where it was.
    EXPECT_EQ(rt::frames().size(), depth);
}

TEST_F(Registry, ClassesByNameAndTheirClassFunction) {
    auto cls = std::make_shared<rt::Class>("RtTestPoint");
    cls->addMember("X", 1);
    // defineClass also registers a class function under the class name, and calling it makes an
    // instance.
    rt::defineClass(cls);
    EXPECT_EQ(rt::findClass("rttestpoint"), cls);
    EXPECT_EQ(rt::findClass("RTTESTPOINT"), cls);
    EXPECT_EQ(rt::findClass("rtTestNoSuchClass"), nullptr);
    rt::Value obj = rt::call("rttestpoint");
    ASSERT_TRUE(obj.isObject());
    EXPECT_EQ(obj.object()->className(), "RtTestPoint");
    EXPECT_EQ(rt::send(obj, "x").num(), 1);
}

TEST_F(Registry, PublicVariablesByNameInAnyCase) {
    rt::declarePublic("rtTestVar", rt::Value(5));
    EXPECT_TRUE(rt::hasPublic("RTTESTVAR"));
    EXPECT_EQ(rt::readPublic("RtTestVar").num(), 5);
    // publicVar returns a reference, so assigning through it changes the variable itself.
    rt::publicVar("RTTESTVAR") = rt::Value("x");
    EXPECT_EQ(rt::readPublic("rttestvar").text(), "x");

    // publicVar creates a missing variable with no value.
    EXPECT_FALSE(rt::hasPublic("rtTestCreated"));
    EXPECT_TRUE(rt::publicVar("rtTestCreated").isNil());
    EXPECT_TRUE(rt::hasPublic("RTTESTCREATED"));
    bool listed = false;
    // publicNames keeps the case used at creation, "rtTestCreated", and not the upper-case form.
    for (const auto& n : rt::publicNames()) listed = listed || n == "rtTestCreated";
    EXPECT_TRUE(listed);
}

TEST_F(Registry, ReadingAnUndeclaredVariableIsAnErrorThatMayRetry) {
    // Only retry is allowed: any other answer ends the program.
    answer_ = rt::Value("sub");
    // The quit path writes to stderr; the output is captured only to keep it off the test log, and
    // is thrown away.
    testing::internal::CaptureStderr();
    EXPECT_THROW(rt::readPublic("rtTestMissing"), rt::Quit);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(last_);
    EXPECT_EQ(last_->slot(rt::ES_SUBCODE).num(), 1003);
    EXPECT_EQ(last_->slot(rt::ES_OPERATION).text(), "RTTESTMISSING");

    // A retry after the handler declared the variable reads it.
    rt::setErrorBlock(rt::newBlock([](rt::Args&) {
        rt::declarePublic("rtTestLate", rt::Value(9));
        return rt::Value(true);
    }));
    EXPECT_EQ(rt::readPublic("RTTESTLATE").num(), 9);
}

TEST_F(Registry, ProfilerCountsCallsByName) {
    rt::defineFunction("RTTESTPROFILED", [](rt::Args&) { return rt::Value(); });
    // Only calls made while the profiler is on are counted: 2, not 3.
    rt::setProfiler(true);
    rt::call("rttestprofiled");
    rt::call("rttestprofiled");
    rt::setProfiler(false);
    rt::call("rttestprofiled");
    EXPECT_EQ(rt::findFunction("RTTESTPROFILED")->calls, 2u);
}

}  // namespace

namespace {

// A class whose New takes two own arguments and then a tail: New gives back what it got.
void defineTailClass() {
    auto c = std::make_shared<rt::Class>("RTTESTTAIL");
    // With an own count of 2, New's own arguments are padded with nil to two before the tail
    // arguments follow.
    c->setOwnArgCount(2);
    c->addMethod("New", [](const rt::ObjectRef&, rt::Args& a) { return rt::Value(rt::newArray(a)); });
    rt::defineClass(c);
    auto plain = std::make_shared<rt::Class>("RTTESTPLAIN");
    plain->addMethod("New", [](const rt::ObjectRef&, rt::Args& a) { return rt::Value(rt::newArray(a)); });
    rt::defineClass(plain);
}

// Gives the array's elements, or an empty vector for anything else, such as the nil from a refused
// newWithTail.
std::vector<rt::Value> items(const rt::Value& v) { return v.isArray() ? v.array()->items : std::vector<rt::Value>{}; }

}  // namespace

TEST_F(Registry, OwnArgumentsArePaddedToTheClassesCountBeforeTheTail) {
    defineTailClass();
    // Fewer own arguments than the class takes: the tail still starts at the third argument.
    for (rt::Args own : {rt::Args{}, rt::Args{rt::Value("a")}, rt::Args{rt::Value("a"), rt::Value("b")}}) {
        const size_t given = own.size();
        // With one own argument, for example, got is {"a", nil, "parent", true}.
        auto got = items(rt::newWithTail("rttesttail", own, {rt::Value("parent"), rt::Value(true)}));
        ASSERT_EQ(got.size(), 4u) << given;
        EXPECT_EQ(got[0].isNil(), given < 1) << given;
        EXPECT_EQ(got[1].isNil(), given < 2) << given;
        EXPECT_EQ(got[2].text(), "parent") << given;
        EXPECT_TRUE(got[3].logical()) << given;
    }
    // Padding short own arguments raises no error.
    EXPECT_EQ(last_, nullptr);
    // A class without a count takes its own arguments alone.
    EXPECT_EQ(items(rt::newWithTail("RTTESTPLAIN", {rt::Value(1), rt::Value(2), rt::Value(3)})).size(), 3u);
}

TEST_F(Registry, MoreOwnArgumentsThanTheClassTakesAreRefused) {
    defineTailClass();
    struct Case {
        const char* cls;
        rt::Args own, tail;
    } cases[] = {
        {"RTTESTTAIL", {rt::Value(1), rt::Value(2), rt::Value(3)}, {rt::Value("parent")}},
        {"RTTESTTAIL", {rt::Value(1), rt::Value(2), rt::Value(3)}, {}},
        {"RTTESTPLAIN", {rt::Value(1)}, {rt::Value("parent")}},  // no count: no tail either
    };
    for (const Case& c : cases) {
        // Reset so that each case has to raise its own error.
        last_ = nullptr;
        EXPECT_TRUE(rt::newWithTail(c.cls, c.own, c.tail).isNil()) << c.cls;
        ASSERT_NE(last_, nullptr) << c.cls;
        EXPECT_EQ(last_->slot(rt::ES_SUBCODE).num(), 3012) << c.cls;
    }
}
