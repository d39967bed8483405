// The model tables checked against the grouped description of the codes: rows that share
// codes, rows described as another row with changes, and the common tail columns.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "print/printer_models.h"
#include "rt/registry.h"

namespace {

using Codes = std::vector<std::string>;

std::vector<int> rows(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<int> out;
    for (auto [a, b] : ranges)
        for (int r = a; r <= b; ++r) out.push_back(r);
    return out;
}

// Columns 3 to 13 of every model row, from the grouped lists.
std::map<int, Codes> headColumns() {
    // Builds the expected columns 3 to 13 for each row number, keyed 1 to 121. Each code is
    // written as decimal byte values separated by blanks, and an empty string means the column is
    // empty.
    std::map<int, Codes> g;
    // Gives each listed row the same 11 codes. If a row is given twice, a non-fatal failure is
    // reported, and the later call replaces the earlier codes.
    auto put = [&](std::vector<int> rs, Codes c) {
        for (int r : rs) {
            EXPECT_FALSE(g.count(r)) << "row " << r << " listed twice";
            g[r] = c;
        }
    };
    // This set is shared by rows 1, 3, 54, 87, 95, 98, 117 and 118.
    const Codes pcl1 = {"12", "27 40 115 52 66", "27 40 115 48 66", "27 38 100 68", "27 38 100 64",
                        "27 40 115 49 83", "27 40 115 48 83", "27 40 115 43 49 85 27 40 115 54 86",
                        "27 40 115 48 85 27 40 115 49 50 86", "27 38 107 50 83", "27 38 107 48 83"};
    // rows() expands inclusive pairs in order, so {{117, 118}} yields 117 and 118, and {{1, 1}}
    // yields just 1.
    put(rows({{1, 1}, {3, 3}, {54, 54}, {87, 87}, {95, 95}, {98, 98}, {117, 118}}), pcl1);
    put({2}, {"27 61", "155 49 109", "155 48 109", "155 52 109", "155 24 109", "155 51 109",
              "155 24 109", "140", "139", "155 48 76 155 50 75", "155 48 76 155 48 75"});
    put({4}, {"", "", "", "27 91 52 109", "27 91 48 109", "", "", "", "", "27 91 52 119",
              "27 91 49 119"});
    put({5}, {"17", "27 71", "27 72", "27 45 1", "27 45 0", "27 77", "27 80", "27 83 0", "27 84",
              "15", "18"});
    put({6, 99, 104}, {"27 64", "27 71", "27 72", "27 45 1", "27 45 0", "27 52", "27 53",
                       "27 83 0", "27 84", "27 103", "27 80"});
    put({7}, {"17", "", "", "", "", "", "", "", "", "27 77", "27 80"});
    put({8}, {"64 82 69 83 69 84 59", "64 70 79 78 84 32 77 88", "64 70 79 78 84 32 77 88 57 59",
              "64 85 76 79 78 59", "64 85 76 79 70 70 59", "", "", "", "", "",
              "64 70 79 78 84 32 77 88 57 59"});
    put({9}, {"17", "27 33", "27 34", "27 88", "27 89", "", "", "", "", "27 81", "27 78"});
    put({10, 24, 64}, {"12", "27 40 115 52 66", "27 40 115 48 66", "27 38 100 68", "27 38 100 64",
                       "27 40 115 49 83", "27 40 115 48 83", "", "", "27 38 107 50 83",
                       "27 38 107 48 83"});
    // This set is shared by rows 11, 42, 61 to 63, 67, 69, 86, 101, 102, 105 to 109 and 111 to
    // 114.
    const Codes star = {"17", "27 71", "27 72", "27 45 1", "27 45 0", "", "", "27 83 0", "27 84",
                        "15", "18"};
    put(rows({{11, 11}, {42, 42}, {61, 63}, {67, 67}, {69, 69}, {86, 86}, {101, 102}, {105, 109},
              {111, 114}}),
        star);
    put({12}, {"17 27 26 83", "27 79", "27 38", "27 73", "27 74", "", "", "", "", "27 77",
               "27 80"});
    put({13, 93, 115}, {"17 27 13 80", "27 70", "27 38", "27 69", "27 82", "", "", "", "",
                        "27 31 9", "27 31 13"});
    // This set covers rows 14 to 20, 22, 25 to 37, 40, 41, 43, 75, 76, 94, 97, 103 and 121.
    const Codes escp = {"27 64", "27 71", "27 72", "27 45 1", "27 45 0", "27 52", "27 53",
                        "27 83 0", "27 84", "15", "27 80 18"};
    put(rows({{14, 20}, {22, 22}, {25, 37}, {40, 41}, {43, 43}, {75, 76}, {94, 94}, {97, 97},
              {103, 103}, {121, 121}}),
        escp);
    put({21, 110}, {"27 64", "27 69", "27 70", "27 45 1", "27 45 0", "27 52", "27 53", "27 83 0",
                    "27 84", "15", "18"});
    put({23}, {"27 69 27 38 108 48 79", "27 40 115 52 66", "27 40 115 48 66", "27 38 100 68",
               "27 38 100 64", "27 40 115 49 83", "27 40 115 48 83", "", "", "27 38 107 50 83",
               "27 38 107 49 50 72"});
    put({38, 116}, {"27 64", "27 71", "27 72", "27 45 1", "27 45 0", "", "", "27 83 0", "27 84",
                    "15", "18"});
    put({39}, {"27 64", "27 71", "27 72", "27 45 1", "27 45 0", "27 52", "27 53", "27 83 0",
               "27 84", "15", "18"});
    put({44, 45, 96}, {"27 64", "27 69 1", "27 69 0", "27 45 1", "27 45 0", "27 52", "27 53",
                       "27 83 0", "27 84", "15", "27 80 18"});
    put({46, 47}, {"27 26 73", "27 71", "27 72", "27 45 1", "27 45 0", "27 52", "27 53", "27 83 0",
                   "27 84", "27 15", "27 80"});
    put({48}, {"27 69", "27 40 115 52 66", "27 40 115 48 66", "27 38 100 68", "27 38 100 64",
               "27 40 115 49 83", "27 40 115 48 83", "", "", "27 38 107 56 72",
               "27 38 107 49 50 72"});
    // r49 is the base that several rows below are described from. Vector index i holds column i +
    // 3, so index 0 is column 3 and index 10 is column 13.
    const Codes r49 = {"27 69", "27 40 115 52 66", "27 40 115 48 66", "27 38 100 68",
                       "27 38 100 64", "27 40 115 49 83", "27 40 115 48 83",
                       "27 40 115 43 49 85 27 40 115 54 86", "27 40 115 48 85 27 40 115 49 50 86",
                       "27 38 107 56 72", "27 38 107 49 50 72"};
    put({49, 52, 57, 58, 59}, r49);
    // x is reused and never reset between rows. Row 51/85 is r49 with only column 3 changed,
    // because the second assignment overwrites the first.
    Codes x = r49;
    x[0] = "27 69 27 38 108 49 79";
    put({50}, x);
    x[0] = "27 69 27 38 108 48 79";
    put({51, 85}, x);
    // r53 is r49 with columns 12 and 13 replaced. Rows 55, 56, 80 and 119 are built from it.
    Codes r53 = r49;
    r53[9] = "27 38 107 50 83";
    r53[10] = "27 38 107 48 83";
    put({53}, r53);
    // Row 55 is r53 with columns 3 and 13 changed. Row 56 then changes column 3 again but keeps
    // row 55's column 13.
    x = r53;
    x[0] = "27 69 27 38 108 49 79";
    x[10] = "27 38 107 49 50 72";
    put({55}, x);
    x[0] = "27 69 27 38 108 48 79";
    put({56}, x);
    put({60}, {"27 69", "27 40 115 49 66", "27 40 115 48 66", "27 38 100 68", "27 38 100 64", "",
               "", "", "", "27 38 107 50 83", "27 38 107 48 83"});
    put({65}, {"", "27 71", "27 72", "27 45 1", "27 45 0", "", "", "27 83 0", "27 84", "15", "18"});
    put({66}, {"27 63", "27 71", "27 72", "27 45 1", "27 45 0", "27 52", "27 53", "27 83 0",
               "27 84", "15", "18"});
    put({68}, {"27 112 27 53", "27 69", "27 70", "27 45 1", "27 45 0", "", "", "", "", "15", "18"});
    put({70, 71}, {"", "27 69", "27 70", "27 45 1", "27 45 0", "", "", "", "", "", "15"});
    put({72}, {"17", "27 69", "27 70", "27 45 1", "27 45 0", "", "", "", "", "15", "18"});
    put({73, 74}, {"17", "", "", "", "", "", "", "", "", "31", "29"});
    put({77}, {"27 91 54 126", "27 91 61 122", "27 91 62 122", "27 91 52 109", "27 91 48 109", "",
               "", "", "", "27 91 54 119", "27 91 52 119"});
    put({78}, {"27 61", "27 69", "27 70", "27 45", "27 39", "", "", "", "", "27 15", "27 83"});
    put({79}, {"", "", "", "", "", "", "", "", "", "27 93 72", "27 93 76"});
    // Row 80 is r53 with columns 6 and 7 exchanged.
    x = r53;
    std::swap(x[3], x[4]);
    put({80}, x);
    put({81}, {"", "27 71", "27 72", "27 45 49", "27 45 48", "", "", "27 83 0", "27 84", "15",
               "18"});
    put({82}, {"", "27 69", "27 70", "27 45 1", "27 45 0", "27 37 71", "27 37 72", "", "", "15",
               "18"});
    put({83}, {"", "", "", "27 85", "27 86", "", "", "", "", "27 66", "27 54"});
    put({84}, {"", "27 69", "27 70", "", "", "", "", "", "", "15", "18"});
    put({88, 89, 90, 91, 92}, {"17 27 64", "27 71", "27 72", "27 45 1", "27 45 0", "27 52",
                               "27 53", "27 83 0", "27 84", "15", "27 80"});
    put({100}, {"27 64", "27 33 3", "27 33 2", "27 0", "27 9", "27 3", "27 4", "27 83 0", "27 84",
                "27 91 4 119", "27 91 1 119"});
    // Row 119 is r53 with columns 10 and 11 replaced.
    x = r53;
    x[7] = "27 42 112 45 49 53 89";
    x[8] = "27 42 112 43 49 53 89";
    put({119}, x);
    // Row 120 has all 11 head columns empty.
    put({120}, Codes(11, ""));
    // The test checks that the map holds 121 keys. A row left out here therefore shows up as a
    // size mismatch rather than a silent empty entry.
    return g;
}

// Columns 14 to 28 (29) of a model row.
Codes tailColumns(int row) {
    // These are the 15 codes for columns 14 to 28 of most rows. The three entries that are one
    // blank must stay a blank, not become empty.
    const Codes common = {"27 87 1 18 27 80", "27 87 1 18 27 77", "27 87 1 15 27 80",
                          "27 87 0 18 27 80", "27 87 0 18 27 77", "27 87 0 18 27 103",
                          "27 87 0 27 80 15", "27 87 0 27 77 15", "27 106 30", "27 106 4", " ",
                          " ", " ", "27 67 4", "12"};
    // Rows 44, 45 and 96 share their own tail. Index 10 (column 24) differs for row 96, and index
    // 13 (column 27) is empty for 44, one code for 45 and two blanks for 96.
    if (row == 44 || row == 45 || row == 96) {
        return {"27 33 48", "27 33 32", "27 33 33", "27 33 27", "27 33 2", "27 33 2", "27 33 1",
                "27 33 1", "27 75 23", "27 75 1", row == 96 ? "27 51 16" : "27 51 18",
                "27 114 1", "27 114 0", row == 44 ? "" : row == 45 ? "29 86 48" : "  ",
                "27 100"};
    }
    // Row 120 has 29 columns, so its tail runs from column 14 to 29: 16 empty entries.
    if (row == 120) return Codes(16, "");
    // Row 121 also has 29 columns. It keeps the common codes for columns 14 to 26, then has a
    // blank, a blank and an empty string for columns 27 to 29.
    if (row == 121) {
        Codes c(common.begin(), common.begin() + 13);
        c.insert(c.end(), {" ", " ", ""});
        return c;
    }
    return common;
}

// Indexing is 1-based, with column 1 as the row number and column 2 as the name. The codes run
// from column 3 to size() inclusive. A 28-column row gives 26 strings: 11 head and 15 tail.
Codes rowCodes(const rt::ArrayRef& row) {
    Codes out;
    for (size_t i = 3; i <= row->size(); ++i) out.emplace_back(row->at(i).text());
    return out;
}

// Each row must equal its head codes followed by its tail codes, and must carry its own number in
// column 1.
TEST(PrinterModels, EveryModelRowMatchesTheGroupedCodes) {
    auto table = print::getPrn();
    // The model table is expected to have exactly 121 rows.
    ASSERT_EQ(table->size(), 121u);
    auto heads = headColumns();
    // Together with put()'s duplicate check, this size check means every row from 1 to 121 was
    // listed.
    ASSERT_EQ(heads.size(), 121u);
    for (int r = 1; r <= 121; ++r) {
        const auto& row = table->at(r).array();
        ASSERT_TRUE(row) << r;
        EXPECT_EQ(row->at(1).num(), r);
        // Only rows 120 and 121 have the extra 29th column.
        EXPECT_EQ(row->size(), r >= 120 ? 29u : 28u) << "row " << r;
        // heads[r] would insert an empty entry for a missing row, but the size check above has
        // already ruled that out.
        Codes want = heads[r];
        Codes tail = tailColumns(r);
        want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(rowCodes(row), want) << "row " << r;
    }
}

// The names are compared byte for byte. Trailing blanks and accented letters must survive, and
// rows 110 and 111 carry the same name.
TEST(PrinterModels, NamesKeepTheirBlanksAndAccents) {
    auto table = print::getPrn();
    const std::map<int, std::string> names = {
        {1, "Brother HL-8 LaserAS"}, {18, "Epson FX-80/FX-80+/FX-100/FX-100+"},
        {84, "Oki Plug&Play 82A"},   {96, "SAMSUNG SRP-270 SERIES "},
        {110, "Star SG-10"},         {111, "Star SG-10"},
        {120, "Genérica sólo texto"}, {121, "Genérica "}};
    // The name is in column 2 of each row.
    for (auto& [r, name] : names) EXPECT_EQ(table->at(r).array()->at(2).text(), name) << r;
}

// The dialog table has 8 rows. Row 3 repeats model 18, row 7 repeats model 120, and rows 1/2 and
// 5/6 have equal codes.
TEST(PrinterModels, DialogTableReusesModelRowsWhereItSaysSo) {
    auto dialog = print::localGetPrn();
    auto models = print::getPrn();
    ASSERT_EQ(dialog->size(), 8u);
    auto row = [&](const rt::ArrayRef& t, int r) { return t->at(r).array(); };
    EXPECT_EQ(rowCodes(row(dialog, 3)), rowCodes(row(models, 18)));
    EXPECT_EQ(row(dialog, 3)->at(2).text(), row(models, 18)->at(2).text());
    EXPECT_EQ(rowCodes(row(dialog, 7)), rowCodes(row(models, 120)));
    // Dialog row 7 keeps model 120's 29 columns, not just its codes.
    EXPECT_EQ(row(dialog, 7)->size(), 29u);
    EXPECT_EQ(rowCodes(row(dialog, 1)), rowCodes(row(dialog, 2)));
    EXPECT_EQ(rowCodes(row(dialog, 5)), rowCodes(row(dialog, 6)));
    // Model 96's name ends with a blank, but dialog row 6 has no trailing blank.
    EXPECT_EQ(row(dialog, 6)->at(2).text(), "SAMSUNG SRP-270 SERIES");
    // The columns where rows 1/2, 8, 4 and 5/6 differ.
    struct Diff {
        int column;
        const char *r1, *r8, *r4, *r5;
    };
    // Column 28 is "12" in every checked row, so it is not one of the differing columns.
    const Diff diffs[] = {{4, "27 51 2", "27 51 17", "27 51 17", "27 51 17"},
                          {11, "29 33 16", "29 33 16", "27 33 16", "27 33 48"},
                          {13, "27 77 48", "27 77 48", "27 33 40", "27 33 40"},
                          {22, "27 106 30", "27 106 30", "27 45 1", "27 45 1"},
                          {23, "27 33 128", "27 33 128", "27 45 0", "27 45 0"},
                          {28, "12", "12", "12", "12"}};
    for (const Diff& d : diffs) {
        EXPECT_EQ(row(dialog, 1)->at(d.column).text(), d.r1) << d.column;
        EXPECT_EQ(row(dialog, 8)->at(d.column).text(), d.r8) << d.column;
        EXPECT_EQ(row(dialog, 4)->at(d.column).text(), d.r4) << d.column;
        EXPECT_EQ(row(dialog, 5)->at(d.column).text(), d.r5) << d.column;
    }
    // Column 1 of each dialog row holds its own row number.
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(row(dialog, r)->at(1).num(), r);
}

// Changes made to one returned table must not show up in the next call's result. The test
// therefore requires getPrn to build fresh arrays on every call, not return one shared array.
TEST(PrinterModels, EveryCallBuildsAFreshTable) {
    auto first = print::getPrn();
    // This writes over column 3 of row 18, and the next line empties row 1.
    first->at(18).array()->at(3) = "changed";
    first->at(1) = rt::Value();
    auto second = print::getPrn();
    // "27 64" is row 18's original column 3, from the escp set.
    EXPECT_EQ(second->at(18).array()->at(3).text(), "27 64");
    EXPECT_TRUE(second->at(1).isArray());
}

// The function is registered on the surface and can be called by the lowercase name "getprn". It
// returns the same 121-row table.
TEST(PrinterModels, OfferedByName) {
    rt::registerSurface();
    rt::Value t = rt::call("getprn");
    ASSERT_TRUE(t.isArray());
    EXPECT_EQ(t.array()->size(), 121u);
}

}  // namespace
