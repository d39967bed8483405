// HB_JSONENCODE and HB_JSONDECODE by name: round trips, the readable form, the length read,
// malformed input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rt/date.h"
#include "rt/json.h"
#include "rt/registry.h"
#include "support/recording_errors.h"

namespace {

// Each pair is set in turn on a fresh hash, so the test data can be written inline as nested
// literals.
rt::Value hashOf(std::initializer_list<std::pair<const char*, rt::Value>> members) {
    auto h = rt::newHash();
    for (const auto& [k, v] : members) h->set(k, v);
    return h;
}
rt::Value arrayOf(std::initializer_list<rt::Value> items) { return rt::newArray(items); }

// Deep equality of decoded values (numbers by value).
bool same(const rt::Value& a, const rt::Value& b) {
    // Types must match before anything else, so a date never equals its yyyymmdd text; the date
    // case therefore expects the text value, not the date.
    if (a.type() != b.type()) return false;
    if (a.isArray()) {
        if (a.array()->size() != b.array()->size()) return false;
        // Positions run from 1 to size inclusive, because that is how at() is indexed here.
        for (size_t i = 1; i <= a.array()->size(); ++i)
            if (!same(a.array()->at(i), b.array()->at(i))) return false;
        return true;
    }
    if (a.isHash()) {
        // Sizes are compared first, so finding every key of a in b also rules out extra keys in b.
        if (a.hash()->items.size() != b.hash()->items.size()) return false;
        for (const auto& [k, v] : a.hash()->items)
            if (!b.hash()->has(k) || !same(v, b.hash()->at(k))) return false;
        return true;
    }
    // Numbers match by value alone, so a decimal count that differs passes here; RoundTrips checks
    // decimals on their own at its end.
    if (a.isNumber()) return a.num() == b.num();
    // Text, logicals and nil fall through to Value::same.
    return a.same(b);
}

struct Decoded {
    long long length;
    rt::Value value;
};
Decoded decode(const rt::Value& text) {
    // The second argument starts as "untouched" so a test can see whether HB_JSONDECODE wrote it;
    // malformed input must leave nil there, not this text.
    rt::Args a{text, rt::Value("untouched")};
    rt::Value n = rt::call("HB_JSONDECODE", a);
    // The length is HB_JSONDECODE's return value. The decoded value is read from a[1] after the
    // call, because the function writes it into the argument list.
    return {n.integer(), a[1]};
}

class JsonNames : public ::testing::Test {
protected:
    // Registration runs before every test so that rt::call can find each function by its name.
    void SetUp() override { rt::registerSurface(); }
};

TEST_F(JsonNames, RoundTrips) {
    std::string allBytes;
    // Covers all 256 byte values, including NUL and every byte above 127.
    for (int c = 0; c < 256; ++c) allBytes += static_cast<char>(c);
    const struct {
        const char* what;
        rt::Value in;
        rt::Value back;  // what decoding the encoding gives
    } cases[] = {
        {"nesting",
         hashOf({{"a", arrayOf({1, hashOf({{"b", arrayOf({true, rt::Value()})}})})},
                 {"c", hashOf({{"d", "x"}})}}),
         {}},
        {"every byte", rt::Value(allBytes), {}},
        {"Latin-1 and UTF-8 bytes side by side", rt::Value("a\xe1\xc3\xa1\xff"), {}},
        {"decimals", arrayOf({rt::Value::number(12.5, 2), rt::Value(-0.001), rt::Value(0.1),
                              rt::Value(1e20), rt::Value(-7)}),
         {}},
        {"a date becomes its yyyymmdd text", rt::Value(rt::makeDate(2024, 2, 29)),
         rt::Value("20240229")},
        {"the empty hash", rt::Value(rt::newHash()), {}},
        {"the empty array", rt::Value(rt::newArray()), {}},
        {"empty ones nested", arrayOf({rt::Value(rt::newHash()), rt::Value(rt::newArray())}), {}},
        {"logicals and no value", arrayOf({true, false, rt::Value()}), {}},
    };
    for (const auto& c : cases) {
        // A nil back means the value must come back unchanged. Only the date case expects
        // something different from what went in.
        const rt::Value& expected = c.back.isNil() && !c.in.isNil() ? c.in : c.back;
        // Each case is checked in both the compact and the readable form.
        for (bool human : {false, true}) {
            rt::Value json = rt::call("HB_JSONENCODE", {c.in, rt::Value(human)});
            ASSERT_TRUE(json.isText()) << c.what;
            Decoded d = decode(json);
            // The length read must equal the whole encoding, so the encoder writes nothing after
            // the value that the decoder would stop before.
            EXPECT_EQ(d.length, static_cast<long long>(json.text().size())) << c.what;
            EXPECT_TRUE(same(d.value, expected)) << c.what << (human ? " (readable)" : "") << ": "
                                                 << json.text();
        }
    }
    // Decimals come back as many as the text shows.
    Decoded d = decode(rt::call("HB_JSONENCODE", {rt::Value::number(2.25, 2)}));
    // 2.25 with two decimals encodes as "2.25", and the decoder takes its decimal count from the
    // two digits it reads after the point.
    EXPECT_EQ(d.value.decimals(), 2);
}

TEST_F(JsonNames, ReadableForm) {
    rt::Value v = hashOf({{"a", 1},
                          {"b", arrayOf({1, 2})},
                          {"c", hashOf({{"d", rt::Value(rt::newArray())}})},
                          {"e", arrayOf({hashOf({{"f", "g"}}), 3})}});
    // The readable form indents two spaces per level and puts ": " after names. An array of
    // scalars stays on one line, joined by ", ", while an array holding a hash breaks into lines,
    // and an empty array stays "[]".
    EXPECT_EQ(rt::call("HB_JSONENCODE", {v, rt::Value(true)}).text(),
              "{\n"
              "  \"a\": 1,\n"
              "  \"b\": [1, 2],\n"
              "  \"c\": {\n"
              "    \"d\": []\n"
              "  },\n"
              "  \"e\": [\n"
              "    {\n"
              "      \"f\": \"g\"\n"
              "    },\n"
              "    3\n"
              "  ]\n"
              "}");
    // Without the flag (or with false) the compact form.
    EXPECT_EQ(rt::call("HB_JSONENCODE", {v}).text(),
              R"({"a":1,"b":[1,2],"c":{"d":[]},"e":[{"f":"g"},3]})");
    EXPECT_EQ(rt::call("HB_JSONENCODE", {v, rt::Value(false)}).text(),
              rt::call("HB_JSONENCODE", {v}).text());
}

TEST_F(JsonNames, DecodeGivesTheLengthReadAndRefusesMalformedInput) {
    const struct {
        const char* in;
        // A well-formed value always reads at least one byte, so 0 can mark refusal. For example,
        // "  [1,2] tail" reads 2 blanks plus 5 bytes, giving 7.
        long long length;  // 0: malformed
    } cases[] = {
        {"  [1,2] tail", 7},  // leading blanks count, what follows the value does not
        {"[1] [2]", 3},
        {"{\"a\":{}}", 8},
        {"\"\"", 2},
        {"", 0},
        {"   ", 0},
        {"{", 0},
        {"[1,]", 0},
        {"{'a':1}", 0},
        {"{\"a\" 1}", 0},
        {"tru", 0},
        {"\"open", 0},
        {"01", 0},
        {"-", 0},
        {"\"bad \\x escape\"", 0},
    };
    for (const auto& c : cases) {
        Decoded d = decode(rt::Value(c.in));
        EXPECT_EQ(d.length, c.length) << c.in;
        // A refused input must overwrite the preset "untouched" with nil; an accepted one leaves a
        // value.
        if (c.length == 0) EXPECT_TRUE(d.value.isNil()) << c.in;
        else EXPECT_FALSE(d.value.isNil()) << c.in;
    }
}

TEST_F(JsonNames, DecodingSomethingOtherThanTextIsAnArgumentError) {
    // Errors raised while this object is alive are recorded instead of being handled, so the test
    // can count them.
    testsupport::RecordingErrors errors;
    rt::Args a{rt::Value(5)};
    rt::call("HB_JSONDECODE", a);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_ARG);
    EXPECT_EQ(errors.errors[0].operation, "HB_JSONDECODE");
}

