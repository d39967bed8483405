// The escaping scans and the reply decoding that works in the caller's buffers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "link/frame.h"

namespace {

std::string referenceEscape(std::string_view s) {
    std::string out;
    for (char c : s) out += c == '\r' ? std::string("chr(13)") : std::string(1, c);
    return out;
}

std::string referenceUnescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s.substr(i, 7) == "chr(13)") {
            out += '\r';
            i += 7;
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string unescaped(std::string s) {
    s.resize(net::unescapeInPlace(std::span<char>(s)));
    return s;
}

// The same done as the text arrives in parts of random sizes, in one buffer, the way a line
// is read: each part is appended behind what is still to be done.
std::string unescapedInParts(const std::string& text, std::mt19937& rng) {
    std::string buf(text.size(), '\0');
    size_t arrived = 0, scan = 0, done = 0;
    while (arrived < text.size()) {
        size_t part = std::min<size_t>(text.size() - arrived, 1 + rng() % 40);
        std::memcpy(buf.data() + arrived, text.data() + arrived, part);
        arrived += part;
        const bool last = arrived == text.size();
        size_t taken = 0;
        done += net::unescapePart(buf.data() + done, buf.data() + scan, arrived - scan, last, taken);
        scan += taken;
    }
    buf.resize(done);
    return buf;
}

// Texts made of pieces that sit at every offset from the 16- and 32-byte blocks the scans use:
// CRs, whole and broken escapes, lone 'c's, runs of escapes close together. Run with the wide
// scans and with the 16-byte ones alone, as on a processor without AVX2.
class FrameScan : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { net::allowWideScans(GetParam()); }
    void TearDown() override { net::allowWideScans(true); }
};

INSTANTIATE_TEST_SUITE_P(Widths, FrameScan, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

TEST_P(FrameScan, EscapeAndUnescapeFollowTheBytewiseRuleAtEveryPosition) {
    const std::vector<std::string> pieces = {"\r", "c", "ch", "chr(13)", "chr(13", "chr(1)3)",
                                             "cchr(13)", "x", "0123456789abcdef", ")", "h"};
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        size_t count = rng() % 24;
        for (size_t i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
        if (round % 7 == 0) text = std::string(rng() % 40, 'x') + text;  // shifts the blocks

        std::string room(net::escapedRoom(text.size()), '\0');
        room.resize(net::escapeTo(room.data(), text));
        ASSERT_EQ(room, referenceEscape(text)) << round;
        ASSERT_EQ(net::escapeCR(text), room) << round;
        ASSERT_EQ(unescaped(room), referenceUnescape(room)) << round;
        ASSERT_EQ(unescapedInParts(room, rng), referenceUnescape(room)) << round;
        ASSERT_EQ(unescapedInParts(text, rng), referenceUnescape(text)) << round;
        ASSERT_EQ(net::holdsEscapeText(text), text.find("chr(13)") != std::string::npos) << round;
        std::string checked(net::escapedRoom(text.size()), '\0');
        const size_t len = net::escapeUnlessText(checked.data(), text);
        if (net::holdsEscapeText(text)) {
            ASSERT_EQ(len, net::kHoldsEscapeText) << round;
        } else {
            ASSERT_EQ(checked.substr(0, len), referenceEscape(text)) << round;
        }
        // Lines from other peers may hold escape-like text that is no escape.
        ASSERT_EQ(unescaped(text), referenceUnescape(text)) << round;
    }
}

TEST_P(FrameScan, LargeNoisyTextRoundTrips) {
    // Long stretches where the in-place unescape has a wide gap between reading and writing.
    std::mt19937 rng(9);
    std::string text(1 << 20, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 5 == 0 ? '\r' : rng() & 0xFF);
    std::string line = net::escapeCR(text);
    EXPECT_TRUE(line == referenceEscape(text));
    EXPECT_TRUE(unescaped(line) == text);
}

std::string zlibStream(std::string_view text, int level) {
    uLongf len = compressBound(text.size());
    std::string out(len, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(text.data()),
              text.size(), level);
    out.resize(len);
    return out;
}

std::string sizeField(size_t n) {
    std::string digits = std::to_string(n);
    return std::string(8 - digits.size(), ' ') + digits;
}

TEST(FrameReply, StreamsOfEveryLevelDecodeIntoAReusedRoom) {
    std::mt19937 rng(3);
    std::string text(200000, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 3 == 0 ? '\r' : 'a' + rng() % 4);
    std::string room;
    for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE(level);
        std::string line = net::escapeCR("#" + sizeField(net::sizeBound(text.size())) + zlibStream(text, level));
        EXPECT_EQ(net::replyText(line), text);
        auto got = net::decodeReplyInPlace(std::span<char>(line), room);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == text);
    }
    // A shorter reply after a longer one in the same room: exactly its own bytes.
    std::string small = net::replyFrame("070000");
    EXPECT_EQ(net::decodeReplyInPlace(std::span<char>(small), room), "070000");
    // A plain reply is viewed where it lies; a stream larger than its size field fails.
    std::string plain = "ERRORchr(13)x";
    EXPECT_EQ(net::decodeReplyInPlace(std::span<char>(plain), room), "ERROR\rx");
    std::string tooSmall = net::escapeCR("#" + sizeField(100) + zlibStream(text, 6));
    EXPECT_EQ(net::decodeReplyInPlace(std::span<char>(tooSmall), room), std::nullopt);
    std::string truncated = net::escapeCR("#" + sizeField(net::sizeBound(text.size())) +
                                          zlibStream(text, 0).substr(0, 1000));
    EXPECT_EQ(net::decodeReplyInPlace(std::span<char>(truncated), room), std::nullopt);
}

