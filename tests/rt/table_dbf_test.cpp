// Work areas over DBF files: create, open, append, field values, moves, close; the file on
// disk read back with an independent reader.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "rt/date.h"
#include "rt/table_dbf.h"
#include "rt/text.h"
#include "support/child_process.h"
#include "support/recording_errors.h"
#include "support/table_files.h"
#include "table_fixture.h"

namespace {

using testsupport::RecordingErrors;

const std::vector<rt::FieldDef> kFields = {
    {"codigo", 'C', 6, 0}, {"monto", 'N', 8, 2}, {"fecha", 'D', 10, 0}, {"activo", 'L', 4, 0}};

class Tables : public TableTest {};

TEST_F(Tables, CreateAppendAndReadBackTheFile) {
    ASSERT_TRUE(rt::dbCreate(path("ventas"), kFields));
    ASSERT_TRUE(rt::dbUseArea(true, path("ventas"), "", false, false));
    EXPECT_EQ(rt::aliasOf(), "VENTAS");
    EXPECT_EQ(rt::dbRecCount(), 0);
    EXPECT_TRUE(rt::dbEof());
    EXPECT_TRUE(rt::dbBof());

    ASSERT_TRUE(rt::dbAppend());
    EXPECT_EQ(rt::dbRecNo(), 1);
    // A fresh record reads as blank values.
    EXPECT_EQ(rt::fieldGet("CODIGO").text(), "      ");
    EXPECT_EQ(rt::fieldGet("MONTO").num(), 0);
    EXPECT_TRUE(rt::fieldGet("FECHA").date().empty());
    EXPECT_FALSE(rt::fieldGet("ACTIVO").logical());
    EXPECT_TRUE(rt::fieldPut("codigo", rt::Value("AB1")));
    EXPECT_TRUE(rt::fieldPut("MONTO", rt::Value::number(-12.5, 1)));
    EXPECT_TRUE(rt::fieldPut("FECHA", rt::Value(rt::makeDate(2024, 7, 2))));
    EXPECT_TRUE(rt::fieldPut("ACTIVO", rt::Value(true)));
    ASSERT_TRUE(rt::dbAppend());
    EXPECT_TRUE(rt::fieldPut("CODIGO", rt::Value("TOOLONGTEXT")));  // cut to the width
    ASSERT_TRUE(rt::dbAppend());

    rt::dbGoTop();
    EXPECT_EQ(rt::fieldGet("CODIGO").text(), "AB1   ");
    EXPECT_EQ(rt::fieldGet("MONTO").num(), -12.5);
    EXPECT_EQ(rt::fieldGet("MONTO").decimals(), 2);
    EXPECT_TRUE(rt::fieldGet("FECHA").same(rt::Value(rt::makeDate(2024, 7, 2))));
    EXPECT_TRUE(rt::fieldGet("ACTIVO").logical());
    rt::dbCloseArea();
    EXPECT_FALSE(rt::areaUsed());

    testfiles::Dbf d = testfiles::readDbf(path("ventas.dbf"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.version, 3);
    EXPECT_EQ(d.records, 3);
    EXPECT_EQ(d.recordLength, 1 + 6 + 8 + 8 + 1);
    EXPECT_EQ(d.headerLength, 32 + 4 * 32 + 1);
    ASSERT_EQ(d.fields.size(), 4u);
    EXPECT_EQ(d.fields[0].name, "CODIGO");
    EXPECT_EQ(d.fields[1].type, 'N');
    EXPECT_EQ(d.fields[1].decimals, 2);
    EXPECT_EQ(d.fields[2].width, 8);
    EXPECT_EQ(d.fields[3].width, 1);
    ASSERT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.rows[0], std::string("AB1   ") + "  -12.50" + "20240702" + "T");
    EXPECT_EQ(testfiles::fieldText(d, d.rows[1], 0), "TOOLON");
    EXPECT_EQ(d.rows[2], std::string(23, ' '));
    EXPECT_TRUE(d.endsWith1A);
}

TEST_F(Tables, LargeTablesSurviveBufferedWritesAndRewrites) {
    // Enough records to cross the file buffers several times, then changes far behind and
    // ahead of the last write.
    ASSERT_TRUE(rt::dbCreate(path("big"), {{"K", 'N', 6, 0}, {"T", 'C', 34, 0}}));
    ASSERT_TRUE(rt::dbUseArea(true, path("big"), "", false, false));
    const int n = 5000;
    for (int i = 1; i <= n; ++i) {
        ASSERT_TRUE(rt::dbAppend());
        rt::fieldPut(1, rt::Value(i));
        rt::fieldPut(2, rt::Value("row " + std::to_string(i)));
    }
    for (long r : {17L, 4000L, 2L}) {
        rt::dbGoTo(r);
        rt::fieldPut(2, rt::Value("changed " + std::to_string(r)));
    }
    rt::dbGoTo(4000);
    EXPECT_EQ(rt::fieldGet(2).text().substr(0, 12), "changed 4000");
    rt::dbCloseAll();

    testfiles::Dbf d = testfiles::readDbf(path("big.dbf"));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.records, n);
    for (int i = 1; i <= n; ++i) {
        const std::string& row = d.rows[static_cast<size_t>(i - 1)];
        bool changed = i == 2 || i == 17 || i == 4000;
        std::string text = (changed ? "changed " : "row ") + std::to_string(i);
        ASSERT_EQ(row, rt::str(static_cast<double>(i), 6, 0) + text + std::string(34 - text.size(), ' ')) << i;
    }
    EXPECT_TRUE(d.endsWith1A);
}

