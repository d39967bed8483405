#include <gtest/gtest.h>

#include <functional>

#include "rt/object.h"
#include "rt/value.h"
#include "support/child_process.h"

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

// A copy meets each array and hash once: a part that is shared, or that holds itself, is shared
// or holds itself in the copy too.
TEST(Values, CloneKeepsSharedPartsAndCycles) {
    auto self = rt::newArray({rt::Value("s")});
    self->add(rt::Value(self));
    auto h = rt::newHash();
    h->set("me", rt::Value(h));
    auto shared = rt::newArray({rt::Value(1)});
    rt::Value v(rt::newArray({rt::Value(self), rt::Value(h), rt::Value(shared), rt::Value(shared)}));
    rt::Value copy = rt::clone(v);
    const auto& items = copy.array()->items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_FALSE(items[0].same(rt::Value(self)));
    EXPECT_TRUE(items[0].array()->items[1].same(items[0]));
    EXPECT_EQ(items[0].array()->items[0].text(), "s");
    EXPECT_FALSE(items[1].same(rt::Value(h)));
    EXPECT_TRUE(items[1].hash()->items.at("me").same(items[1]));
    EXPECT_FALSE(items[2].same(rt::Value(shared)));
    EXPECT_TRUE(items[2].same(items[3]));
    // The cycles made here are left for the collector.
    self->items.clear();
    h->items.clear();
    copy.array()->items[0].array()->items.clear();
    copy.array()->items[1].hash()->items.clear();
}

