// TCursor: positions and flags, moves, search, deletion, and its class-wide column members.
#include <gtest/gtest.h>
#include <unistd.h>

#include "block_builder.h"
#include "rt/registry.h"
#include "results/tcursor.h"
#include "support/child_process.h"
#include "support/recording_errors.h"

namespace {

using testsupport::RecordingErrors;

// Fixture for cursor tests; the registry's functions are registered once for the suite.
class Cursor : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rt::registerSurface(); }

    // A cursor over one text column LETRA with the given rows, built the way the decoders do:
    // TCursor(), New, rows appended to aDATA, Configure.
    static rt::Value letters(const std::string& rows, const char* column = "LETRA") {
        // A new cursor before New: most members stay unset until New and Configure run.
        rt::Value c = rt::call("TCURSOR");
        // One column description: the name padded with trailing spaces, type C, width 1, no
        // decimals, and the padded name again. The member is still reached as LETRA, without the
        // spaces.
        rt::Value cols = rt::newArray({rt::newArray({rt::Value(std::string(column) + "     "),
                                                     rt::Value("C"), rt::Value(1), rt::Value(0),
                                                     rt::Value(std::string(column) + "     ")})});
        rt::send(c, "New", {cols});
        // aDATA answers the cursor's own row array, so the rows added here are the ones Configure
        // counts.
        rt::Value data = rt::send(c, "aDATA");
        for (char ch : rows) data.array()->add(rt::newArray({rt::Value(std::string(1, ch))}));
        rt::send(c, "Configure");
        return c;
    }
};

// A snapshot of the three positioning answers: the row number, the before-first flag and the
// after-last flag.
struct State {
    long recNo;
    bool bof;
    bool eof;
};

State state(const rt::Value& c) {
    return {static_cast<long>(rt::send(c, "RecNo").num()), rt::send(c, "Bof").logical(),
            rt::send(c, "Eof").logical()};
}

// The do-while wrapper makes the macro act as one statement, and the name s_ avoids clashing with
// names at the call site.
#define EXPECT_STATE(c, r, b, e)                   \
    do {                                           \
        State s_ = state(c);                       \
        EXPECT_EQ(s_.recNo, r);                    \
        EXPECT_EQ(s_.bof, b);                      \
        EXPECT_EQ(s_.eof, e);                      \
    } while (0)

// Builds a block that ignores its arguments and calls f with the captured cursor, so a condition
// reads the cursor's current row through its members.
rt::Value cond(std::function<rt::Value(const rt::Value&)> f, const rt::Value& c) {
    return rt::newBlock([f, c](rt::Args&) { return f(c); });
}

TEST_F(Cursor, NewInstanceMembersAndDeclaredOrder) {
    rt::ClassRef k = results::cursorClass();
    const char* members[] = {"aEstruct", "aRow", "aDATA", "loRow", "bFound", "nNumRows", "nCurRow", "nNumFields"};
    // The declared order of members and of methods is part of the class, and these lists fix both.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(k->memberName(i), members[i]);
    std::vector<std::string> ops = {"New", "Configure", "Skip", "GetRow", "Bof", "Eof", "RecNo", "LastRec",
                                    "GoTop", "GoBottom", "GoTo", "Destroy", "Locate", "Found", "Delete", "DeleteFor"};
    EXPECT_EQ(k->methodOrder(), ops);
    rt::Value c = rt::call("TCursor");
    rt::Value d = rt::call("TCursor");
    // Each call to TCursor makes a new object.
    EXPECT_NE(c.object(), d.object());
    EXPECT_TRUE(rt::send(c, "aEstruct").isArray());
    EXPECT_TRUE(rt::send(c, "nNumRows").isNil());
    EXPECT_FALSE(rt::send(c, "bFound").logical());
    // Before New, aEstruct and bFound have values, while Eof and nNumRows answer nil.
    EXPECT_TRUE(rt::send(c, "Eof").isNil());
    rt::send(c, "New", {rt::newArray()});
    // New with an empty structure starts at row 1 with no rows and no fields.
    EXPECT_EQ(rt::send(c, "nCurRow").num(), 1);
    EXPECT_EQ(rt::send(c, "nNumRows").num(), 0);
    EXPECT_EQ(rt::send(c, "nNumFields").num(), 0);
}

