// The escape-code list: items parsed from stored list texts, the held list built at opening and
// taken over from a printer model, and the list written back out.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "print/esc_codes.h"
#include "print/printer_models.h"
#include "rt/registry.h"

namespace {

using print::kEscCodeCount;

// Builds the expected held list from each name entry's default code, in the order escCodeNames
// gives them. The tests compare the loader's fallback against this list, not against literals.
std::vector<std::string> defaultCodes() {
    std::vector<std::string> codes;
    for (const print::EscCodeName& n : print::escCodeNames()) codes.emplace_back(n.defaultCode);
    return codes;
}

// Records what a model or station change writes into the dialog.
struct FakeControls : print::EscCodeControls {
    // Keyed by the 1-based position that setEscCodes passes, so texts[i] holds held code i-1.
    std::map<size_t, std::string> texts;
    std::map<size_t, bool> enabled;
    // Holds both the text and the number passed, so a test can check that they agree. It stays
    // empty when no model row applies.
    std::optional<std::pair<std::string, int>> columns;
    std::optional<std::string> eol, cut;

    void setCodeText(size_t i, const std::string& t) override { texts[i] = t; }
    void setCodeEnabled(size_t i, bool on) override { enabled[i] = on; }
    void setColumns(const std::string& t, int v) override { columns = {t, v}; }
    void setEolText(const std::string& t) override { eol = t; }
    void setCutText(const std::string& t) override { cut = t; }
};

TEST(EscCodeItem, ParsesTheCodeTextAfterTheFirstAssignment) {
    struct Case {
        const char* item;
        std::optional<std::string> code;
    };
    // The code is what follows the first ":=", with CHR( ) wrappers removed in any letter case and
    // runs of blanks, tabs, CR and LF squeezed to one space and trimmed. No ":=" at all gives
    // nullopt, while nothing after ":=" gives an empty code.
    const Case cases[] = {
        {"cINIT_PRINTER:=27 64", "27 64"},
        {"cINIT_PRINTER:=CHR(27) CHR(64)", "27 64"},
        {"cINIT_PRINTER:=chr(27) Chr(64)", "27 64"},
        {"cINIT_PRINTER:=  27  64 ", "27 64"},
        {"cINIT_PRINTER:=27    64", "27 64"},
        {"cINIT_PRINTER:=\t\r\n27 64", "27 64"},
        {"cINIT_PRINTER:=27 64:=29 86", "27 64"},
        {"cINIT_PRINTER:==27 64", "=27 64"},  // only the two characters ":=" separate
        {"cINIT_PRINTER:=", ""},
        {":=27", "27"},
        {"cINIT_PRINTER=27 64", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the item names the failing case in the report.
    for (const Case& c : cases) EXPECT_EQ(print::parseEscItem(c.item), c.code) << c.item;
}

TEST(EscCodeLoad, AnEmptyStoredListGivesTheDefaultCodes) {
    // Each blank-only text must reset the whole list to the defaults, whatever an earlier load
    // left.
    for (const char* stored : {"", "   ", " \t\r\n "}) {
        print::loadEscCodes(stored);
        EXPECT_EQ(print::heldEscCodes(), defaultCodes()) << '"' << stored << '"';
    }
    // Pins the last position, so a shorter or reordered default table shows up here.
    EXPECT_EQ(print::heldEscCodes().back(), "27 106 30");
    EXPECT_EQ(print::defaultEscCodeList().substr(0, 48),
              "cINIT_PRINTER:=27 64,cINCHLINESPACING:=27 51 45,");
}

TEST(EscCodeLoad, ReadsTwentyPositionsWhateverTheStoredListHolds) {
    // Items without ":=" are skipped and the next ones move up; positions the list does not
    // reach keep their default codes; items past the twentieth are not read.
    print::loadEscCodes("a:=1,junk,b:=CHR(2),,c:=3");
    // Worked example: the text splits into five items. "junk" and the empty item have no ":=", so
    // only 1, 2 and 3 fill positions 0 to 2, and every later position keeps its default.
    std::vector<std::string> want = defaultCodes();
    want[0] = "1";
    want[1] = "2";
    want[2] = "3";
    EXPECT_EQ(print::heldEscCodes(), want);

    std::string many;
    // Twenty-five items "x:=1," to "x:=25,"; the final comma leaves an empty item after them.
    for (int i = 1; i <= 25; ++i) many += "x:=" + std::to_string(i) + ",";
    print::loadEscCodes(many);
    ASSERT_EQ(print::heldEscCodes().size(), kEscCodeCount);
    EXPECT_EQ(print::heldEscCodes().front(), "1");
    EXPECT_EQ(print::heldEscCodes().back(), "20");

    // Only the first 2048 characters count: an item cut there keeps what stands before.
    print::loadEscCodes("a:=" + std::string(2043, ' ') + "27 64 29");
    // Worked example: "a:=" is 3 characters and the blanks 2043 more, 2046 in all. The
    // 2048-character cut keeps "27" of "27 64 29", and trimming leaves just "27".
    EXPECT_EQ(print::heldEscCodes().front(), "27");
}

TEST(EscCodeWrite, TwentyNamedItemsWithoutAFinalComma) {
    // An empty load written straight back must equal the default list exactly, names included.
    print::loadEscCodes("");
    EXPECT_EQ(print::writeEscCodes(), print::defaultEscCodeList());

    print::loadEscCodes("a:=CHR(27)  CHR(64) ,b:=1");
    std::string list = print::writeEscCodes();
    // The written name comes from the position, not from the stored item: "a" becomes
    // cINIT_PRINTER, and "CHR(27)  CHR(64) " is written cleaned as "27 64".
    EXPECT_EQ(list.substr(0, 45), "cINIT_PRINTER:=27 64,cINCHLINESPACING:=1,cLEF");
    // The untouched last position still writes its default code.
    EXPECT_EQ(list.substr(list.size() - 28), ",cSTYLE_UNDERLINE:=27 106 30");
    EXPECT_NE(list.back(), ',');
    // What is written reads back to the same held list.
    std::vector<std::string> held = print::heldEscCodes();
    print::loadEscCodes(list);
    EXPECT_EQ(print::heldEscCodes(), held);
}

TEST(EscCodeWrite, TypedCodesEnterTheHeldListCleaned) {
    // Entries not set here stay empty strings.
    std::array<std::string, kEscCodeCount> entries;
    entries[0] = "27,64";  // a comma would end the item: it reads as the blank it means
    entries[1] = " chr(27) chr(51)  chr(2) ";
    // An explicit empty entry stays empty; it does not fall back to the default the way an empty
    // stored list does.
    entries[2] = "";
    print::takeTypedEscCodes(entries);
    EXPECT_EQ(print::heldEscCodes()[0], "27 64");
    EXPECT_EQ(print::heldEscCodes()[1], "27 51 2");
    EXPECT_EQ(print::heldEscCodes()[2], "");
    EXPECT_EQ(print::writeEscCodes().substr(0, 60),
              "cINIT_PRINTER:=27 64,cINCHLINESPACING:=27 51 2,cLEFT_JUSTIFI");
}

TEST(EscCodeModel, TakesTheModelRowsCodesAndColumns) {
    // Model p is read from the table's row p-1.
    const rt::ArrayRef table = print::localGetPrn();
    for (int p = 1; p <= 8; ++p) {
        print::loadEscCodes("");
        FakeControls ui;
        print::setEscCodes(p, ui);
        ASSERT_TRUE(ui.columns) << p;
        // Model 2 gives 30 columns and every other model 42; the text and the number must match.
        EXPECT_EQ(ui.columns->first, p == 2 ? "30" : "42") << p;
        EXPECT_EQ(ui.columns->second, p == 2 ? 30 : 42) << p;
        const rt::ArrayRef& row = table->items[p - 1].array();
        ASSERT_EQ(print::heldEscCodes().size(), kEscCodeCount);
        for (size_t i = 1; i <= kEscCodeCount; ++i) {
            // Code i is the row's item i+1, so code 1 is at index 2.
            EXPECT_EQ(print::heldEscCodes()[i - 1], std::string(row->items[i + 1].text()))
                << p << " " << i;
            EXPECT_EQ(ui.texts[i], print::heldEscCodes()[i - 1]);
            // Only model 8 leaves the code entries enabled.
            EXPECT_EQ(ui.enabled[i], p == 8) << p << " " << i;
        }
        EXPECT_EQ(ui.texts.size(), kEscCodeCount);  // the 21st code has no entry
    }
    // Row 7 ("Genérica sólo texto") empties every code.
    FakeControls ui;
    // Starts from model 8's list, left by the loop, to show that model 7 overwrites each position.
    print::setEscCodes(7, ui);
    EXPECT_EQ(print::heldEscCodes(), std::vector<std::string>(kEscCodeCount, ""));
    // Empty codes are still written with their names.
    EXPECT_EQ(print::writeEscCodes().substr(0, 36), "cINIT_PRINTER:=,cINCHLINESPACING:=,c");
}

TEST(EscCodeModel, NoModelRowChangesNothing) {
    print::loadEscCodes("");
    // 0, 9 and -1 lie outside the table's rows 1 to 8. The dialog must get nothing and the held
    // list keep its defaults.
    for (int p : {0, 9, -1}) {
        FakeControls ui;
        print::setEscCodes(p, ui);
        EXPECT_FALSE(ui.columns);
        EXPECT_TRUE(ui.texts.empty());
    }
    EXPECT_EQ(print::heldEscCodes(), defaultCodes());
}

TEST(EscCodeSurface, SplitterAndCodeConverterByName) {
    // Registers the host functions so rt::call can find them by name.
    rt::registerSurface();
    struct Case {
        const char* codes;
        const char* bytes;
    };
    // Codes may be split by blanks or commas, runs of blanks count as one separator, and an empty
    // text gives no bytes.
    const Case cases[] = {{"27 64", "\x1b@"}, {"27,64", "\x1b@"}, {"  27   64  ", "\x1b@"},
                          {"", ""}, {"10", "\n"}};
    for (const Case& c : cases)
        EXPECT_EQ(rt::call("_CHAR2ASC", {rt::Value(c.codes)}).text(), c.bytes) << c.codes;

    // Splitting on ":=" gives the item's name and code as two pieces.
    rt::Value pieces = rt::call("_ASTR2ARRAY", {rt::Value("cINIT_PRINTER:=27 64"), rt::Value(":=")});
    ASSERT_TRUE(pieces.isArray());
    ASSERT_EQ(pieces.array()->size(), 2u);
    EXPECT_EQ(pieces.array()->items[0].text(), "cINIT_PRINTER");
    EXPECT_EQ(pieces.array()->items[1].text(), "27 64");
    // With no separator argument the split is on commas, and the empty piece between ",," is kept.
    EXPECT_EQ(rt::call("_ASTR2ARRAY", {rt::Value("a,,b")}).array()->size(), 3u);
    // An empty text gives one empty piece, not none.
    EXPECT_EQ(rt::call("_ASTR2ARRAY", {rt::Value("")}).array()->size(), 1u);
}

}  // namespace
