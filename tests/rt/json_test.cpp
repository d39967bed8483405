#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rt/date.h"
#include "rt/json.h"

namespace {

rt::Value hashOf(std::initializer_list<std::pair<const char*, rt::Value>> members) {
    auto h = rt::newHash();
    for (const auto& [k, v] : members) h->set(k, v);
    return h;
}

TEST(JsonEncode, LoginRequestHasPasswordBeforeUsernameAndEscapes) {
    rt::Value login = hashOf({{"username", "taq01"}, {"password", "p\"w\\d"}});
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
    EXPECT_EQ(rt::jsonEncode(v),
              "{\"B\":{},\"Z\":[],\"a\":[1,\"x\",true,null,12.5],\"b\":1,\"\xc3\xa1\":false}");
}

TEST(JsonEncode, OtherTypes) {
    EXPECT_EQ(rt::jsonEncode(rt::Value(-3)), "-3");
    EXPECT_EQ(rt::jsonEncode(rt::Value(0.1)), "0.1");
    EXPECT_EQ(rt::jsonEncode(rt::Value(1e20)), "1e+20");
    EXPECT_EQ(rt::jsonEncode(rt::Value(std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ(rt::jsonEncode(rt::Value(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(rt::jsonEncode(rt::Value(rt::makeDate(2024, 7, 2))), "\"20240702\"");
    EXPECT_EQ(rt::jsonEncode(rt::Value(rt::newBlock([](rt::Args&) { return rt::Value(); }))),
              "null");
    EXPECT_EQ(rt::jsonEncode(rt::Value(static_cast<void*>(nullptr))), "null");
}

TEST(JsonEncode, SelfContainingArrayIsCutWithNull) {
    auto a = rt::newArray({rt::Value(1)});
    a->add(rt::Value(a));
    a->add(rt::Value(a));
    EXPECT_EQ(rt::jsonEncode(rt::Value(a)), "[1,null,null]");
    // The same array twice side by side is no cycle.
    auto inner = rt::newArray({rt::Value(2)});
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
    EXPECT_EQ(n.at(1).decimals(), 0);
    EXPECT_EQ(n.at(2).num(), -2.5);
    EXPECT_EQ(n.at(2).decimals(), 2);
    EXPECT_EQ(n.at(3).num(), 300);
    EXPECT_TRUE(n.at(4).isNil());
    EXPECT_TRUE(n.at(5).hash()->at("x").isArray());
    EXPECT_EQ(h.at("o").hash()->at("deep").hash()->at("deeper").text(), "y");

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
        bool ok = true;
        rt::Value v = rt::jsonDecode(t, &ok);
        EXPECT_FALSE(ok) << t;
        EXPECT_TRUE(v.isNil()) << t;
    }
}

TEST(JsonDecode, DeepNestingIsRejectedNotACrash) {
    std::string deep(100000, '[');
    bool ok = true;
    EXPECT_TRUE(rt::jsonDecode(deep + std::string(100000, ']'), &ok).isNil());
    EXPECT_FALSE(ok);
    std::string fine(100, '[');
    rt::jsonDecode(fine + std::string(100, ']'), &ok);
    EXPECT_TRUE(ok);
}

}  // namespace
