// The result-block decoders: layout, ERROR replies, cut blocks, field values, date format.
#include <gtest/gtest.h>

#include "block_builder.h"
#include "rt/date.h"
#include "rt/registry.h"
#include "support/recording_errors.h"

namespace {

using testsupport::RecordingErrors;

// The surface is registered and the epoch set to 2000 once for the suite; each test starts from
// the yyyy-mm-dd date format, because one test changes it.
class Decoders : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rt::registerSurface();
        rt::setEpoch(2000);
    }
    void SetUp() override { rt::setDateFormat("yyyy-mm-dd"); }
};

// Reads a member by sending its name with no arguments; the tests use it alike for field values
// and for LastRec, RecNo and Eof.
rt::Value member(const rt::Value& c, const char* name) { return rt::send(c, name); }

// Gives the items of an array, or none for any other value, so size checks fail instead of the
// test crashing.
std::vector<rt::Value> items(const rt::Value& a) { return a.isArray() ? a.array()->items : std::vector<rt::Value>{}; }

TEST_F(Decoders, WorkedBlockDecodesToTwoRowsWithItsColumnList) {
    // The same block with any value in its second word, through both cursor decoders.
    for (const char* fn : {"STR2CURSOR", "STR3CURSOR"}) {
        // The second 16-bit word of the header takes no part in decoding: 0, 0x1234 and 0xFFFF
        // must all give the same cursor.
        for (int ignored : {0, 0x1234, 0xFFFF}) {
            SCOPED_TRACE(std::string(fn) + " " + std::to_string(ignored));
            std::string b = blocks::worked(ignored);
            // 4 header bytes, 2 descriptors of 5 bytes, 2 names of 10 bytes and 2 rows of 8 bytes
            // make 50.
            ASSERT_EQ(b.size(), 50u);
            rt::Value c = rt::call(fn, {rt::Value(b), rt::Value("name"), rt::Value(true)});
            ASSERT_TRUE(c.isObject());
            EXPECT_EQ(c.object()->className(), "TCursor");

            // Each column entry holds the padded name, the type, the width, the decimals and the
            // padded name again.
            auto cols = items(member(c, "aEstruct"));
            ASSERT_EQ(cols.size(), 2u);
            auto c1 = items(cols[0]), c2 = items(cols[1]);
            ASSERT_EQ(c1.size(), 5u);
            EXPECT_EQ(c1[0].text(), "CODIGO    ");
            EXPECT_EQ(c1[1].text(), "C");
            EXPECT_EQ(c1[2].num(), 5);
            EXPECT_EQ(c1[3].num(), 0);
            EXPECT_EQ(c1[4].text(), "CODIGO    ");
            EXPECT_EQ(c2[0].text(), "IDTAQUILLA");
            EXPECT_EQ(c2[1].text(), "N");
            EXPECT_EQ(c2[2].num(), 3);

            EXPECT_EQ(member(c, "LastRec").num(), 2);
            EXPECT_EQ(member(c, "RecNo").num(), 1);
            EXPECT_FALSE(member(c, "Eof").logical());
            EXPECT_EQ(member(c, "CODIGO").text(), "AB001");
            // The numeric field's text " 42" gives the number 42, and the next row's "  7" gives
            // 7.
            EXPECT_EQ(member(c, "IDTAQUILLA").num(), 42);
            rt::send(c, "Skip");
            EXPECT_EQ(member(c, "CODIGO").text(), "XY002");
            EXPECT_EQ(member(c, "IDTAQUILLA").num(), 7);
        }
    }
}

