// The driver road to a real scheduler: the ticket's and the report's page, read back from the
// PDF that reaches the printer, and the stop box of each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "link/ssocket.h"
#include "print/driver_page.h"
#include "print/driver_print.h"
#include "print_fixture.h"
#include "rt/registry.h"

using namespace printtest;

namespace {

constexpr double kAdvancePt = 12;  // one sixth of an inch

class DriverRoadTest : public PrintTest {
protected:
    // The letters of each drawn line (by its bottom), top to bottom, per page, and where the
    // line starts. The report's wide letters stand apart, so each is a word of its own.
    struct Line {
        std::string letters;
        double xMin = 1e9;
    };
    static std::map<std::pair<int, int>, Line> linesOf(const std::vector<Word>& words) {
        std::map<std::pair<int, int>, Line> lines;
        for (const Word& w : words) {
            Line& l = lines[{w.page, int(w.yMax * 10 + 0.5)}];
            l.letters += w.text;
            l.xMin = std::min(l.xMin, w.xMin);
        }
        return lines;
    }
};

TEST_F(DriverRoadTest, TicketPageHasItsLinesDoubleSpacedAtTheTicketWidth) {
    Sink sink;
    addPdfQueue("laser", sink);
    setDefault("laser");
    setSocketNumber(net::SS_NPRNCOLS, 60);
    setSetting("fontsize", "9");
    const std::string longLine(60, 'x');
    rt::call("PPRINTTEXT", {"TICKET 0001\r\nJugada A   \r\n" + longLine, rt::Value()});
    std::vector<std::string> jobs = sink.waitFor(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(pdfPages(jobs[0]), 1);
    std::vector<Word> words = pdfWords(jobs[0]);
    ASSERT_EQ(words.size(), 6u) << pdfText(jobs[0]);
    // Memo lines of 55 columns: the 60 x's are cut after 55.
    EXPECT_EQ(words[0].text, "TICKET");
    EXPECT_EQ(words[2].text, "Jugada");
    EXPECT_EQ(words[4].text, std::string(55, 'x'));
    EXPECT_EQ(words[5].text, std::string(5, 'x'));
    // Every line is followed by an empty one; all start at the left margin.
    for (size_t i : {2u, 4u, 5u}) {
        double prev = i == 2 ? words[0].yMax : i == 4 ? words[2].yMax : words[4].yMax;
        EXPECT_NEAR(words[i].yMax - prev, 2 * kAdvancePt, 0.6) << i;
        EXPECT_NEAR(words[i].xMin, words[0].xMin, 0.6) << i;
    }
    // 9-point Courier: 55 characters of 0.6 em.
    EXPECT_NEAR(words[4].xMax - words[4].xMin, 55 * 9 * 0.6, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DriverRoadTest, ATicketLongerThanThePageGoesOnANewPage) {
    Sink sink;
    addPdfQueue("laser", sink);
    setDefault("laser");
    setSocketNumber(net::SS_NPRNCOLS, 40);
    std::string text;
    for (int i = 1; i <= 45; ++i) text += "L" + std::to_string(i) + "\r\n";
    rt::call("PPRINTTEXT", {text});
    std::vector<std::string> jobs = sink.waitFor(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(pdfPages(jobs[0]), 2);
    std::vector<Word> words = pdfWords(jobs[0]);
    ASSERT_EQ(words.size(), 45u);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i].text, "L" + std::to_string(i + 1));
    // The page holds what fits double-spaced; the rest starts again at the top of page 2.
    auto firstOnPage2 = std::find_if(words.begin(), words.end(), [](const Word& w) { return w.page == 2; });
    ASSERT_NE(firstOnPage2, words.end());
    EXPECT_GT(firstOnPage2 - words.begin(), 30);
    EXPECT_NEAR(firstOnPage2->yMax, words[0].yMax, 0.6);
}

TEST_F(DriverRoadTest, ReportLinesAreTrimmedSingleSpacedAndWrappedAt120) {
    Sink sink;
    addPdfQueue("laser", sink);
    setDefault("laser");
    const std::string wide(130, 'w');
    rt::call("GNOMEPRINTER", {rt::Value(), rt::Value(), rt::Value(), "   Ventas del dia   \r\n\tTotal 100\r\n" + wide, rt::Value()});
    std::vector<std::string> jobs = sink.waitFor(1);
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<Word> words = pdfWords(jobs[0]);
    std::vector<std::string> texts;
    std::vector<double> baselines, starts;
    for (auto& [key, line] : linesOf(words)) {
        texts.push_back(line.letters);
        baselines.push_back(key.second / 10.0);
        starts.push_back(line.xMin);
    }
    // The wide line: 120 columns, then the rest.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Ventasdeldia");
    EXPECT_EQ(texts[1], "Total100");
    EXPECT_EQ(texts[2], std::string(120, 'w'));
    EXPECT_EQ(texts[3], std::string(10, 'w'));
    for (size_t i = 1; i < baselines.size(); ++i) EXPECT_NEAR(baselines[i] - baselines[i - 1], kAdvancePt, 0.6);
    // Leading blanks and the TAB are gone: every line starts at the left margin.
    for (double x : starts) EXPECT_NEAR(x, starts[0], 0.6);
    EXPECT_TRUE(boxes.empty());
}

// A report's characters are a sixth of an inch wide while its longest line fits the page's
// printable width at that; a longer line makes the whole report narrower, so that the line
// fits; lines below the page's end go on to the next page. pdftotext reads every character back.
TEST_F(DriverRoadTest, AReportKeepsEveryCharacterOnThePaper) {
    Sink sink;
    addPdfQueue("laser", sink);
    setDefault("laser");
    std::optional<print::DriverTarget> target = print::openDriverPrinter("laser");
    ASSERT_TRUE(target);
    const double pageWidthPt = 210 / 25.4 * 72, pageHeightPt = 297 / 25.4 * 72;
    const double rightEdgePt = pageWidthPt - target->marginRightIn * 72;
    // The most columns of a sixth of an inch (whole device units) between the margins.
    const int dots = target->xdpi / 6;
    const int widest = (int(210 / 25.4 * target->xdpi) - int(target->offsetXIn * target->xdpi) -
                        int(target->marginRightIn * target->xdpi)) / dots;
    ASSERT_GT(widest, 40);
    ASSERT_LT(widest, 120);
    struct Case {
        int columns, lines;
        bool sixth;  // drawn at a sixth of an inch a character
        bool accent = false;  // the line ends in "ñ": one column of two bytes
    };
    const Case cases[] = {{40, 3, true},   {widest, 3, true},  {widest, 3, true, true},
                          {widest + 1, 3, false}, {120, 3, false}, {40, 150, true}};
    size_t job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, " + std::to_string(c.lines) + " lines" +
                     (c.accent ? ", accented" : ""));
        std::string text;
        std::vector<std::string> expected;
        for (int i = 0; i < c.lines; ++i) {
            std::string line = std::to_string(1000 + i);
            while (int(line.size()) < c.columns) line += char('a' + (line.size() + size_t(i)) % 26);
            if (c.accent) line.replace(line.size() - 1, 1, "\xc3\xb1");
            expected.push_back(line);
            text += line + "\r\n";
        }
        rt::call("GNOMEPRINTER", {rt::Value(), rt::Value(), rt::Value(), text, rt::Value()});
        std::vector<std::string> jobs = sink.waitFor(++job);
        ASSERT_EQ(jobs.size(), job);
        const std::string& pdf = jobs.back();

        std::vector<std::string> read;
        std::istringstream layout(pdfText(pdf));
        for (std::string l; std::getline(layout, l);) {
            l.erase(0, l.find_first_not_of(" \f"));
            if (!l.empty()) read.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
        }
        EXPECT_EQ(read, expected);

        std::vector<Word> words = pdfWords(pdf);
        ASSERT_EQ(words.size(), expected.size());
        for (const Word& w : words) {
            EXPECT_LE(w.xMax, rightEdgePt + 0.5) << w.text;
            EXPECT_LE(w.yMax, pageHeightPt) << w.text;
        }
        const double charPt = (words[0].xMax - words[0].xMin) / c.columns;
        if (c.sixth) {
            EXPECT_NEAR(charPt, kAdvancePt, 0.05);
        } else {
            EXPECT_LT(charPt, kAdvancePt - 0.05);
            EXPECT_GT(charPt, 3.6 - 0.05);  // not below Courier's own 0.6 em at 6 points
        }
        // Single-spaced; each page starts its lines one advance below the start position.
        EXPECT_EQ(pdfPages(pdf), c.lines > 70 ? 3 : 1);
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i].page == words[i - 1].page)
                EXPECT_NEAR(words[i].yMax - words[i - 1].yMax, kAdvancePt, 0.6) << i;
            else
                EXPECT_NEAR(words[i].yMax, words[0].yMax, 0.6) << i;
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DriverRoadTest, EachMemoLineIsOneDrawnLineWithItsControlBytesAsBlanks) {
    Sink sink;
    addPdfQueue("laser", sink);
    setDefault("laser");
    setSocketNumber(net::SS_NPRNCOLS, 40);
    setSetting("fontsize", "9");
    // A lone LF or CR, a VT, an FF, an ESC and a C1 byte stay inside their memo line.
    const std::string text = "uno\ndos\rtres\r\ncuatro\x0b" "cinco\x0cseis\r\n\x1b" "E\x85siete";
    rt::call("PPRINTTEXT", {text});
    rt::call("GNOMEPRINTER", {rt::Value(), rt::Value(), rt::Value(), text, rt::Value()});
    std::vector<std::string> jobs = sink.waitFor(2);
    ASSERT_EQ(jobs.size(), 2u);
    const std::vector<std::string> expected = {"unodostres", "cuatrocincoseis", "Esiete"};
    for (size_t j = 0; j < jobs.size(); ++j) {
        const double advance = j == 0 ? 2 * kAdvancePt : kAdvancePt;
        std::vector<std::string> texts;
        std::vector<double> baselines;
        for (auto& [key, line] : linesOf(pdfWords(jobs[j]))) {
            texts.push_back(line.letters);
            baselines.push_back(key.second / 10.0);
        }
        EXPECT_EQ(texts, expected) << pdfText(jobs[j]);
        for (size_t i = 1; i < baselines.size(); ++i)
            EXPECT_NEAR(baselines[i] - baselines[i - 1], advance, 0.6) << "job " << j << " line " << i;
    }
    // On the ticket's page the LF is a blank of its own: "dos" stands four columns after "uno".
    std::vector<Word> words = pdfWords(jobs[0]);
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words[1].text, "dos");
    EXPECT_NEAR(words[1].xMin - words[0].xMin, 4 * 9 * 0.6, 0.6);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DriverRoadTest, AnEmptyReportPrintsNothing) {
    Sink sink;
    addPdfQueue("laser", sink);
    rt::call("PRNTEST", {"laser", ""});
    rt::call("PRNTEST", {"laser", "after"});
    std::vector<std::string> jobs = sink.waitFor(1);
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<Word> words = pdfWords(jobs[0]);
    std::string letters;
    for (const Word& w : words) letters += w.text;
    EXPECT_EQ(letters, "after");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DriverRoadTest, FailuresShowTheirTexts) {
    Sink sink;
    addPdfQueue("closed", sink);
    ASSERT_EQ(cupsCommand("cupsreject closed"), 0);
    // No default printer: the ticket's printer cannot be opened, nor the report's by the empty name.
    rt::call("PPRINTTEXT", {"x"});
    rt::call("PRNTEST", {"", "x"});
    rt::call("PRNTEST", {"nosuch", "x"});
    rt::call("PRNTEST", {"closed", "x"});
    EXPECT_EQ(boxes, (std::vector<std::string>{"Stop|Cannot Create Printer", "Stop|Cannot Create Printer",
                                               "Stop|Cannot Create Printer", "Stop|StartDoc() failed"}));
    boxes.clear();
    useNoScheduler();
    rt::call("PPRINTTEXT", {"x"});
    rt::call("GNOMEPRINTER", {rt::Value(), rt::Value(), rt::Value(), "x"});
    const std::string none = "Stop|No hay impresoras instaladas - No se puede continuar";
    EXPECT_EQ(boxes, (std::vector<std::string>{none, none}));
    EXPECT_EQ(sink.received(), 0u);
}

TEST(DriverPageTest, DocumentNameAndFontSize) {
    EXPECT_EQ(print::documentName(2024, 7, 2, 14, 3, 5), "-2024-07-2=14:03:05");
    EXPECT_EQ(print::documentName(2025, 12, 31, 0, 0, 9), "-2025-12-31=00:00:09");
    EXPECT_EQ(print::ticketFontPoints(rt::Value(12)), 12);
    EXPECT_EQ(print::ticketFontPoints(rt::Value(" 8")), 8);
    EXPECT_EQ(print::ticketFontPoints(rt::Value("grande")), print::kDefaultFontPoints);
    EXPECT_EQ(print::ticketFontPoints(rt::Value()), print::kDefaultFontPoints);
    EXPECT_EQ(print::ticketFontPoints(rt::Value(0)), print::kDefaultFontPoints);
}

}  // namespace
