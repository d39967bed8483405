/*
 * Tests rt::memoLines, rt::mlCount and rt::memoLine against one table of splitting cases, and
 * checks that the three agree. memoLines gives every line padded with blanks to the width, mlCount
 * gives the number of lines, and memoLine gives one line by its 1-based number or an empty string
 * past the end. A width of 0 stands for rt::kMemoWidth, which the cases show to be 79. A last test
 * wraps 200 words at width 23 and checks that none is lost or reordered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/memo.h"

namespace {

// One table row: a label for SCOPED_TRACE, the width passed on unchanged (0 meaning the default),
// the input text and the expected lines before padding.
struct MemoCase {
    const char* name;
    size_t width;
    std::string text;
    std::vector<std::string> lines;  // before padding
};

// Appends blanks up to w, e.g. pad("ab", 5) is "ab   "; s must be no longer than w.
std::string pad(const std::string& s, size_t w) { return s + std::string(w - s.size(), ' '); }

TEST(MemoLines, SplittingRules) {
    // x79 fills exactly one default-width line with no blank in it, so x79 + "yy" must be cut
    // after column 79.
    const std::string x79(79, 'x');
    const MemoCase cases[] = {
        {"empty text has no lines", 5, "", {}},
        {"short text is one line", 5, "abc", {"abc"}},
        {"CR LF ends a line", 5, "abc\r\ndef", {"abc", "def"}},
        {"final CR LF adds no line", 5, "abc\r\n", {"abc"}},
        {"CR LF alone is one empty line", 5, "\r\n", {""}},
        {"empty line in the middle", 5, "a\r\n\r\nb", {"a", "", "b"}},
        {"lone CR and LF are ordinary bytes", 10, "a\rb\nc", {"a\rb\nc"}},
        {"LF CR is no line end", 10, "a\n\rb", {"a\n\rb"}},
        {"soft break 141 10 dropped", 10, "ab\x8d\ncd", {"abcd"}},
        {"141 alone is ordinary", 10, "ab\x8d" "c", {"ab\x8d" "c"}},
        {"soft break does not end a line", 3, "ab\x8d\ncd", {"abc", "d"}},
        {"TAB moves to the next multiple of 4", 10, "a\tb", {"a   b"}},
        {"TAB at column 0", 10, "\tx", {"    x"}},
        {"TAB at a multiple of 4", 10, "abcd\te", {"abcd    e"}},
        {"full line then blank: blank dropped", 5, "abcde fgh", {"abcde", "fgh"}},
        {"full line then two blanks: one dropped", 5, "abcde  fg", {"abcde", " fg"}},
        {"full line then TAB: TAB begins next line", 6, "abcdef\tgh", {"abcdef", "    gh"}},
        {"word wrap at the last blank", 5, "ab cdef", {"ab", "cdef"}},
        {"word wrap on several words", 10, "the quick brown fox", {"the quick", "brown fox"}},
        {"word wrap at a TAB", 6, "ab\tcdefg", {"ab", "cdefg"}},
        {"blank in the first column is no break", 5, " abcdef", {" abcd", "ef"}},
        {"no blank: cut after W", 5, "abcdefghijk", {"abcde", "fghij", "k"}},
        {"CR LF right after a full line ends only it", 5, "abcde\r\nfg", {"abcde", "fg"}},
        {"TAB past W is cut at W", 6, "abcde\tx", {"abcde", "x"}},
        {"default width 79", 0, x79 + "yy", {x79, "yy"}},
        {"wrapped then CR LF", 5, "ab cdef\r\ng", {"ab", "cdef", "g"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected lines are padded to the effective width, so a case with width 0 pads to
        // rt::kMemoWidth, as the functions do.
        size_t w = c.width ? c.width : rt::kMemoWidth;
        std::vector<std::string> padded;
        for (const auto& l : c.lines) padded.push_back(pad(l, w));
        EXPECT_EQ(rt::memoLines(c.text, c.width), padded);
        EXPECT_EQ(rt::mlCount(c.text, c.width), c.lines.size());
        for (size_t i = 0; i < padded.size(); ++i)
            EXPECT_EQ(rt::memoLine(c.text, c.width, i + 1), padded[i]) << "line " << i + 1;
        EXPECT_EQ(rt::memoLine(c.text, c.width, c.lines.size() + 1), "");
    }
}

TEST(MemoLines, DefaultsAndOutOfRangeLines) {
    EXPECT_EQ(rt::mlCount(""), 0u);
    EXPECT_EQ(rt::mlCount("a"), 1u);
    EXPECT_EQ(rt::memoLine("a", rt::kMemoWidth, 1), "a" + std::string(78, ' '));
    EXPECT_EQ(rt::memoLine("a", 5, 0), "");
    EXPECT_EQ(rt::memoLine("a\r\nb", 5, 99), "");
    EXPECT_EQ(rt::memoLine("", 5, 1), "");
}

TEST(MemoLines, LongTextWrapsWithoutLosingWords) {
    // Every word survives wrapping, in order, and no line is wider than W.
    std::string text;
    // Words with i divisible by 7 (word0, word7, ...) are followed by a TAB instead of a blank, so
    // wrapping at TABs is exercised as well.
    for (int i = 0; i < 200; ++i) text += "word" + std::to_string(i) + (i % 7 ? " " : "\t");
    std::string joined;
    for (const auto& l : rt::memoLines(text, 23)) {
        // Every line must be padded to exactly 23, so this stops at the first line that is wider
        // or narrower.
        ASSERT_EQ(l.size(), 23u);
        // A blank after each line keeps the last word of one line from joining the first word of
        // the next.
        joined += l + " ";
    }
    std::string expected;
    // TABs become blanks, because the words helper below splits only on blanks and TAB expansion
    // in the output also gives blanks.
    for (char c : text) expected += c == '\t' ? ' ' : c;
    // Compare the word sequences.
    auto words = [](const std::string& s) {
        // Splits on blanks and drops empty runs, so padding and doubled blanks never count as
        // words.
        std::vector<std::string> w;
        std::string cur;
        for (char c : s) {
            if (c == ' ') {
                if (!cur.empty()) w.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) w.push_back(cur);
        return w;
    };
    EXPECT_EQ(words(joined), words(expected));
}

}  // namespace