TEST_F(Decoders, ErrorRepliesGiveAnEmptyCursorOnlyWhenTheyBeginWithERROR) {
    RecordingErrors errors;
    // "ERRORS" also begins with ERROR, so it too gives the empty cursor.
    for (const char* reply : {"ERROR", "ERROR: table does not exist", "ERRORS"}) {
        SCOPED_TRACE(reply);
        rt::Value c = rt::call("STR2CURSOR", {rt::Value(reply)});
        ASSERT_TRUE(c.isObject());
        // An empty cursor stands at record 1 with no records in it, with Bof and Eof both true.
        EXPECT_EQ(member(c, "RecNo").num(), 1);
        EXPECT_EQ(member(c, "LastRec").num(), 0);
        EXPECT_TRUE(member(c, "Bof").logical());
        EXPECT_TRUE(member(c, "Eof").logical());
        EXPECT_TRUE(items(member(c, "aEstruct")).empty());
        EXPECT_EQ(rt::send(c, "Skip").num(), 0);
        rt::Value cond = rt::newBlock([](rt::Args&) { return rt::Value(true); });
        // Even a condition that is always true finds nothing in an empty cursor.
        EXPECT_FALSE(rt::send(c, "Locate", {cond}).logical());
        EXPECT_FALSE(member(c, "Found").logical());
    }
    EXPECT_TRUE(errors.errors.empty());
    // "ERR" is short of five characters: read as a block of four bytes or fewer.
    rt::Value c = rt::call("STR3CURSOR", {rt::Value("ERR")});
    ASSERT_TRUE(c.isObject());
    EXPECT_EQ(member(c, "LastRec").num(), 0);
    EXPECT_TRUE(errors.errors.empty());
    // The test is case-sensitive: "error" is decoded as a block whose descriptors are cut.
    EXPECT_TRUE(rt::call("STR2CURSOR", {rt::Value("error")}).isNil());
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_BOUND);
}

TEST_F(Decoders, NoReplyTextIsAnArgumentError) {
    // Each decoder gets nil in place of the reply text; a fresh recorder per decoder makes the
    // expected count one per call.
    for (const char* fn : {"STR2CURSOR", "STR3CURSOR", "STR2DBF", "STR2XVALUE"}) {
        RecordingErrors errors;
        rt::call(fn, {rt::Value()});
        ASSERT_EQ(errors.errors.size(), 1u) << fn;
        EXPECT_EQ(errors.errors[0].genCode, rt::EG_ARG) << fn;
    }
}

// The worked block cut after `length` bytes: 4 header bytes, descriptors to 14, names to 34,
// row 1 to 42, row 2 to 50.
struct Cut {
    // Bytes of the worked block handed to the decoder.
    size_t length;
    // Whether the decoder raises a bound error and returns nil.
    bool boundError;
    size_t columns;
    // Rows expected in aDATA, counting a row that is cut short.
    size_t rows;
    std::string lastName;        // element 1 of the last column
    std::vector<std::string> last;  // the last row: texts, numbers as "n:<value>", "nil"
};

// Numbers are cut to whole numbers by the cast; the worked block's numbers have no decimals.
std::string show(const rt::Value& v) {
    if (v.isNil()) return "nil";
    if (v.isNumber()) return "n:" + std::to_string(static_cast<long long>(v.num()));
    return std::string(v.text());
}