TEST_F(Cursor, SkipAndGoToFollowTheStateTable) {
    rt::Value c = letters("ABC");
    EXPECT_STATE(c, 1, false, false);
    // From row 1 of 3, Skip(-1) answers 3 and lands on row 4, the phantom row past the end, with
    // both flags set and the column empty.
    EXPECT_EQ(rt::send(c, "Skip", {rt::Value(-1)}).num(), 3);  // before the first row
    EXPECT_STATE(c, 4, true, true);
    EXPECT_EQ(rt::send(c, "LETRA").text(), "");

    rt::send(c, "GoTo", {rt::Value(3)});
    EXPECT_EQ(rt::send(c, "Skip", {rt::Value(1)}).num(), 1);
    // Skipping off the last row gives the phantom row with only Eof set.
    EXPECT_STATE(c, 4, false, true);
    // At the phantom row, Skip with no argument does not move and answers 0; Skip(-1) then returns
    // to the last row.
    EXPECT_EQ(rt::send(c, "Skip").num(), 0);
    EXPECT_EQ(rt::send(c, "Skip", {rt::Value(-1)}).num(), -1);
    EXPECT_STATE(c, 3, false, false);
    EXPECT_EQ(rt::send(c, "LETRA").text(), "C");

    rt::send(c, "_LETRA", {rt::Value("changed")});
    // Skip(0) reloads the current row, dropping the change made to the member.
    EXPECT_EQ(rt::send(c, "Skip", {rt::Value(0)}).num(), 0);  // reloads the row
    EXPECT_EQ(rt::send(c, "LETRA").text(), "C");

    rt::send(c, "GoTo", {rt::Value(10)});
    // Going to a row past the count gives the phantom row with only Eof set; row 0 or a negative
    // row also sets Bof.
    EXPECT_STATE(c, 4, false, true);
    for (int row : {0, -5}) {
        rt::send(c, "GoTo", {rt::Value(row)});
        EXPECT_STATE(c, 4, true, true);
    }
    rt::send(c, "GoBottom");
    EXPECT_STATE(c, 3, false, false);
    rt::send(c, "GoTop");
    EXPECT_STATE(c, 1, false, false);
    // Skipping 5 from row 1 of 3 stops at the phantom row and answers 3.
    EXPECT_EQ(rt::send(c, "Skip", {rt::Value(5)}).num(), 3);
    EXPECT_STATE(c, 4, false, true);
}

TEST_F(Cursor, RowsAndMembersAreCopies) {
    rt::Value c = letters("AB");
    rt::send(c, "_LETRA", {rt::Value("x")});
    rt::send(c, "aRow").array()->items[0] = rt::Value("y");
    rt::Value data = rt::send(c, "aDATA");
    // Setting the member and changing aRow leave aDATA untouched, because the current row is a
    // copy of the stored one.
    EXPECT_EQ(data.array()->items[0].array()->items[0].text(), "A");
}

TEST_F(Cursor, GetRowWithTheNextFlagLoadsTheRowAfterTheCurrentOne) {
    rt::Value c = letters("ABC");
    rt::send(c, "GoTo", {rt::Value(2)});
    // With the third argument true, GetRow loads the row after the current one and moves there,
    // here from row 2 to row 3.
    rt::send(c, "GetRow", {rt::Value(1), rt::Value(), rt::Value(true)});
    EXPECT_STATE(c, 3, false, false);
    EXPECT_EQ(rt::send(c, "LETRA").text(), "C");
    rt::send(c, "GetRow");  // the current row again
    EXPECT_STATE(c, 3, false, false);
}

TEST_F(Cursor, EmptyCursorStaysOnThePhantomRow) {
    rt::Value c = letters("");
    // With no rows the cursor sits on phantom row 1 with both flags set, and aRow holds one blank
    // value per column.
    EXPECT_STATE(c, 1, true, true);
    rt::send(c, "GoBottom");
    EXPECT_STATE(c, 1, true, true);
    EXPECT_EQ(rt::send(c, "LETRA").text(), "");
    EXPECT_EQ(rt::send(c, "aRow").array()->items.size(), 1u);
}

TEST_F(Cursor, LocateSearchesFromTheTopAndKeepsTheRowWhenNothingMatches) {
    rt::Value c = letters("ABC");
    rt::send(c, "GoTo", {rt::Value(2)});
    int calls = 0;
    // The condition is called once per row, 3 times for 3 rows, searching from the top whatever
    // the current row.
    rt::Value none = cond([&calls](const rt::Value&) { ++calls; return rt::Value(false); }, c);
    EXPECT_FALSE(rt::send(c, "Locate", {none}).logical());
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(rt::send(c, "Found").logical());
    // When nothing matches, the row that was current before the search, row 2 holding B, is put
    // back.
    EXPECT_STATE(c, 2, false, false);
    EXPECT_EQ(rt::send(c, "LETRA").text(), "B");

    rt::Value isC = cond([](const rt::Value& cur) { return rt::Value(rt::send(cur, "LETRA").text() == "C"); }, c);
    // A match leaves the cursor on the matching row and sets Found.
    EXPECT_TRUE(rt::send(c, "Locate", {isC}).logical());
    EXPECT_TRUE(rt::send(c, "Found").logical());
    EXPECT_STATE(c, 3, false, false);
}