// Letting go of a value nested 300,000 levels deep, or copying it, takes no stack per level
// (in a forked copy: a stack overflow ends that copy only).
TEST(Values, DeepNestingIsFreedAndCopiedWithoutStackPerLevel) {
    constexpr int kDepth = 300000;
    auto cls = std::make_shared<rt::Class>("VALUES_LINK");
    cls->addMember("next");
    const struct {
        const char* kind;
        std::function<rt::Value(rt::Value)> wrap;
    } cases[] = {
        {"array", [](rt::Value in) { return rt::Value(rt::newArray({std::move(in)})); }},
        {"hash",
         [](rt::Value in) {
             auto h = rt::newHash();
             h->set("in", std::move(in));
             return rt::Value(h);
         }},
        {"object",
         [&](rt::Value in) {
             rt::ObjectRef o = cls->instantiate();
             o->set("next", std::move(in));
             return rt::Value(o);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(test::runForked([&] {
                      rt::Value v("leaf");
                      for (int i = 0; i < kDepth; ++i) v = c.wrap(std::move(v));
                      rt::Value copy = rt::clone(v);
                      v = rt::Value();
                      copy = rt::Value();
                      return 0;
                  }),
                  "exit 0");
    }
}

// Texts of up to 22 bytes live inside the value and longer ones on the heap; copies, moves and
// assignments must keep every byte (NULs included) whichever form either side has.
TEST(Values, TextsSurviveCopyMoveAndAssignmentAcrossTheInPlaceLimit) {
    const std::string samples[] = {
        "", "a", std::string("\0x\0", 3), std::string(22, 'k'), std::string(23, 'h'),
        std::string(1 << 20, '\r'),
    };
    for (const std::string& s : samples) {
        SCOPED_TRACE(s.size());
        rt::Value v(s);
        EXPECT_EQ(v.text(), s);
        rt::Value copy = v;
        EXPECT_EQ(copy.text(), s);
        rt::Value moved = std::move(copy);
        EXPECT_EQ(moved.text(), s);
        for (const std::string& other : samples) {
            rt::Value target(other);
            target = v;
            EXPECT_EQ(target.text(), s);
            target = rt::Value(other);
            EXPECT_EQ(target.text(), other);
            target = rt::Value(rt::newArray({rt::Value(other)}));
            target = std::move(moved);
            EXPECT_EQ(target.text(), s);
            moved = target;
        }
        v = v;
        EXPECT_EQ(v.text(), s);
    }
}

// A value given an element of the array it refers to must not lose it while letting the array go.
TEST(Values, AssignmentFromInsideTheReleasedArray) {
    rt::Value holder(rt::newArray({rt::Value(std::string(40, 'z')), rt::Value(rt::newHash())}));
    holder = holder.array()->items[0];
    EXPECT_EQ(holder.text(), std::string(40, 'z'));
    rt::Value other(rt::newArray({rt::Value(rt::newArray({rt::Value(7)}))}));
    other = std::move(other.array()->items[0]);
    ASSERT_TRUE(other.isArray());
    EXPECT_EQ(other.array()->at(1).num(), 7);
}

TEST(Values, PayloadsKeepEveryType) {
    int marker = 0;
    std::vector<rt::Value> values{rt::Value::number(-12.5, 3), rt::Value(rt::Date{2460000}),
                                  rt::Value(true), rt::Value(static_cast<void*>(&marker)),
                                  rt::Value(rt::newBlock(nullptr, "{|| 1 }"))};
    for (int i = 0; i < 100; ++i) values.push_back(values[static_cast<size_t>(i % 5)]);  // grows, moves
    const rt::Value& n = values[100];
    EXPECT_EQ(n.num(), -12.5);
    EXPECT_EQ(n.decimals(), 3);
    EXPECT_EQ(values[101].date().day, 2460000);
    EXPECT_TRUE(values[102].logical());
    EXPECT_EQ(values[103].pointer(), &marker);
    EXPECT_EQ(values[104].block()->source, "{|| 1 }");
    EXPECT_TRUE(values[104].same(values[4]));
    EXPECT_EQ(values[4].block().use_count(), 21);
}

// Every kind copied and moved over every kind (itself included): the target ends equal to the
// source, and each shared payload is held exactly as often as before once the copies are gone.
TEST(Values, EveryKindAssignsOverEveryKind) {
    int marker = 0;
    auto array = rt::newArray({rt::Value("in")});
    auto hash = rt::newHash();
    auto object = std::make_shared<rt::Class>("TVALUEKINDS")->instantiate();
    auto block = rt::newBlock(nullptr);
    const std::vector<rt::Value> kinds{
        rt::Value(), rt::Value("short"), rt::Value(std::string(40, 'L')), rt::Value::number(-1.5, 3),
        rt::Value(rt::Date{2460000}), rt::Value(true), rt::Value(static_cast<void*>(&marker)),
        rt::Value(array), rt::Value(hash), rt::Value(object), rt::Value(block)};
    const long held[] = {array.use_count(), hash.use_count(), object.use_count(), block.use_count()};
    for (size_t i = 0; i < kinds.size(); ++i) {
        for (size_t j = 0; j < kinds.size(); ++j) {
            SCOPED_TRACE(testing::Message() << kinds[i].typeLetter() << i << " over " << kinds[j].typeLetter() << j);
            rt::Value target = kinds[j];
            target = kinds[i];
            EXPECT_TRUE(target.same(kinds[i]));
            rt::Value source = kinds[i];
            target = kinds[j];
            target = std::move(source);
            EXPECT_TRUE(target.same(kinds[i]));
            EXPECT_TRUE(source.isNil());
            const rt::Value& self = target;
            target = self;
            EXPECT_TRUE(target.same(kinds[i]));
            rt::Value& alias = target;
            target = std::move(alias);
            EXPECT_TRUE(target.same(kinds[i]));
        }
    }
    EXPECT_EQ(kinds[3].decimals(), 3);
    const long now[] = {array.use_count(), hash.use_count(), object.use_count(), block.use_count()};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(now[k], held[k]) << k;
}

TEST(Values, EvalRunsBlocksOnly) {
    rt::Value b(rt::newBlock([](rt::Args& a) { return rt::Value(a.size() == 2); }));
    EXPECT_TRUE(rt::eval(b, {rt::Value(1), rt::Value(2)}).logical());
    EXPECT_TRUE(rt::eval(rt::Value(3)).isNil());
    EXPECT_TRUE(rt::eval(rt::Value(rt::newBlock(nullptr))).isNil());
}

// A text assigned over a value: the content is always the new text, whether the memory of a
// long text already held is reused (same length, shorter by up to half, from inside itself)
// or not (longer, much shorter, short, over another type).
TEST(Values, AssignTextOverAnyValue) {
    const std::string longText(1000, 'a');
    std::string other(1000, 'b');
    other[999] = 'z';
    struct Case {
        rt::Value before;
        std::string text;
    } cases[] = {
        {rt::Value(longText), other},                       // same length, in place
        {rt::Value(longText), other.substr(0, 600)},        // shorter, in place
        {rt::Value(longText), other.substr(0, 400)},        // under half: new memory
        {rt::Value(longText), other + other},               // longer: new memory
        {rt::Value(longText), "short"},                     // kept in the value itself
        {rt::Value("short"), other},                        // from a short text
        {rt::Value(7), other},                              // over a number
        {rt::Value(rt::newArray()), other},                 // over a list
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        c.before.assignText(c.text);
        ASSERT_TRUE(c.before.isText());
        EXPECT_EQ(c.before.text(), c.text);
        rt::Value copy = c.before;
        EXPECT_EQ(copy.text(), c.text);
    }
    rt::Value self(other);
    self.assignText(self.text().substr(100, 800));  // overlaps its own bytes
    EXPECT_EQ(self.text(), other.substr(100, 800));
}

}  // namespace