TEST_F(Decoders, BlocksCutInEveryArea) {
    // Up to 4 bytes the header is cut or stands alone and gives an empty cursor without error;
    // cuts from 5 to 24 leave the last name without a single byte and are bound errors; from 29
    // on, a partly cut name is kept as far as it goes.
    const std::vector<Cut> cases = {
        {0, false, 0, 0, "", {}},
        {3, false, 0, 0, "", {}},
        {4, false, 0, 0, "", {}},
        {5, true, 0, 0, "", {}},    // inside the descriptors
        {14, true, 0, 0, "", {}},   // descriptors whole, no names
        {24, true, 0, 0, "", {}},   // before the last name
        {29, false, 2, 0, "IDTAQ", {}},  // inside the last name
        {34, false, 2, 0, "IDTAQUILLA", {}},
        {36, false, 2, 1, "IDTAQUILLA", {"AB", "nil"}},
        {40, false, 2, 1, "IDTAQUILLA", {"AB001", "n:0"}},   // number of one blank
        {41, false, 2, 1, "IDTAQUILLA", {"AB001", "n:4"}},   // number cut in the middle
        {42, false, 2, 1, "IDTAQUILLA", {"AB001", "n:42"}},
        {45, false, 2, 2, "IDTAQUILLA", {"XY0", "nil"}},
        {50, false, 2, 2, "IDTAQUILLA", {"XY002", "n:7"}},
    };
    // Row 1 runs from byte 34 to 42: at 36 it holds "AB" and no number, at 40 its number field is
    // one blank and reads 0, and at 41 " 4" reads 4.
    const std::string full = blocks::worked();
    for (const Cut& k : cases) {
        SCOPED_TRACE(k.length);
        // A fresh recorder per case keeps the errors of one cut out of the next.
        RecordingErrors errors;
        rt::Value c = rt::call("STR2CURSOR", {rt::Value(full.substr(0, k.length))});
        if (k.boundError) {
            EXPECT_TRUE(c.isNil());
            ASSERT_EQ(errors.errors.size(), 1u);
            EXPECT_EQ(errors.errors[0].genCode, rt::EG_BOUND);
            continue;
        }
        EXPECT_TRUE(errors.errors.empty());
        ASSERT_TRUE(c.isObject());
        auto cols = items(member(c, "aEstruct"));
        ASSERT_EQ(cols.size(), k.columns);
        if (k.columns) { EXPECT_EQ(items(cols.back())[0].text(), k.lastName); }
        auto data = items(member(c, "aDATA"));
        ASSERT_EQ(data.size(), k.rows);
        if (k.rows) {
            auto row = items(data.back());
            ASSERT_EQ(row.size(), k.last.size());
            for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(show(row[i]), k.last[i]) << i;
        }
    }
}

TEST_F(Decoders, CountsAndWidthsThatCannotCutRowsGiveNoRows) {
    RecordingErrors errors;
    // A negative field count.
    std::string negative = blocks::i16(-3) + blocks::i16(0) + std::string(40, 'x');
    // The count -3 gives no columns, and the 40 bytes after the header are not read as rows, all
    // without an error.
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(negative)});
    ASSERT_TRUE(c.isObject());
    EXPECT_TRUE(items(member(c, "aEstruct")).empty());
    EXPECT_EQ(member(c, "LastRec").num(), 0);
    // Widths that add up to 0 (one of them negative) with bytes after the names.
    for (int width : {0, -4}) {
        // Widths of 0 and 0, or -4 and 0, give a row width of 0 or less, so the 10 bytes after the
        // names make no rows while both columns are still listed.
        std::string b = blocks::block({{'C', width, 0, "A"}, {'N', 0, 0, "B"}}, "0123456789");
        rt::Value d = rt::call("STR2CURSOR", {rt::Value(b)});
        ASSERT_TRUE(d.isObject());
        EXPECT_EQ(items(member(d, "aEstruct")).size(), 2u);
        EXPECT_EQ(member(d, "LastRec").num(), 0);
    }
    EXPECT_TRUE(errors.errors.empty());
}

TEST_F(Decoders, ZeroWidthFieldsCannotMultiplyTheRowsIntoUnboundedMemory) {
    // One field of one byte and 32766 empty ones over 30,000 row bytes: 30,000 rows of 32767
    // values, some 23 GB decoded from a block of half a megabyte. Both decoders refuse it with
    // a run-time error; the table decoder creates no table.
    std::vector<blocks::Field> fields = {{'C', 1, 0, "A"}};
    // The one-byte field and 32766 empty ones make 32767 fields in rows of one byte, so each byte
    // after the names is a row.
    for (int i = 1; i < 32767; ++i) fields.push_back({'D', 0, 0, "D" + std::to_string(i)});
    const std::string b = blocks::block(fields, std::string(30000, 'x'));
    {
        RecordingErrors errors;
        EXPECT_TRUE(rt::call("STR2CURSOR", {rt::Value(b)}).isNil());
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_EQ(errors.errors[0].genCode, rt::EG_BOUND);
    }
    // The same fields over a few rows decode as usual.
    RecordingErrors errors;
    // Three bytes after the names give 3 rows, each holding all 32767 values.
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(blocks::block(fields, "xyz"))});
    EXPECT_TRUE(errors.errors.empty());
    ASSERT_TRUE(c.isObject());
    EXPECT_EQ(member(c, "LastRec").num(), 3);
    EXPECT_EQ(items(items(member(c, "aDATA"))[2]).size(), 32767u);
}