// A stored stream is read where it lies, as the same bytes inflating gives; anything that does
// not check out is left to inflating, which then gives the verdict.
TEST(FrameReply, StoredStreamsAreReadWhereTheyLieAndCheckedAsInflatingChecksThem) {
    std::mt19937 rng(11);
    std::string text(200000, '\0');  // four stored blocks
    for (char& c : text) c = static_cast<char>(rng() & 0xFF);
    const std::string stored = zlibStream(text, 0);
    const std::string field = sizeField(net::sizeBound(text.size()));
    const std::string good = "#" + field + stored;
    auto flip = [&good](size_t at) {
        std::string s = good;
        s.at(at) = static_cast<char>(s.at(at) ^ 0x40);
        return s;
    };
    const struct {
        const char* name;
        std::string line;  // unescaped
        bool stored;       // read where it lies
    } cases[] = {
        {"stored", good, true},
        {"stored, eight bytes", "#" + field + zlibStream(text.substr(0, 8), 0), true},
        // (zlib stores incompressible bytes at any level.)
        {"stored at level 6", "#" + field + zlibStream(text, 6), true},
        {"compressed", "#" + field + zlibStream(std::string(5000, 'a'), 6), false},
        {"plain", "00000005hello", false},
        {"larger than its size field", "#" + sizeField(1000) + stored, false},
        {"checksum damaged", flip(9 + stored.size() - 1), false},
        {"data damaged", flip(9 + 70000), false},
        {"block length damaged", flip(9 + 3), false},
        {"header damaged", flip(9 + 1), false},
        {"cut short", "#" + field + stored.substr(0, 70000), false},
        {"a byte after the checksum", good + "x", false},
    };
    net::Room room;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::vector<std::string_view>> pieces = net::storedReply(c.line);
        ASSERT_EQ(pieces.has_value(), c.stored);
        if (!pieces) continue;
        std::string joined;
        for (std::string_view p : *pieces) {
            // Views into the line itself, nothing copied.
            EXPECT_TRUE(p.data() >= c.line.data() && p.data() + p.size() <= c.line.data() + c.line.size());
            joined += p;
        }
        std::optional<std::string_view> inflated = net::decodeUnescapedReply(c.line, room);
        ASSERT_TRUE(inflated);
        EXPECT_TRUE(joined == *inflated);
    }
}

}  // namespace