// nNumRows is a member a module may set: Locate walks no further than the rows the cursor holds
// (in a forked copy under a time-out: unbounded, the walk takes 2^31 steps).
TEST_F(Cursor, LocateWalksOnlyTheRowsHeldWhateverNNumRowsSays) {
    rt::Value c = letters("ABC");
    for (double n : {4.0, 2147483648.0, 1e308}) {
        SCOPED_TRACE(n);
        // nNumRows is set past the 3 rows held, yet the walk must still stop after 3 calls.
        rt::send(c, "_nNumRows", {rt::Value(n)});
        EXPECT_EQ(test::runForked([&] {
                      ::alarm(5);
                      int calls = 0;
                      rt::Value none = cond([&calls](const rt::Value&) { ++calls; return rt::Value(false); }, c);
                      bool found = rt::send(c, "Locate", {none}).logical();
                      return !found && calls == 3 ? 0 : 1;
                  }),
                  "exit 0");
    }
}

// New copies aStruct: one that holds itself, or nests 100,000 deep, is copied without running
// out of stack (in a forked copy, where an overflow ends that copy only).
TEST_F(Cursor, NewCopiesAStructThatHoldsItselfOrNestsDeep) {
    EXPECT_EQ(test::runForked([] {
                  rt::ArrayRef self = rt::newArray({rt::Value("SELFCOL")});
                  self->add(rt::Value(self));
                  rt::Value c = rt::call("TCURSOR");
                  rt::send(c, "New", {rt::newArray({rt::Value(self)})});
                  rt::Value copy = rt::send(c, "aEstruct").array()->items[0];
                  // The copy must be a new array whose second item is the copy itself, so the
                  // cycle is kept. The exit codes 1 and 2 tell the two failures apart in the exit
                  // text.
                  if (copy.same(rt::Value(self)) || !copy.array()->items[1].same(copy)) return 1;
                  rt::Value deep("DEEP");
                  // Nests the text 100,000 arrays deep; the copy must still hold a single outer
                  // item.
                  for (int i = 0; i < 100000; ++i) deep = rt::newArray({deep});
                  rt::send(c, "New", {deep});
                  return rt::send(c, "aEstruct").array()->items.size() == 1 ? 0 : 2;
              }),
              "exit 0");
}

TEST_F(Cursor, DeleteRemovesTheCurrentRowWithoutMoving) {
    rt::Value c = letters("ABC");
    rt::send(c, "GoTo", {rt::Value(2)});
    // The current row is removed from the data: the count drops to 2, while the row number stays
    // 2.
    rt::send(c, "Delete");
    EXPECT_EQ(rt::send(c, "LastRec").num(), 2);
    EXPECT_EQ(rt::send(c, "RecNo").num(), 2);
    EXPECT_EQ(rt::send(c, "LETRA").text(), "B");  // until the next positioning
    // Reloading the same row number now shows C, which has moved up into row 2.
    rt::send(c, "GetRow");
    EXPECT_EQ(rt::send(c, "LETRA").text(), "C");

    rt::send(c, "GoTo", {rt::Value(9)});  // the phantom row: nothing is removed
    // On the phantom row there is nothing to remove, so the count stays 2.
    rt::send(c, "Delete");
    EXPECT_EQ(rt::send(c, "LastRec").num(), 2);

    rt::send(c, "GoBottom");  // the last row, removed while current
    // Removing the last row while it is current leaves RecNo at 2 with one row left and Eof
    // answering false.
    rt::send(c, "Delete");
    EXPECT_EQ(rt::send(c, "LastRec").num(), 1);
    EXPECT_EQ(rt::send(c, "RecNo").num(), 2);
    EXPECT_FALSE(rt::send(c, "Eof").logical());
}

