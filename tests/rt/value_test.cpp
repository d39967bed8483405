#include <gtest/gtest.h>

#include "rt/value.h"

namespace {

TEST(Values, HashKeysInByteOrder) {
    auto h = rt::newHash();
    for (const char* k : {"\xc3\xa1", "b", "\x7f", "B", "a", "", "\x80", "A1", "\xff", "_"})
        h->set(k, rt::Value(1));
    std::vector<std::string> keys;
    for (const auto& [k, v] : h->items) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"", "A1", "B", "_", "a", "b", "\x7f", "\x80",
                                              "\xc3\xa1", "\xff"}));
}

TEST(Values, TypesAndNeutralAccess) {
    const struct {
        rt::Value v;
        char letter;
    } cases[] = {
        {rt::Value(), 'U'},          {rt::Value("a"), 'C'},
        {rt::Value(1), 'N'},         {rt::Value(rt::Date{5}), 'D'},
        {rt::Value(false), 'L'},     {rt::Value(rt::newArray()), 'A'},
        {rt::Value(rt::newHash()), 'H'}, {rt::Value(rt::newBlock(nullptr)), 'B'},
        {rt::Value(static_cast<void*>(nullptr)), 'P'},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.typeLetter(), c.letter);
    rt::Value t("12");
    EXPECT_EQ(t.num(), 0);  // no conversion between types
    EXPECT_TRUE(rt::Value(3).text().empty());
    EXPECT_TRUE(rt::Value("x").date().empty());
}

TEST(Values, NumbersRememberDecimals) {
    EXPECT_EQ(rt::Value(3.0).decimals(), 0);
    EXPECT_EQ(rt::Value(3.5).decimals(), 2);
    EXPECT_EQ(rt::Value::number(3, 4).decimals(), 4);
    EXPECT_EQ(rt::Value(-2.9).integer(), -2);
    EXPECT_EQ(rt::Value(1e300).integer(), 9200000000000000000LL);
}

TEST(Values, SharedTypesByReferenceAndCloneCopiesDeep) {
    auto inner = rt::newArray({rt::Value(1)});
    auto h = rt::newHash();
    h->set("in", rt::Value(inner));
    rt::Value a(rt::newArray({rt::Value(h), rt::Value("t")}));
    rt::Value alias = a;
    EXPECT_TRUE(alias.same(a));
    rt::Value copy = rt::clone(a);
    EXPECT_FALSE(copy.same(a));
    inner->add(rt::Value(2));
    EXPECT_EQ(copy.array()->at(1).hash()->at("in").array()->size(), 1u);
    EXPECT_EQ(alias.array()->at(1).hash()->at("in").array()->size(), 2u);
    EXPECT_TRUE(rt::Value("x").same(rt::Value("x")));
    EXPECT_FALSE(rt::Value("x").same(rt::Value("x ")));
}

TEST(Values, TextRefTurnsAValueIntoText) {
    rt::Value v(5);
    v.textRef() += "ab";
    EXPECT_TRUE(v.isText());
    EXPECT_EQ(v.text(), "ab");
}

TEST(Values, EvalRunsBlocksOnly) {
    rt::Value b(rt::newBlock([](rt::Args& a) { return rt::Value(a.size() == 2); }));
    EXPECT_TRUE(rt::eval(b, {rt::Value(1), rt::Value(2)}).logical());
    EXPECT_TRUE(rt::eval(rt::Value(3)).isNil());
    EXPECT_TRUE(rt::eval(rt::Value(rt::newBlock(nullptr))).isNil());
}

}  // namespace