// A module's data nested 75,000 levels deep (or one level past the limit) is refused with the
// argument error, and the program goes on; run in a child process, where a crash shows as a
// signal. A self-referencing array is written with null where it recurs.
TEST_F(JsonNames, EncodingTooDeepDataIsAnArgumentErrorNotACrash) {
    // The threadsafe style runs the child in a fresh process, so the deep recursion cannot disturb
    // the parent test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // kJsonMaxDepth + 1 is the smallest depth that must be refused; 75,000 is far past it.
    for (int levels : {rt::kJsonMaxDepth + 1, 75000}) {
        EXPECT_EXIT(
            {
                testsupport::RecordingErrors errors;
                rt::Value v = rt::Value("x");
                for (int k = 0; k < levels; ++k) v = arrayOf({v});
                for (bool human : {false, true}) rt::call("HB_JSONENCODE", {v, rt::Value(human)});
                bool refused = errors.errors.size() == 2 && errors.errors[0].genCode == rt::EG_ARG &&
                               errors.errors[0].operation == "HB_JSONENCODE";
                std::fprintf(stderr, "errors: %zu\n", errors.errors.size());
                std::_Exit(refused ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "errors: 2")
            << levels << " levels";
    }
    // The array's second element is the array itself, so a naive encoder would never stop.
    auto self = rt::newArray({rt::Value(1)});
    self->add(rt::Value(self));
    auto selfHash = rt::newHash();
    selfHash->set("me", rt::Value(selfHash));
    EXPECT_EQ(rt::call("HB_JSONENCODE", {rt::Value(self)}).text(), "[1,null]");
    EXPECT_EQ(rt::call("HB_JSONENCODE", {rt::Value(selfHash), rt::Value(true)}).text(),
              "{\n  \"me\": null\n}");
    // Clearing the items drops each container's reference to itself.
    self->items.clear();  // the cycles are broken for the leak checker
    selfHash->items.clear();
}

}  // namespace