TEST_F(Cursor, DeleteForRemovesEveryMatchingRowAndReturnsTheLastResult) {
    rt::Value c = letters("ABC");
    std::string seen;
    rt::Value aOrC = cond([&seen](const rt::Value& cur) {
        std::string l(rt::send(cur, "LETRA").text());
        seen += l;
        return rt::Value(l != "B");
    }, c);
    // Every row is tested once. A and C match and are removed, and the result is the condition's
    // answer for the last row, true for C.
    EXPECT_TRUE(rt::send(c, "DeleteFor", {aOrC}).logical());
    EXPECT_EQ(seen, "ABC");  // each row examined once
    EXPECT_EQ(rt::send(c, "LastRec").num(), 1);
    // Afterwards the cursor is on row 1, which holds B, the one remaining row, and Found is false.
    EXPECT_STATE(c, 1, false, false);
    EXPECT_EQ(rt::send(c, "LETRA").text(), "B");
    EXPECT_FALSE(rt::send(c, "Found").logical());

    rt::Value d = letters("WXYZ");
    rt::Value all = cond([](const rt::Value&) { return rt::Value(true); }, d);
    EXPECT_TRUE(rt::send(d, "DeleteFor", {all}).logical());
    EXPECT_EQ(rt::send(d, "LastRec").num(), 0);
    // Removing every row leaves the empty cursor on phantom row 1 with both flags set.
    EXPECT_STATE(d, 1, true, true);

    rt::Value e = letters("");
    // An empty cursor answers false.
    EXPECT_FALSE(rt::send(e, "DeleteFor", {all}).logical());
}

TEST_F(Cursor, ConditionWithoutLogicalIsARunTimeError) {
    rt::Value c = letters("AB");
    rt::Value bad = cond([](const rt::Value&) { return rt::Value(1); }, c);
    for (const char* op : {"Locate", "DeleteFor"}) {
        RecordingErrors errors;
        // A condition answering a number raises one argument error; the method answers false and
        // removes no rows.
        EXPECT_FALSE(rt::send(c, op, {bad}).logical()) << op;
        ASSERT_EQ(errors.errors.size(), 1u) << op;
        EXPECT_EQ(errors.errors[0].genCode, rt::EG_ARG);
        EXPECT_EQ(rt::send(c, "LastRec").num(), 2) << op;
    }
}

TEST_F(Cursor, ColumnMembersBelongToTheClass) {
    rt::Value first = letters("A", "CURSCOLA");
    rt::Value second = letters("B", "CURSCOLB");
    // Column members are shared by the class. Once the second cursor adds CURSCOLB, the first
    // cursor answers it too, as nil because its own rows never set it.
    EXPECT_TRUE(rt::send(first, "CURSCOLB").isNil());  // answered, never set
    // Member names are matched without regard to case.
    EXPECT_EQ(rt::send(second, "curscolb").text(), "B");
    rt::Value later = rt::call("TCursor");
    // A cursor made later also answers CURSCOLA, unset.
    EXPECT_TRUE(rt::send(later, "CURSCOLA").isNil());
}

TEST_F(Cursor, ColumnsNamedLikeTheCursorsOwnNamesGetNoMember) {
    // The row bytes "xyzw12" are split by width: x for EOF, yz for aRow, w for LEOF and 12 for Z1.
    std::string b = blocks::block({{'C', 1, 0, "EOF"}, {'C', 2, 0, "aRow"}, {'C', 1, 0, "LEOF"}, {'N', 2, 0, "Z1"}},
                                  "xyzw12");
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(b)});
    // EOF keeps its meaning as the method: the cursor is on a row, so Eof answers false.
    EXPECT_FALSE(rt::send(c, "Eof").logical());
    rt::Value row = rt::send(c, "aRow");
    ASSERT_TRUE(row.isArray());
    ASSERT_EQ(row.array()->items.size(), 4u);
    // aRow stays the row array, holding all four values, with the column named aRow at position 1.
    EXPECT_EQ(row.array()->items[1].text(), "yz");
    EXPECT_EQ(rt::send(c, "Z1").num(), 12);
    // LEOF gets no member in the class either.
    EXPECT_LT(results::cursorClass()->findMember("LEOF"), 0);
}

TEST_F(Cursor, PhantomRowNumberColumnIsTheEmptyText) {
    std::string b = blocks::block({{'N', 2, 0, "PHNUM"}}, "12");
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(b)});
    EXPECT_EQ(rt::send(c, "PHNUM").num(), 12);
    rt::send(c, "Skip");
    rt::Value v = rt::send(c, "PHNUM");
    // On the phantom row a numeric column answers the empty text, not zero.
    EXPECT_TRUE(v.isText());
    EXPECT_EQ(v.text(), "");
}

TEST_F(Cursor, DestroyEmptiesRowsButKeepsTheCount) {
    rt::Value c = letters("AB");
    rt::send(c, "Destroy");
    EXPECT_TRUE(rt::send(c, "aDATA").array()->items.empty());
    EXPECT_TRUE(rt::send(c, "aRow").array()->items.empty());
    // Destroy empties the row data, but LastRec still reports the 2 rows counted before.
    EXPECT_EQ(rt::send(c, "LastRec").num(), 2);
}

}  // namespace
