/*
 * Checks the frame layer that wraps text for the link. It covers the size-bound table, byte-exact
 * request and reply frames, and how replyText sorts incoming lines into plain text, framed text or
 * nothing. It also covers round trips over every byte value and the CR escape. A request frame is
 * an eight-column size field followed by a zlib stream, and a reply frame puts one kind character
 * before that field. Both pass through escapeCR, so no raw CR leaves. A stream that happens to
 * hold the escape text is made at another compression level, so unescaping cannot alter it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "link/frame.h"

namespace {

// Builds a byte string from int values, each narrowed to char, so values above 0x7F give the high
// bytes a stream carries.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

// The bound for n plain bytes is what the frames carry as their size field: sizeBound(3) = 30 is
// the "      30" of the "VER" request, and sizeBound(6) = 33 is the "      33" of the
// six-character reply. The step between 100 and 101, and the one just past kMaxPlainText, are
// pinned as exact numbers.
TEST(FrameBound, Table) {
    const std::pair<size_t, size_t> cases[] = {
        {0, 12},   {3, 30},   {99, 126}, {100, 127}, {101, 143}, {200, 242}, {6, 33},
        {net::kMaxPlainText, 99999987}, {net::kMaxPlainText + 1, 100000003},
    };
    for (auto [n, b] : cases) EXPECT_EQ(net::sizeBound(n), b) << "n=" << n;
}

TEST(FrameRequest, WorkedExamplesToTheByte) {
    // "VER": the fifth stream byte is a CR and travels as "chr(13)".
    EXPECT_EQ(net::requestFrame("VER"),
              std::string("      30") + bytes({0x78, 0x9C, 0x0B, 0x73}) + "chr(13)" +
                  bytes({0x02, 0x00, 0x01, 0xE1, 0x00, 0xEE}));
    // The empty text still frames: sizeBound(0) = 12 fills the size field, then comes a complete
    // zlib stream holding no data.
    EXPECT_EQ(net::requestFrame(""),
              std::string("      12") + bytes({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

// One byte past kMaxPlainText gives an empty string instead of a frame, though sizeBound still
// answers for that length.
TEST(FrameRequest, OverLimitGivesNoFrame) {
    std::string big(net::kMaxPlainText + 1, 'x');
    EXPECT_EQ(net::requestFrame(big), "");
}

// The reply puts the kind character '0' passed to replyFrame before the size field; replyText
// drops kind and size and gives back the inflated six characters.
TEST(FrameReply, WorkedExampleIsTheCompressedSixCharacters) {
    std::string line = std::string("0      33") +
                       bytes({0x78, 0x9C, 0x33, 0x30, 0x37, 0x00, 0x02, 0x00, 0x04, 0x19, 0x01, 0x28});
    EXPECT_EQ(net::replyFrame("070000", '0'), line);
    EXPECT_EQ(net::replyText(line), "070000");
}

// Builds a reply frame by hand with kind '#' and any eight-character size field, so replyText can
// be fed sizes replyFrame would never write. compress fills a compressBound buffer, and the resize
// trims it to the length compress reported.
std::string framedWithSize(std::string_view text, const char* field) {
    std::string stream(compressBound(text.size()), '\0');
    uLongf len = stream.size();
    compress(reinterpret_cast<Bytef*>(stream.data()), &len,
             reinterpret_cast<const Bytef*>(text.data()), text.size());
    stream.resize(len);
    return net::escapeCR(std::string("#") + field + stream);
}

TEST(FrameReply, LineKinds) {
    struct Case {
        const char* what;
        std::string line;
        std::optional<std::string> want;
    };
    // A line with no digit-led size field after its kind character comes back as plain text with
    // only chr(13) turned into CR. A size field with no stream, an undecodable stream, or a size
    // below the text's length gives nullopt.
    const Case cases[] = {
        {"plain FAIL", "FAIL", "FAIL"},
        {"empty line", "", ""},
        {"plain with chr(13)", "ERROR achr(13)b", "ERROR a\rb"},
        {"JSON plain", "{\"printlogo\":1}", "{\"printlogo\":1}"},
        {"size field too small", framedWithSize("070000", "       5"), std::nullopt},
        {"size field larger than needed", framedWithSize("070000", "    1000"), "070000"},
        {"clock sent plain reads as size 2", "12:30:1515/03/2024", std::nullopt},
        {"digits sent plain", "070000", std::nullopt},
        {"negative size is plain", "0-5 abcdefg", "0-5 abcdefg"},
        {"a plus sign is no digit: plain", "Z+0000033xyz", "Z+0000033xyz"},
        {"a plus sign before a stream: plain", framedWithSize("070000", "+0000033"),
         net::unescapeCR(framedWithSize("070000", "+0000033"))},
        {"size without a stream", "0      33", std::nullopt},
        {"garbage stream", "0      33not zlib", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(net::replyText(c.line), c.want) << c.what;
}

// All 256 byte values, CR LF runs, the literal escape text followed by a CR, and 300000 random
// bytes (about a quarter of them CR) must round-trip through both frame kinds with no raw CR in
// either frame.
TEST(FrameRoundTrip, EveryByteValueAndLineEndsSurvive) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    std::mt19937 rng(7);
    std::string noisy(300000, '\0');
    for (char& c : noisy) c = static_cast<char>(rng() % 4 == 0 ? '\r' : rng() & 0xFF);
    for (const std::string& text : {all, all + "\r\n\r\n", std::string("chr(13)\r"), noisy}) {
        std::string req = net::requestFrame(text);
        std::string rep = net::replyFrame(text, 'Z');
        EXPECT_EQ(req.find('\r'), std::string::npos);
        EXPECT_EQ(rep.find('\r'), std::string::npos);
        EXPECT_EQ(net::requestText(req), text);
        EXPECT_EQ(net::replyText(rep), text);
    }
}

TEST(FrameRoundTrip, AStreamHoldingTheEscapeTextGoesAtAnotherLevel) {
    // Incompressible bytes that hold "chr(13)" go stored, the text with them; behind a
    // compressible run, the levels end their blocks at different places, so at some position
    // the default level's stream holds the text and another level's does not.
    std::mt19937 rng(5);
    std::string base;
    for (int i = 0; i < 30000; ++i) base.push_back("abcdefgh "[rng() % 9]);
    for (int i = 0; i < 60000; ++i) base.push_back(static_cast<char>(rng() & 0xFF));
    auto holds = [](const std::string& text, int level) {
        uLongf len = compressBound(text.size());
        std::string stream(len, '\0');
        compress2(reinterpret_cast<Bytef*>(stream.data()), &len,
                  reinterpret_cast<const Bytef*>(text.data()), text.size(), level);
        stream.resize(len);
        return stream.find("chr(13)") != std::string::npos;
    };
    std::string text;
    // Inserts the escape text every 997 bytes into the incompressible part. It keeps the first
    // text whose default-level stream holds the escape text while some level from 1 to 9 does not;
    // text.empty() in the loop condition ends the search there.
    for (size_t pos = 30000; pos < base.size() && text.empty(); pos += 997) {
        std::string t = base.substr(0, pos) + "chr(13)" + base.substr(pos);
        if (!holds(t, Z_DEFAULT_COMPRESSION)) continue;
        // Z_DEFAULT_COMPRESSION is zlib's level 6, so a match here comes from one of the other
        // levels.
        for (int level = 1; level <= 9; ++level)
            if (!holds(t, level)) text = t;
    }
    ASSERT_FALSE(text.empty()) << "no text whose default stream alone holds the escape text";
    // Such a text must still survive both frame kinds unchanged.
    EXPECT_EQ(net::requestText(net::requestFrame(text)), text);
    EXPECT_EQ(net::replyText(net::replyFrame(text, 'Z')), text);
    // Every other text keeps its default stream, byte for byte.
    EXPECT_EQ(net::requestFrame("VER"), net::escapeCR(std::string("      30") +
                                                     bytes({0x78, 0x9C, 0x0B, 0x73, 0x0D, 0x02, 0x00,
                                                            0x01, 0xE1, 0x00, 0xEE})));
}

TEST(FrameEscape, ReversalIsExact) {
    // A marker without its closing parenthesis stays as text, since only the full "chr(13)" turns
    // into CR; escapeCR touches only CR and leaves LF alone.
    EXPECT_EQ(net::unescapeCR("chr(13)chr(13"), "\rchr(13");
    EXPECT_EQ(net::unescapeCR("achr(13)bchr(13)"), "a\rb\r");
    EXPECT_EQ(net::escapeCR("\r\n\r"), "chr(13)\nchr(13)");
}

}  // namespace
