/*
 * Tests the runtime's JSON encoder and decoder. rt::jsonEncode writes compact text with hash keys
 * in byte order, escapes only quote, backslash and control bytes, and writes null where it meets a
 * cycle or a value JSON cannot hold. rt::jsonDecode reports success through its flag and gives nil
 * on any malformed input. Both refuse nesting deeper than rt::kJsonMaxDepth, and the decoder reads
 * back what the encoder writes at that depth. Numbers are written in a fixed form that a reference
 * formatter checks against many samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rt/date.h"
#include "rt/json.h"

namespace {

// Builds a hash from the pairs. The order in which they are set does not reach the output, since
// the encoder sorts keys.
rt::Value hashOf(std::initializer_list<std::pair<const char*, rt::Value>> members) {
    auto h = rt::newHash();
    for (const auto& [k, v] : members) h->set(k, v);
    return h;
}

TEST(JsonEncode, LoginRequestHasPasswordBeforeUsernameAndEscapes) {
    rt::Value login = hashOf({{"username", "taq01"}, {"password", "p\"w\\d"}});
    // Keys sort by byte, so "password" comes before "username"; the quote and backslash in the
    // value are escaped.
    EXPECT_EQ(rt::jsonEncode(login), R"({"password":"p\"w\\d","username":"taq01"})");
}

TEST(JsonEncode, TextEscaping) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\bb\tc\nd\fe\rf", R"("a\bb\tc\nd\fe\rf")"},
        {std::string("\0\x01\x1f\x1b", 4), R"("\u0000\u0001\u001F\u001B")"},
        {"a/b", R"("a/b")"},                              // '/' unchanged
        {"\x7f\x80\xe1\xff", "\"\x7f\x80\xe1\xff\""},  // 0x7F and above unchanged
        {"", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::jsonEncode(c.in), c.out);
}

TEST(JsonEncode, KeysInByteOrderAndCompactNesting) {
    rt::Value v = hashOf({{"b", 1},
                          {"a", rt::newArray({rt::Value(1), rt::Value("x"), rt::Value(true),
                                              rt::Value(), rt::Value::number(12.5, 2)})},
                          {"\xc3\xa1", false},
                          {"B", rt::Value(rt::newHash())},
                          {"Z", rt::Value(rt::newArray())}});
    // Byte order puts "B" (0x42) and "Z" (0x5A) before "a" (0x61) and "b", and the two-byte key
    // starting 0xC3 last. The number with two decimals still prints as 12.5, and no spaces are
    // written.
    EXPECT_EQ(rt::jsonEncode(v),
              "{\"B\":{},\"Z\":[],\"a\":[1,\"x\",true,null,12.5],\"b\":1,\"\xc3\xa1\":false}");
}

TEST(JsonEncode, OtherTypes) {
    EXPECT_EQ(rt::jsonEncode(rt::Value(-3)), "-3");
    EXPECT_EQ(rt::jsonEncode(rt::Value(0.1)), "0.1");
    EXPECT_EQ(rt::jsonEncode(rt::Value(1e20)), "1e+20");
    EXPECT_EQ(rt::jsonEncode(rt::Value(std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ(rt::jsonEncode(rt::Value(std::numeric_limits<double>::infinity())), "null");
    // A date goes out as YYYYMMDD text; NaN, infinity, blocks and pointers all become null.
    EXPECT_EQ(rt::jsonEncode(rt::Value(rt::makeDate(2024, 7, 2))), "\"20240702\"");
    EXPECT_EQ(rt::jsonEncode(rt::Value(rt::newBlock([](rt::Args&) { return rt::Value(); }))),
              "null");
    EXPECT_EQ(rt::jsonEncode(rt::Value(static_cast<void*>(nullptr))), "null");
}

TEST(JsonEncode, SelfContainingArrayIsCutWithNull) {
    auto a = rt::newArray({rt::Value(1)});
    a->add(rt::Value(a));
    a->add(rt::Value(a));
    // Each place the array holds itself is cut with null, so the output stays finite.
    EXPECT_EQ(rt::jsonEncode(rt::Value(a)), "[1,null,null]");
    // The same array twice side by side is no cycle.
    auto inner = rt::newArray({rt::Value(2)});
    // The cycle check follows the current path only, so a repeated sibling is written in full each
    // time.
    EXPECT_EQ(rt::jsonEncode(rt::Value(rt::newArray({rt::Value(inner), rt::Value(inner)}))),
              "[[2],[2]]");
}

TEST(JsonDecode, NestedStructures) {
    bool ok = false;
    rt::Value v = rt::jsonDecode(
        R"( { "printlogo" : true, "modelSport": "T88", "n": [1, -2.50, 3e2, null, {"x": []}],
              "o": {"deep": {"deeper": "y"}}, "f": false } )",
        &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(v.isHash());
    const auto& h = *v.hash();
    EXPECT_TRUE(h.at("printlogo").logical());
    EXPECT_EQ(h.at("modelSport").text(), "T88");
    EXPECT_TRUE(h.at("f").isLogical());
    EXPECT_FALSE(h.at("f").logical());
    const auto& n = *h.at("n").array();
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n.at(1).num(), 1);
    // Decimals follow the text: "1" gives 0 and "-2.50" gives 2. Indexes start at 1, so at(1) is
    // the first element.
    EXPECT_EQ(n.at(1).decimals(), 0);
    EXPECT_EQ(n.at(2).num(), -2.5);
    EXPECT_EQ(n.at(2).decimals(), 2);
    EXPECT_EQ(n.at(3).num(), 300);
    EXPECT_TRUE(n.at(4).isNil());
    EXPECT_TRUE(n.at(5).hash()->at("x").isArray());
    EXPECT_EQ(h.at("o").hash()->at("deep").hash()->at("deeper").text(), "y");

    // A bare scalar at the top level is valid input, and so is the empty text literal.
    EXPECT_TRUE(rt::jsonDecode("null", &ok).isNil());
    EXPECT_TRUE(ok);
    EXPECT_EQ(rt::jsonDecode("\"\"", &ok).text(), "");
    EXPECT_TRUE(ok);
}

TEST(JsonDecode, EscapesAndRawBytes) {
    bool ok = false;
    rt::Value v = rt::jsonDecode(R"("a\"b\\c\/d\b\f\n\r\t\u0041\u00e1\u20ac\ud83d\ude00")", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(v.text(), "a\"b\\c/d\b\f\n\r\tA\xc3\xa1\xe2\x82\xac\xf0\x9f\x98\x80");
    // Bytes that are not UTF-8 pass through.
    v = rt::jsonDecode("\"\xe1\xff\x80\"", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(v.text(), "\xe1\xff\x80");
}

TEST(Json, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    auto h = rt::newHash();
    h->set(all, rt::Value(all));
    bool ok = false;
    // The key and the value hold all 256 bytes, so the encoder's escapes and the decoder's raw
    // pass-through together cover every byte.
    rt::Value back = rt::jsonDecode(rt::jsonEncode(rt::Value(h)), &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(back.isHash());
    ASSERT_TRUE(back.hash()->has(all));
    EXPECT_EQ(back.hash()->at(all).text(), all);
}

TEST(JsonDecode, MalformedInputGivesNoValue) {
    const char* bad[] = {
        "",          "   ",        "{",          "[1,2",       "{\"a\":1,}", "[1,]",
        "{a:1}",     "\"abc",      "tru",        "nul",        "01",         "1.",
        "-",         ".5",         "1e",         "+1",         "[1 2]",      "{\"a\" 1}",
        "\"\\x\"",   "\"\\u12\"",  "\"a\nb\"",   "1 2",        "[] x",       "'a'",
        "NaN",       "{\"a\":}",
    };
    for (const char* t : bad) {
        // ok starts true, so the check sees the decoder set it false.
        bool ok = true;
        rt::Value v = rt::jsonDecode(t, &ok);
        EXPECT_FALSE(ok) << t;
        EXPECT_TRUE(v.isNil()) << t;
    }
}

// Texts of n nested arrays or objects, with `inner` innermost.
std::string nestedArrays(size_t n, const std::string& inner = "") {
    // e.g. n = 3 and inner "1" give "[[[1]]]", three levels.
    return std::string(n, '[') + inner + std::string(n, ']');
}
std::string nestedObjects(size_t n, const std::string& inner = "") {
    std::string s;
    for (size_t k = 0; k < n; ++k) s += "{\"a\":";
    // With no inner text the innermost {} is one more level, so nestedObjects(2) is three objects
    // deep. The tests below pass limit - 1 for that reason.
    s += inner.empty() ? "{}" : inner;
    return s + std::string(n, '}');
}

TEST(JsonDecode, SurrogatesHugeNumbersAndNestingLimit) {
    const std::string fffd = "\xef\xbf\xbd";
    const size_t limit = rt::kJsonMaxDepth;
    const struct {
        std::string what;
        std::string in;
        bool ok;
        std::string text;  // the decoded text, for texts
    } cases[] = {
        {"lone high surrogate", R"("\ud800")", true, fffd},
        {"lone low surrogate", R"("\udc00")", true, fffd},
        {"high surrogate before a plain byte", R"("\ud800x")", true, fffd + "x"},
        {"high surrogate before another escape", R"("\ud800\u0041")", true, fffd + "A"},
        {"high surrogate before a pair", R"("\udbff\ud800\udc00")", true, fffd + "\xf0\x90\x80\x80"},
        {"low before high", R"("\udc00\ud800")", true, fffd + fffd},
        {"a pair", R"("\ud83d\ude00")", true, "\xf0\x9f\x98\x80"},
        {"1e999", "1e999", false, ""},
        {"-1e999", "-1e999", false, ""},
        {"400 digits", "1" + std::string(400, '0'), false, ""},
        {"1e999 in an array", "[1,1e999]", false, ""},
        {"the largest double", "1.7976931348623157e308", true, ""},
        {"an underflow reads as 0", "1e-999", true, ""},
        {"arrays at the limit", nestedArrays(limit), true, ""},
        {"arrays past the limit", nestedArrays(limit + 1), false, ""},
        {"arrays at the limit around a number", nestedArrays(limit, "1"), true, ""},
        {"objects at the limit", nestedObjects(limit - 1), true, ""},
        {"objects past the limit", nestedObjects(limit), false, ""},
        {"objects at the limit around a number", nestedObjects(limit, "1"), true, ""},
        {"objects past the limit around a number", nestedObjects(limit + 1, "1"), false, ""},
        {"mixed past the limit", nestedObjects(limit / 2, nestedArrays(limit / 2 + 1)), false, ""},
        {"100000 arrays", nestedArrays(100000), false, ""},
    };
    for (const auto& c : cases) {
        // ok starts as the opposite of the expected result, so a decoder that never sets it fails
        // the check.
        bool ok = !c.ok;
        rt::Value v = rt::jsonDecode(c.in, &ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(v.isNil()) << c.what;
        }
        // An empty expected text means the value itself is not checked.
        if (!c.text.empty()) {
            EXPECT_EQ(v.text(), c.text) << c.what;
        }
    }
    bool ok = false;
    EXPECT_EQ(rt::jsonDecode("1e-999", &ok).num(), 0);
    EXPECT_EQ(rt::jsonDecode("1.7976931348623157e308", &ok).num(), 1.7976931348623157e308);
}

TEST(JsonEncode, NestingPastTheLimitIsRefused) {
    for (bool hashes : {false, true}) {
        for (size_t levels : {size_t(rt::kJsonMaxDepth), size_t(rt::kJsonMaxDepth) + 1}) {
            rt::Value v = rt::Value(1);
            for (size_t k = 0; k < levels; ++k) {
                if (hashes) {
                    auto h = rt::newHash();
                    h->set("a", v);
                    v = h;
                } else {
                    v = rt::newArray({v});
                }
            }
            bool ok = false;
            // levels containers are wrapped around 1. At rt::kJsonMaxDepth the output matches the
            // decoder's own test texts; one level more gives ok false and an empty result.
            std::string json = rt::jsonEncode(v, false, &ok);
            if (levels <= size_t(rt::kJsonMaxDepth)) {
                EXPECT_TRUE(ok);
                // For hashes, levels - 1 empty-key wrappers around {"a":1} make levels objects in
                // all.
                EXPECT_TRUE(json == (hashes ? nestedObjects(levels - 1, "{\"a\":1}")
                                            : nestedArrays(levels, "1")));
                bool back = false;
                rt::jsonDecode(json, &back);
                EXPECT_TRUE(back) << "what the encoder writes, the decoder reads";
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(json, "");
            }
        }
    }
}

// Numbers go out exactly as the first of "%.15g", "%.16g", "%.17g" that reads back (whole
// numbers below 1e15 as "%.0f"): the format the encoder has always written.
TEST(JsonEncode, NumbersKeepTheirTextForm) {
    auto reference = [](double d) -> std::string {
        if (!std::isfinite(d)) return "null";
        char buf[40];
        if (d == std::trunc(d) && std::fabs(d) < 1e15) {
            // d == 0 ? 0.0 : d turns -0.0 into 0.0, so negative zero prints as "0".
            std::snprintf(buf, sizeof buf, "%.0f", d == 0 ? 0.0 : d);
        } else {
            // e.g. 0.1 + 0.2: "%.15g" and "%.16g" both read back as 0.3, a different double, so
            // "%.17g" gives 0.30000000000000004.
            for (int prec = 15; prec <= 17; ++prec) {
                std::snprintf(buf, sizeof buf, "%.*g", prec, d);
                if (std::strtod(buf, nullptr) == d) break;
            }
        }
        return buf;
    };
    // The samples are edge cases. 1e15 is not below 1e15 and takes the %g path as "1e+15".
    // 9007199254740993.0 rounds to 2^53. The list also holds subnormals, the smallest normal and
    // the largest double.
    std::vector<double> samples = {0.0, -0.0, 0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 12.5,
                                   -2.25, 1e-4, 1.5e-4, 9.99e-5, 1e-5, 123456789012345.6,
                                   99999999999999.9, 999999999999999.9, 1e15, -1e15, 1e16,
                                   1e20, 1.5e300, 5e-324, -5e-324, 1e-310, 2.2250738585072014e-308,
                                   2.2250738585072009e-308,
                                   1.7976931348623157e308, 9007199254740993.0, 0.1 * 3,
                                   1234.5678, 1e14 + 0.5, 4.35, 0.000123456789012345678};
    // A fixed seed makes the run repeat. The samples are raw bit patterns (NaN and infinities
    // among them), two-decimal amounts, amounts scaled by powers of ten, and 53-bit fractions in
    // [0, 1).
    std::mt19937_64 random(27);
    std::uniform_int_distribution<int> cents(-10000000, 10000000);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int k = 0; k < 20000; ++k) {
        uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        samples.push_back(d);
        samples.push_back(cents(random) / 100.0);
        samples.push_back(cents(random) * std::pow(10.0, exponent(random)));
        samples.push_back(static_cast<double>(random() >> 11) / static_cast<double>(1ULL << 53));
    }
    // ASSERT stops at the first mismatch and prints the double that failed.
    for (double d : samples) ASSERT_EQ(rt::jsonEncode(rt::Value(d)), reference(d)) << d;
}

}  // namespace
