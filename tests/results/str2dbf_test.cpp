// STR2DBF: the local table under temp, with and without its index, read back from disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "block_builder.h"
#include "rt/date.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "support/recording_errors.h"
#include "support/table_files.h"

namespace {

using testsupport::RecordingErrors;

// Each test runs in a fresh folder made with mkdtemp and used as the working directory, so
// STR2DBF's relative temp/ paths land inside it.
class Str2Dbf : public ::testing::Test {
protected:
    // Registration and the date epoch are process-wide, so they are set once for the whole suite.
    static void SetUpTestSuite() {
        rt::registerSurface();
        rt::setEpoch(2000);
    }
    void SetUp() override {
        char tmpl[] = "/tmp/str2dbf.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        previous_ = std::filesystem::current_path();
        // The temp subfolder must exist beforehand, because the table and its index are written
        // under it.
        std::filesystem::create_directory(dir_ + "/temp");
        std::filesystem::current_path(dir_);
        // A day-first format is set so that the check that STR2DBF leaves the format unchanged
        // means something.
        rt::setDateFormat("dd/mm/yyyy");
    }
    void TearDown() override {
        // Tables are closed before the old working directory is restored and the folder removed,
        // so no open file points into a deleted folder.
        rt::dbCloseAll();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    std::filesystem::path previous_;
};

// Column names mix case on purpose, since the stored name is read back as CODIGO. The logical
// column is declared three wide but stored one wide.
const std::vector<blocks::Field> kParams = {
    {'C', 4, 0, "codigo"}, {'N', 7, 2, "MONTO"}, {'D', 10, 0, "FECHA"}, {'L', 3, 0, "ACTIVO"}, {'C', 2, 0, "NOTA"}};

// Rows in wire form: codigo, monto, fecha (dd/mm/yyyy), activo (one byte), nota.
const std::string kRows = std::string("B002") + "  12.50" + "02/07/2024" + "1" + "x " +
                          "A001" + "    -.5" + "  /  /    " + "0" + "yy" +
                          "C003" + "      7" + "15/08/1999" + "1";  // the last row is short

TEST_F(Str2Dbf, FillsTheTableWithoutIndex) {
    RecordingErrors errors;
    // STR2DBF returns nil; the third argument, false, asks for no index.
    EXPECT_TRUE(rt::call("STR2DBF", {rt::Value(blocks::block(kParams, kRows)), rt::Value("params"),
                                     rt::Value(false)}).isNil());
    EXPECT_TRUE(errors.errors.empty());
    EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");
    // Open, selected, under the table name; no index.
    EXPECT_EQ(rt::aliasOf(), "PARAMS");
    // Order number 0 means no controlling index is open.
    EXPECT_EQ(rt::ordNumber(), 0);
    EXPECT_FALSE(std::filesystem::exists("temp/params.ntx"));
    rt::dbGoTop();
    // Fields are read from the open table: the monto text becomes 12.5, the date text becomes 2
    // July 2024, and "1" becomes true.
    EXPECT_EQ(rt::fieldGet("CODIGO").text(), "B002");
    EXPECT_EQ(rt::fieldGet("MONTO").num(), 12.5);
    EXPECT_TRUE(rt::fieldGet("FECHA").same(rt::Value(rt::makeDate(2024, 7, 2))));
    EXPECT_TRUE(rt::fieldGet("ACTIVO").logical());
    rt::dbCloseAll();

    // After closing, the file is read back from disk without the table engine.
    testfiles::Dbf d = testfiles::readDbf("temp/params.dbf");
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.fields.size(), 5u);
    EXPECT_EQ(d.fields[0].name, "CODIGO");
    EXPECT_EQ(d.fields[1].type, 'N');
    EXPECT_EQ(d.fields[1].width, 7);
    EXPECT_EQ(d.fields[1].decimals, 2);
    EXPECT_EQ(d.fields[2].type, 'D');
    EXPECT_EQ(d.fields[3].type, 'L');
    EXPECT_EQ(d.fields[3].width, 1);
    ASSERT_EQ(d.records, 3);
    EXPECT_EQ(d.rows[0], std::string("B002") + "  12.50" + "20240702" + "T" + "x ");
    // Numbers are right-aligned with two decimals, so "    -.5" is stored as "  -0.50". The blank
    // date "  /  /    " is stored as eight spaces, and "0" is stored as F.
    EXPECT_EQ(d.rows[1], std::string("A001") + "  -0.50" + "        " + "F" + "yy");
    // The short last row: the fields it does not reach stay blank.
    EXPECT_EQ(d.rows[2], std::string("C003") + "   7.00" + "20990815" + "T" + "  ");
    // The file must end with a 0x1A byte after the last record.
    EXPECT_TRUE(d.endsWith1A);
}

TEST_F(Str2Dbf, BuildsTheIndexOnCodigoWhenTheFlagIsLeftOut) {
    std::string rows;
    std::vector<std::string> codes;
    for (int i = 0; i < 300; ++i) {
        char code[8];
        // Since 37 and 300 share no factor, (i * 37) % 300 visits every code from 0000 to 0299
        // exactly once in scrambled order: i = 1 gives 0037, and i = 9 gives 0033.
        std::snprintf(code, sizeof code, "%04d", (i * 37) % 300);
        codes.push_back(code);
        rows += std::string(code) + "   1.00" + "01/01/2024" + "1" + "  ";
    }
    RecordingErrors errors;
    // With the third argument left out, an index on CODIGO is built and made the controlling
    // order.
    rt::call("STR2DBF", {rt::Value(blocks::block(kParams, rows)), rt::Value("params")});
    EXPECT_TRUE(errors.errors.empty());
    EXPECT_EQ(rt::aliasOf(), "PARAMS");
    EXPECT_EQ(rt::ordNumber(), 1);
    // The controlling order runs by CODIGO.
    std::vector<std::string> walked;
    // Walking from the top in index order must give the codes sorted.
    for (rt::dbGoTop(); !rt::dbEof(); rt::dbSkip()) walked.emplace_back(rt::fieldGet("CODIGO").text());
    std::vector<std::string> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(walked, sorted);
    rt::dbCloseAll();

    testfiles::Ntx n = testfiles::readNtx("temp/params.ntx");
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.signature, 6u);
    EXPECT_EQ(n.keyText, "(cDbfFile)->CODIGO");
    // The key size matches CODIGO's width of 4 characters, and keys are not marked unique.
    EXPECT_EQ(n.keySize, 4u);
    EXPECT_FALSE(n.unique);
    ASSERT_EQ(n.keys.size(), 300u);
    for (size_t i = 0; i < n.keys.size(); ++i) {
        EXPECT_EQ(n.keys[i].key, sorted[i]);
        // Each key points at the record holding its code; record numbers start at 1, so record
        // recNo holds codes[recNo - 1].
        EXPECT_EQ(codes[n.keys[i].recNo - 1], sorted[i]);
    }
}