TEST_F(Decoders, ManyZeroWidthFieldsOverManyRowsAreARealBlock) {
    // 20 empty fields and one of one byte over 100,000 rows: 2.1 million values, some
    // 60 MB decoded. The block is well formed and decodes.
    std::vector<blocks::Field> fields;
    // The 21 fields make rows of one byte, so 100,000 bytes give 100,000 rows; value 20 of each
    // row is the one-byte field.
    for (int i = 0; i < 20; ++i) fields.push_back({'C', 0, 0, "E" + std::to_string(i)});
    fields.push_back({'C', 1, 0, "A"});
    RecordingErrors errors;
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(blocks::block(fields, std::string(100000, 'x')))});
    EXPECT_TRUE(errors.errors.empty());
    ASSERT_TRUE(c.isObject());
    EXPECT_EQ(member(c, "LastRec").num(), 100000);
    EXPECT_EQ(items(items(member(c, "aDATA"))[99999])[20].text(), "x");
}

TEST_F(Decoders, LogicalFieldTakesOneByteWhateverItsWidth) {
    // ACTIVO's width of 5 is read as 1, making rows of 3 bytes: "1ab", "0cd" and "Tef".
    std::string b = blocks::block({{'L', 5, 0, "ACTIVO"}, {'C', 2, 0, "X"}}, "1ab0cdTef");
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(b)});
    EXPECT_EQ(items(items(member(c, "aEstruct"))[0])[2].num(), 1);
    auto data = items(member(c, "aDATA"));
    ASSERT_EQ(data.size(), 3u);
    EXPECT_TRUE(items(data[0])[0].logical());
    EXPECT_EQ(items(data[0])[1].text(), "ab");
    EXPECT_FALSE(items(data[1])[0].logical());
    // Only "1" is true: "T" gives false.
    EXPECT_FALSE(items(data[2])[0].logical());
    EXPECT_EQ(items(data[2])[1].text(), "ef");
}

TEST_F(Decoders, LowerCaseNamesBecomeUpperCaseMembers) {
    std::string b = blocks::block({{'C', 3, 0, "codigo"}, {'C', 2, 0, "nom_2"}}, "abcde");
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(b)});
    EXPECT_EQ(items(items(member(c, "aEstruct"))[0])[0].text(), "CODIGO    ");
    EXPECT_EQ(member(c, "CODIGO").text(), "abc");
    // The member is reached here by the mixed-case name Nom_2.
    EXPECT_EQ(member(c, "Nom_2").text(), "de");
}

TEST_F(Decoders, FieldsWithoutRowsLeaveEveryMemberOnTheEmptyText) {
    std::string b = blocks::block({{'N', 4, 0, "NUM1"}, {'D', 10, 0, "FECHA1"}, {'L', 1, 0, "LOG1"}}, "");
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(b)});
    EXPECT_EQ(member(c, "LastRec").num(), 0);
    EXPECT_TRUE(member(c, "Bof").logical() && member(c, "Eof").logical());
    // With no rows, each field member gives the empty text whatever its type.
    for (const char* m : {"NUM1", "FECHA1", "LOG1"}) {
        rt::Value v = member(c, m);
        EXPECT_TRUE(v.isText()) << m;
        EXPECT_EQ(v.text(), "") << m;
    }
}

// A type name given to STR2XVALUE, the field text, and the value that must come back.
struct FieldCase {
    const char* type;
    std::string text;
    rt::Value expected;
};

