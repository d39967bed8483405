// The texts of ticket printing: the word wrap offered to modules, the driver page's lines,
// and the choice of printer by the default's name.
#include <gtest/gtest.h>

#include "print/spooler.h"
#include "print/ticket_text.h"
#include "rt/registry.h"

namespace {

TEST(AdjustText, Table) {
    rt::registerSurface();
    struct Case {
        std::string text;
        long width;
        std::string expected;
    };
    const std::string b38(38, 'b');
    const std::vector<Case> cases = {
        {"aaaa bbbb cccc", 10, "aaaa bbbb \ncccc      "},
        {"abc", 10, "abc       "},
        {b38, 40, b38.substr(0, 33)},
        {"", 5, "     "},
        {"abcdefgh", 8, "abcdefgh"},
        // Wrapped lines keep their final blank and are not padded; lines up to 42 bytes, the
        // last one cut or padded to 33.
        {std::string(30, 'a') + " " + std::string(20, 'b') + " " + std::string(40, 'c'), 42,
         std::string(30, 'a') + " \n" + std::string(20, 'b') + " \n" + std::string(33, 'c')},
        // The last blank within the first W bytes is the break, even at byte W.
        {"ab cd ef gh", 6, "ab cd \nef gh "},
        // No blank within the first W bytes: cut after W bytes.
        {"abcdefghijkl mn", 5, "abcde\nfghij\nkl mn"},
        {"abcdefghij xy", 3, "abc\ndef\nghi\nj \nxy "},
        {"a b", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print::adjustText(c.text, c.width), c.expected) << c.text << " @" << c.width;
        EXPECT_EQ(rt::call("ADJUSTTEXT", {c.text, c.width}).text(), c.expected);
    }
}

TEST(TicketPageLines, AlwaysSeventyLinesOfTheTicketWidth) {
    struct Case {
        long columns;
        size_t width;
    };
    for (Case c : std::vector<Case>{{60, 55}, {55, 55}, {32, 32}}) {
        std::vector<std::string> lines = print::ticketPageLines("uno  \r\ndos\r\ntres", c.columns);
        ASSERT_EQ(lines.size(), 70u);
        EXPECT_EQ(lines[0], "uno" + std::string(c.width - 3, ' '));
        EXPECT_EQ(lines[2], "tres" + std::string(c.width - 4, ' '));
        for (size_t i = 3; i < 70; ++i) EXPECT_EQ(lines[i], std::string(c.width, ' '));
    }
    // A ticket longer than 70 lines prints its first 70.
    std::string tall;
    for (int i = 1; i <= 80; ++i) tall += std::to_string(i) + "\r\n";
    std::vector<std::string> lines = print::ticketPageLines(tall, 10);
    ASSERT_EQ(lines.size(), 70u);
    EXPECT_EQ(lines[69], "70        ");
}

TEST(ReportLines, TrimmedMemoLinesAt120) {
    std::string wide(125, 'w');
    EXPECT_EQ(print::reportLines("  a  \r\n\tb\r\n" + wide),
              (std::vector<std::string>{"a", "b", std::string(120, 'w'), "wwwww"}));
    EXPECT_TRUE(print::reportLines("").empty());
    // Only CR LF ends a line: a lone LF or CR is a byte of it.
    EXPECT_EQ(print::reportLines("a\nb\rc\r\nd"), (std::vector<std::string>{"a\nb\rc", "d"}));
    // A long line is split at its last blank within the 120 columns, the blank dropped.
    EXPECT_EQ(print::reportLines(std::string(118, 'x') + " yyy"),
              (std::vector<std::string>{std::string(118, 'x'), "yyy"}));
}

TEST(ChoosePrinter, ByTheDefaultsNameAsPrefix) {
    using Names = std::vector<std::string>;
    struct Case {
        Names names;
        std::string def;
        long chosen;
    };
    const std::vector<Case> cases = {
        {{}, "HP", -1},
        {{"A", "B"}, "", 0},
        {{"A", "B"}, "B", 1},
        {{"A", "B"}, "C", 0},                          // a default that is not listed
        {{"HP LaserJet", "HP"}, "HP", 0},              // the first whose name begins with it
        {{"Epson", "HP", "HP_LaserJet"}, "HP_Laser", 2},
        {{"hp"}, "HP", 0},                             // bytes compared: no match, the first
        {{"Epson", "hp", "HP"}, "HP", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(print::choosePrinter(c.names, c.def), c.chosen) << c.def;
}

TEST(TicketBytes, FeedAndCut) {
    EXPECT_EQ(print::ticketBytes("T", 2, "\r\n", "\x1bm"), "T \r\n \r\n\x1bm");
    EXPECT_EQ(print::ticketBytes("T", 2, "", ""), "T  ");
    EXPECT_EQ(print::ticketBytes("T", 0, "\n", "C"), "TC");
}

}  // namespace