TEST_F(Str2Dbf, FailuresAreRunTimeErrors) {
    struct Case {
        const char* what;
        std::string reply;
        bool index;
        int genCode;
    };
    const std::vector<Case> cases = {
        {"ERROR reply", "ERROR: no such table", false, rt::EG_BOUND},
        {"empty reply: no fields", "", false, rt::EG_CREATE},
        {"negative field count", blocks::i16(-2) + blocks::i16(0), false, rt::EG_CREATE},
        {"descriptors cut", blocks::worked().substr(0, 9), false, rt::EG_BOUND},
        {"unknown type letter", blocks::block({{'X', 3, 0, "CODIGO"}}, "abc"), false, rt::EG_CREATE},
    };
    // Each failure raises its listed error and leaves neither an open area named PARAMS nor a
    // table file.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RecordingErrors errors;
        rt::call("STR2DBF", {rt::Value(k.reply), rt::Value("params"), rt::Value(k.index)});
        ASSERT_FALSE(errors.errors.empty());
        EXPECT_EQ(errors.errors[0].genCode, k.genCode);
        EXPECT_EQ(rt::areaOf("PARAMS"), 0);
        EXPECT_FALSE(std::filesystem::exists("temp/params.dbf"));
    }
    // With the index and no CODIGO column the table is made but the index is not.
    RecordingErrors errors;
    // The index flag is left out, so an index is wanted, but there is no CODIGO column to build it
    // on.
    rt::call("STR2DBF", {rt::Value(blocks::block({{'C', 2, 0, "OTRO"}}, "ab")), rt::Value("params")});
    EXPECT_FALSE(errors.errors.empty());
    // The table still stays open; only the index is missing.
    EXPECT_NE(rt::areaOf("PARAMS"), 0);
    EXPECT_EQ(rt::ordNumber(), 0);
}

TEST_F(Str2Dbf, ABlockOfManyEmptyDateFieldsDoesNotMultiplyIntoRecords) {
    // A one-byte field and 32766 date fields of width 0: each of 30,000 row bytes would be a
    // record of 32767 values (some 23 GB decoded, a table of 8 GB from half a megabyte).
    // Refused before any table is created.
    std::vector<blocks::Field> fields = {{'C', 1, 0, "A"}};
    for (int i = 1; i < 32767; ++i) fields.push_back({'D', 0, 0, "D" + std::to_string(i)});
    RecordingErrors errors;
    rt::call("STR2DBF", {rt::Value(blocks::block(fields, std::string(30000, 'x'))), rt::Value("params"),
                         rt::Value(false)});
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_BOUND);
    EXPECT_FALSE(std::filesystem::exists("temp/params.dbf"));
}

TEST_F(Str2Dbf, AnOpenTableMustBeClosedBeforeItIsMadeAgain) {
    std::string b = blocks::worked();
    rt::call("STR2DBF", {rt::Value(b), rt::Value("params"), rt::Value(false)});
    ASSERT_NE(rt::areaOf("PARAMS"), 0);
    {
        RecordingErrors errors;
        // The same table is still open from the first call, so making it again fails with a create
        // error.
        rt::call("STR2DBF", {rt::Value(b), rt::Value("params"), rt::Value(false)});
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_EQ(errors.errors[0].genCode, rt::EG_CREATE);
        EXPECT_EQ(errors.errors[0].osCode, 32);
    }
    // Closing the area by its alias lets the third call succeed, and the table then holds the two
    // records of the worked block.
    rt::dbSelectArea(std::string_view("params"));
    rt::dbCloseArea();
    RecordingErrors errors;
    rt::call("STR2DBF", {rt::Value(b), rt::Value("params"), rt::Value(false)});
    EXPECT_TRUE(errors.errors.empty());
    EXPECT_EQ(rt::dbRecCount(), 2);
}

}  // namespace