TEST_F(Decoders, FieldValuesByType) {
    // With the epoch at 2000 only the last two digits of the year count, so 1999 gives 2099;
    // impossible or blank dates give the empty date; numbers read up to the first character that
    // doesn't fit, with one decimal for each digit read after the point; for logicals only "1" is
    // true; LOGICAL, X and the empty type return the text unchanged.
    const std::vector<FieldCase> cases = {
        {"D", "02/07/2024", rt::makeDate(2024, 7, 2)},
        {"DATE", "02/07/2024", rt::makeDate(2024, 7, 2)},
        {"D", "15/08/1999", rt::makeDate(2099, 8, 15)},
        {"D", "  /  /    ", rt::Date{}},
        {"D", "          ", rt::Date{}},
        {"D", "00/00/0000", rt::Date{}},
        {"D", "31/02/2024", rt::Date{}},
        {"D", "29/02/2024", rt::makeDate(2024, 2, 29)},
        {"D", "02/07", rt::makeDate(2000, 7, 2)},  // cut: the missing year reads as 00
        {"N", "  12.50", rt::Value::number(12.5, 2)},
        {"N", "   ", rt::Value::number(0, 0)},
        {"N", " -3.5x9", rt::Value::number(-3.5, 1)},
        {"N", "1.2.3", rt::Value::number(1.2, 1)},
        {"N", "abc", rt::Value::number(0, 0)},
        {"NUMERIC", "42", rt::Value::number(42, 0)},
        {"L", "1", true},
        {"L", "0", false},
        {"L", "T", false},
        {"L", " ", false},
        {"L", "11", false},
        {"LOGICAL", "1", "1"},
        {"C", "AB   ", "AB   "},
        {"X", " 12 ", " 12 "},
        {"", "02/07/2024", "02/07/2024"},
    };
    for (const FieldCase& k : cases) {
        SCOPED_TRACE(std::string(k.type) + " [" + k.text + "]");
        rt::Value v = rt::call("STR2XVALUE", {rt::Value(k.text), rt::Value(k.type)});
        ASSERT_EQ(v.typeLetter(), k.expected.typeLetter());
        EXPECT_TRUE(v.same(k.expected));
        // Decimals are checked apart from the type letter and same().
        if (v.isNumber()) { EXPECT_EQ(v.decimals(), k.expected.decimals()); }
    }
}

TEST_F(Decoders, DatesReadInTheFormatInForceAndTheDecodersPutTheFormatBack) {
    rt::setDateFormat("dd/mm/yyyy");
    // Outside the decoders the same field reads day first.
    rt::Value outside = rt::call("STR2XVALUE", {rt::Value("02/07/2024"), rt::Value("D")});
    // Under dd/mm/yyyy, "02/07/2024" read outside a decoder gives 24 July 2002.
    EXPECT_TRUE(outside.same(rt::Value(rt::makeDate(2002, 7, 24))));

    std::string b = blocks::block({{'D', 10, 0, "FECHA"}}, "02/07/2024");
    rt::Value c = rt::call("STR2CURSOR", {rt::Value(b)});
    // Inside the decoder the same field text gives 2 July 2024, and the format in force is back in
    // place after the call.
    EXPECT_TRUE(member(c, "FECHA").same(rt::Value(rt::makeDate(2024, 7, 2))));
    EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");
    rt::call("STR2CURSOR", {rt::Value("ERROR")});
    EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");

    // Also when the error of a cut block leaves the decoder through a break.
    rt::Value previous = rt::setErrorBlock(rt::newBlock([](rt::Args& a) -> rt::Value { rt::doBreak(a[0]); }));
    for (const char* fn : {"STR2CURSOR", "STR2DBF"}) {
        bool broke = false;
        try {
            // A 20-byte cut falls inside the names, a bound error, and the error block turns it
            // into a Break that leaves the decoder.
            rt::call(fn, {rt::Value(blocks::worked().substr(0, 20)), rt::Value("cut"), rt::Value(false)});
        } catch (const rt::Break&) {
            broke = true;
        }
        EXPECT_TRUE(broke) << fn;
        EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy") << fn;
    }
    // The previous error block is put back for later tests.
    rt::setErrorBlock(previous);
}

}  // namespace