TEST_F(Tables, MovesOverRecordsAndTheEndOfFile) {
    ASSERT_TRUE(rt::dbCreate(path("t"), {{"N", 'N', 3, 0}}));
    ASSERT_TRUE(rt::dbUseArea(true, path("t"), "T", false, false));
    for (int i = 1; i <= 3; ++i) {
        rt::dbAppend();
        rt::fieldPut(1, rt::Value(i * 10));
    }
    rt::dbGoTop();
    std::vector<double> seen;
    while (!rt::dbEof()) {
        seen.push_back(rt::fieldGet(1).num());
        rt::dbSkip();
    }
    EXPECT_EQ(seen, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(rt::dbRecNo(), 4);
    EXPECT_EQ(rt::fieldGet(1).num(), 0);  // the blank record at the end of file
    EXPECT_FALSE(rt::fieldPut(1, rt::Value(5)));
    rt::dbSkip(-1);
    EXPECT_EQ(rt::dbRecNo(), 3);
    rt::dbSkip(-5);
    EXPECT_EQ(rt::dbRecNo(), 1);
    EXPECT_TRUE(rt::dbBof());
    EXPECT_FALSE(rt::dbEof());
    rt::dbGoBottom();
    EXPECT_EQ(rt::fieldGet(1).num(), 30);
    EXPECT_EQ(rt::dbRecCount(), 3);
}

TEST_F(Tables, AreasAliasesAndClosing) {
    ASSERT_TRUE(rt::dbCreate(path("a"), {{"X", 'C', 1, 0}}));
    ASSERT_TRUE(rt::dbCreate(path("b"), {{"Y", 'C', 1, 0}}));
    ASSERT_TRUE(rt::dbUseArea(true, path("a"), "first", true, false));
    int a = rt::selectedArea();
    ASSERT_TRUE(rt::dbUseArea(true, path("b"), "", true, false));
    int b = rt::selectedArea();
    EXPECT_NE(a, b);
    EXPECT_EQ(rt::areaOf("First"), a);
    EXPECT_EQ(rt::areaOf("b"), b);
    EXPECT_EQ(rt::areaOf("nothing"), 0);
    ASSERT_TRUE(rt::dbSelectArea(std::string_view("FIRST")));
    EXPECT_EQ(rt::fieldPos("x"), 1);
    EXPECT_EQ(rt::fieldPos("Y"), 0);
    // By-name functions see the same areas.
    EXPECT_EQ(rt::call("ALIAS").text(), "FIRST");
    EXPECT_EQ(rt::call("SELECT", {rt::Value("B")}).num(), b);
    rt::call("DBSELECTAREA", {rt::Value("b")});
    EXPECT_EQ(rt::call("FIELDNAME", {rt::Value(1)}).text(), "Y");
    rt::call("DBCLOSEAREA");
    EXPECT_EQ(rt::areaOf("B"), 0);
    EXPECT_EQ(rt::areaOf("FIRST"), a);
    rt::dbCloseAll();
    EXPECT_EQ(rt::areaOf("FIRST"), 0);
    EXPECT_EQ(rt::selectedArea(), 1);

    RecordingErrors errors;
    EXPECT_FALSE(rt::dbSelectArea(std::string_view("FIRST")));
    rt::dbAppend();
    ASSERT_EQ(errors.errors.size(), 2u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_NOALIAS);
    EXPECT_EQ(errors.errors[1].genCode, rt::EG_NOTABLE);
}

TEST_F(Tables, DefinitionsAndValuesThatDoNotFitAreErrors) {
    struct Bad {
        const char* why;
        std::vector<rt::FieldDef> fields;
    };
    const std::vector<Bad> bad = {
        {"no fields", {}},
        {"unknown type", {{"A", 'X', 3, 0}}},
        {"zero width", {{"A", 'C', 0, 0}}},
        {"blank name", {{"", 'C', 2, 0}}},
        {"name too long", {{"ABCDEFGHIJK", 'C', 2, 0}}},
        {"duplicate", {{"A", 'C', 2, 0}, {"a", 'N', 2, 0}}},
        {"decimals", {{"A", 'N', 3, 2}}},
    };
    for (const Bad& k : bad) {
        RecordingErrors errors;
        EXPECT_FALSE(rt::dbCreate(path("bad"), k.fields)) << k.why;
        ASSERT_EQ(errors.errors.size(), 1u) << k.why;
        EXPECT_EQ(errors.errors[0].genCode, rt::EG_CREATE) << k.why;
        // The same structure cannot do better when tried again.
        EXPECT_FALSE(errors.errors[0].canRetry) << k.why;
        EXPECT_TRUE(errors.errors[0].canDefault) << k.why;
    }

    ASSERT_TRUE(rt::dbCreate(path("fit"), {{"N", 'N', 4, 1}, {"C", 'C', 2, 0}}));
    ASSERT_TRUE(rt::dbUseArea(true, path("fit"), "", false, false));
    rt::dbAppend();
    RecordingErrors errors;
    EXPECT_TRUE(rt::fieldPut(1, rt::Value::number(99.9, 1)));
    EXPECT_FALSE(rt::fieldPut(1, rt::Value(1000)));   // too wide
    EXPECT_FALSE(rt::fieldPut(1, rt::Value("12")));   // not a number
    EXPECT_FALSE(rt::fieldPut(2, rt::Value(1)));      // not a text
    rt::fieldGet("NOFIELD");
    ASSERT_EQ(errors.errors.size(), 4u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_DATAWIDTH);
    EXPECT_EQ(errors.errors[1].genCode, rt::EG_DATATYPE);
    EXPECT_EQ(errors.errors[2].genCode, rt::EG_DATATYPE);
    EXPECT_EQ(errors.errors[3].genCode, rt::EG_NOVAR);
    EXPECT_EQ(rt::fieldGet(1).num(), 99.9);  // unchanged by the refused values
}

TEST_F(Tables, ModulesCreateAndFillTablesByName) {
    rt::Value structure = rt::newArray({rt::newArray({rt::Value("NOMBRE"), rt::Value("C"), rt::Value(4), rt::Value(0)}),
                                        rt::newArray({rt::Value("CANT"), rt::Value("N"), rt::Value(3), rt::Value(0)})});
    rt::call("DBCREATE", {rt::Value(path("mod")), structure});
    rt::call("DBUSEAREA", {rt::Value(true), rt::Value(), rt::Value(path("mod")), rt::Value("MOD"), rt::Value(false),
                           rt::Value(false)});
    rt::call("DBAPPEND");
    rt::call("FIELDPUT", {rt::call("FIELDPOS", {rt::Value("cant")}), rt::Value(7)});
    rt::call("DBGOTOP");
    EXPECT_EQ(rt::call("FIELDGET", {rt::Value(2)}).num(), 7);
    EXPECT_FALSE(rt::call("EOF").logical());
    rt::call("DBSKIP");
    EXPECT_TRUE(rt::call("EOF").logical());
    EXPECT_EQ(rt::call("RECCOUNT").num(), 1);
    EXPECT_FALSE(rt::call("NETERR").logical());
}

// A table or index name that is a FIFO or a device is no file to create, open or index into:
// a create or open error at once (in a forked copy under a time-out: opened, a FIFO waits for
// ever for its other end).
TEST_F(Tables, FifosAndDevicesAreNoTables) {
    ASSERT_EQ(::mkfifo(path("pipe.dbf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("pipe.ntx").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", path("dev.dbf").c_str()), 0);
    rt::Value structure = rt::newArray({rt::newArray({rt::Value("N"), rt::Value("C"), rt::Value(4), rt::Value(0)})});
    rt::Value key = rt::newBlock([](rt::Args&) { return rt::Value("k"); });
    const struct {
        const char* what;
        std::function<void()> call;
        int genCode;
    } cases[] = {
        {"DBCREATE of a FIFO", [&] { rt::call("DBCREATE", {rt::Value(path("pipe")), structure}); }, rt::EG_CREATE},
        {"DBCREATE of a device", [&] { rt::call("DBCREATE", {rt::Value(path("dev")), structure}); }, rt::EG_CREATE},
        {"DBUSEAREA of a FIFO",
         [&] {
             rt::call("DBUSEAREA", {rt::Value(true), rt::Value(), rt::Value(path("pipe")), rt::Value("P"),
                                    rt::Value(true), rt::Value(true)});
         },
         rt::EG_OPEN},
        {"DBCREATEINDEX into a FIFO",
         [&] {
             rt::call("DBCREATE", {rt::Value(path("real")), structure});
             rt::call("DBUSEAREA", {rt::Value(true), rt::Value(), rt::Value(path("real")), rt::Value("R"),
                                    rt::Value(false), rt::Value(false)});
             rt::call("DBAPPEND");
             rt::call("DBCREATEINDEX", {rt::Value(path("pipe.ntx")), rt::Value("N"), key});
         },
         rt::EG_CREATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::runForked([&] {
                      ::alarm(5);
                      RecordingErrors errors;
                      c.call();
                      // 0 when right; else the number of errors past 10, or the wrong genCode.
                      if (errors.errors.size() != 1) return 10 + int(errors.errors.size());
                      return errors.errors[0].genCode == c.genCode ? 0 : errors.errors[0].genCode;
                  }),
                  "exit 0");
    }
}

}  // namespace

namespace {

// A number field's text is printf's "%.*f" of the number, right-aligned, without the sign of a
// negative number that rounds to zero: for numbers of every size, halves that are exact in
// binary and ones that are not, and more digits than the field keeps.
TEST(DbfNumbers, FieldTextIsTheNumberRoundedAsPrintfRoundsIt) {
    std::vector<double> numbers = {0.0,     -0.0,    0.125,  0.375,   1.005,   2.675,    -0.004,
                                   -0.005,  1250.0,  -1.5,   0.5,     2.5,     99999.995, 1e12,
                                   1e15 + 1, 4503599627370497.0, 9007199254740993.0, 123456789.125,
                                   1e-7,    -3.0e-3, 1e15 + 0.25, -1e14 - 0.375, 4503599627370496.5,
                                   70368744177664.01};
    std::mt19937_64 gen(11);
    for (int i = 0; i < 4000; ++i) {
        const int digits = static_cast<int>(gen() % 4);
        const double scale = std::pow(10.0, static_cast<double>(gen() % 14));
        double n = static_cast<double>(static_cast<long long>(gen() % 2000001) - 1000000) / scale;
        if (i % 3 == 0)  // texts with no more digits than a field keeps, as blocks carry them
            n = std::round(n * std::pow(10.0, digits)) / std::pow(10.0, digits);
        numbers.push_back(n);
    }
    for (double n : numbers) {
        for (int decimals = 0; decimals <= 4; ++decimals) {
            const rt::FieldDef f{"N", 'N', 40, decimals};
            char want[64];
            int len = std::snprintf(want, sizeof want, "%.*f", decimals, n);
            std::string text(want, static_cast<size_t>(len));
            if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
            text.insert(0, 40 - text.size(), ' ');
            std::string got(40, '?');
            ASSERT_EQ(rt::dbf::encode(f, rt::Value::number(n, decimals), got.data()), 0);
            ASSERT_EQ(got, text) << n << " with " << decimals;
        }
    }
}

}  // namespace

namespace {

// A text said to be in a number field's form is byte for byte what encode writes for the number
// it reads as, so writing it straight through changes nothing; texts of any other form are
// refused (they go through the number).
TEST(DbfNumbers, TextsInTheFieldFormAreWhatEncodeWrites) {
    struct Case {
        const char* text;
        int width, decimals;
        bool inForm;
    };
    const Case cases[] = {
        {"   1250.00", 10, 2, true},  {"  -1250.50", 10, 2, true},  {"      0.00", 10, 2, true},
        {"     -0.50", 10, 2, true},  {"         7", 10, 0, true},  {"0", 1, 0, true},
        {"     -0.00", 10, 2, false}, {"        -0", 10, 0, false}, {"   0007.50", 10, 2, false},
        {"       1.5", 10, 2, false}, {"      7.50", 9, 2, false},  {"       .50", 10, 2, false},
        {"      +7.5", 10, 1, false}, {"   12.50  ", 10, 2, false}, {"          ", 10, 0, false},
        {"     1e+03", 10, 0, false}, {"      7.  ", 10, 0, false}, {"  1 250.00", 10, 2, false},
        {"1234567890123456", 16, 0, false}, {"123456789012345", 15, 0, true},
        {"12345678901234.5", 16, 1, true},  {"12345678901234.56", 17, 2, false},
    };
    for (const Case& c : cases) {
        const rt::FieldDef f{"N", 'N', c.width, c.decimals};
        EXPECT_EQ(rt::dbf::numberInForm(f, c.text), c.inForm) << '"' << c.text << '"';
    }
    EXPECT_FALSE(rt::dbf::numberInForm({"C", 'C', 10, 0}, "      7.50"));

    // Random texts of digits, blanks, signs and points: every one in form round-trips.
    std::mt19937_64 gen(7);
    const char alphabet[] = "0123456789000999 -.";
    int inForm = 0;
    for (int i = 0; i < 200000; ++i) {
        const int width = 1 + static_cast<int>(gen() % 18);
        const int decimals = static_cast<int>(gen() % 4);
        std::string text(static_cast<size_t>(width), ' ');
        const size_t blanks = gen() % static_cast<size_t>(width);
        for (size_t k = blanks; k < text.size(); ++k) text[k] = alphabet[gen() % (sizeof alphabet - 1)];
        if (decimals > 0 && width > decimals && gen() % 2) text[text.size() - 1 - static_cast<size_t>(decimals)] = '.';
        const rt::FieldDef f{"N", 'N', width, decimals};
        if (!rt::dbf::numberInForm(f, text)) continue;
        ++inForm;
        std::string got(static_cast<size_t>(width), '?');
        ASSERT_EQ(rt::dbf::encode(f, rt::Value::number(std::strtod(text.c_str(), nullptr), decimals), got.data()), 0)
            << '"' << text << '"';
        ASSERT_EQ(got, text);
    }
    EXPECT_GT(inForm, 1000);
}

// A header patched in place: the record count (offset 4, 32 bits) or a field's width (offset
// 32 * (field + 1) + 16, 8 bits). Found by fuzzing: a count past the file's end made the index
// build reserve room for billions of keys, and a date field 3 wide took 8-byte dates past the
// end of the record.
TEST_F(Tables, TablesWhoseHeaderDoesNotFitTheFileAreRefused) {
    struct Patch {
        const char* why;
        size_t at;
        std::string bytes;
    };
    const std::vector<Patch> patches = {
        {"more records than the file holds", 4, std::string("\x03\xfe\xff\x7f", 4)},
        {"a negative record count", 4, std::string("\xff\xff\xff\xff", 4)},
        {"one record too many", 4, std::string("\x03\x00\x00\x00", 4)},
        {"a field past the record's end", 32 + 16, std::string("\xf0", 1)},
        {"a date field that is not 8 wide", 3 * 32 + 16, std::string("\x03", 1)},
    };
    for (const Patch& p : patches) {
        const std::string file = path("damaged");
        ASSERT_TRUE(rt::dbCreate(file, kFields));
        ASSERT_TRUE(rt::dbUseArea(true, file, "", false, false));
        rt::dbAppend();
        rt::dbAppend();
        rt::dbCloseAll();
        std::string bytes = testfiles::slurp(file + ".dbf");
        bytes.replace(p.at, p.bytes.size(), p.bytes);
        std::ofstream(file + ".dbf", std::ios::binary | std::ios::trunc) << bytes;

        RecordingErrors errors;
        EXPECT_FALSE(rt::dbUseArea(true, file, "", false, false)) << p.why;
        ASSERT_EQ(errors.errors.size(), 1u) << p.why;
        EXPECT_EQ(errors.errors[0].genCode, rt::EG_OPEN) << p.why;
        rt::dbCloseAll();
    }
    // The same table whole opens, with the trailing end mark or without it.
    const std::string file = path("whole");
    ASSERT_TRUE(rt::dbCreate(file, kFields));
    ASSERT_TRUE(rt::dbUseArea(true, file, "", false, false));
    rt::dbAppend();
    rt::dbCloseAll();
    std::string bytes = testfiles::slurp(file + ".dbf");
    if (!bytes.empty() && bytes.back() == '\x1a') bytes.pop_back();
    std::ofstream(file + ".dbf", std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(rt::dbUseArea(true, file, "", false, false));
    EXPECT_EQ(rt::dbRecCount(), 1);
}

}  // namespace
