// NTX indexes: the pages on disk (header, keys in order, a balanced tree) and the record
// pointer following the controlling order.
#include <algorithm>
#include <cstdio>

#include "rt/date.h"
#include "rt/table_ntx.h"
#include "support/child_process.h"
#include "support/recording_errors.h"
#include "support/table_files.h"
#include "table_fixture.h"

namespace {

using testsupport::RecordingErrors;

class Indexes : public TableTest {
protected:
    // A table with one field of the given definition, filled with `values`.
    void fill(const rt::FieldDef& f, const std::vector<rt::Value>& values) {
        ASSERT_TRUE(rt::dbCreate(path("t"), {f}));
        ASSERT_TRUE(rt::dbUseArea(true, path("t"), "T", false, false));
        for (const rt::Value& v : values) {
            ASSERT_TRUE(rt::dbAppend());
            ASSERT_TRUE(rt::fieldPut(1, v));
        }
    }
    static rt::Value fieldKey() {
        return rt::newBlock([](rt::Args&) { return rt::fieldGet(1); });
    }
    static std::vector<long> walk() {
        std::vector<long> recs;
        for (rt::dbGoTop(); !rt::dbEof(); rt::dbSkip()) recs.push_back(rt::dbRecNo());
        return recs;
    }
};

TEST_F(Indexes, PagesHoldEveryKeyInOrderInABalancedTree) {
    // Keys of 100 bytes put few items on a page, so 500 records need a tree of three levels.
    std::vector<rt::Value> values;
    for (int i = 0; i < 500; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "K%05d", (i * 7919) % 500);
        values.emplace_back(std::string(buf));
    }
    fill({"CODIGO", 'C', 100, 0}, values);
    ASSERT_TRUE(rt::dbCreateIndex(path("t"), "(cDbfFile)->CODIGO", fieldKey(), false));
    rt::dbCloseAll();

    testfiles::Ntx n = testfiles::readNtx(path("t.ntx"));
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.signature, 6u);
    EXPECT_EQ(n.keySize, 100u);
    EXPECT_EQ(n.itemSize, 108u);
    EXPECT_EQ(n.keyDecimals, 0u);
    EXPECT_EQ(n.maxItem, static_cast<unsigned>(rt::ntx::maxItems(100)));
    EXPECT_EQ(n.halfPage, n.maxItem / 2);
    EXPECT_EQ(n.keyText, "(cDbfFile)->CODIGO");
    EXPECT_FALSE(n.unique);
    ASSERT_EQ(n.keys.size(), 500u);
    EXPECT_TRUE(std::is_sorted(n.keys.begin(), n.keys.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    std::vector<uint32_t> recs;
    for (const auto& k : n.keys) recs.push_back(k.recNo);
    std::sort(recs.begin(), recs.end());
    for (uint32_t i = 0; i < 500; ++i) ASSERT_EQ(recs[i], i + 1);
    // Each key is stored with its record: record r holds values[r-1].
    for (const auto& k : n.keys) EXPECT_EQ(k.key.substr(0, 6), values[k.recNo - 1].text());
    ASSERT_FALSE(n.leafDepths.empty());
    EXPECT_GE(*std::max_element(n.leafDepths.begin(), n.leafDepths.end()), 2);
    EXPECT_EQ(*std::min_element(n.leafDepths.begin(), n.leafDepths.end()),
              *std::max_element(n.leafDepths.begin(), n.leafDepths.end()));
}

TEST_F(Indexes, RecordPointerFollowsTheControllingOrder) {
    fill({"CODIGO", 'C', 3, 0}, {rt::Value("CCC"), rt::Value("AAA"), rt::Value("BBB"), rt::Value("AAA")});
    ASSERT_TRUE(rt::dbCreateIndex(path("t"), "CODIGO", fieldKey(), false));
    EXPECT_EQ(rt::ordNumber(), 1);
    EXPECT_EQ(walk(), (std::vector<long>{2, 4, 3, 1}));  // equal keys keep record order
    rt::dbGoBottom();
    EXPECT_EQ(rt::dbRecNo(), 1);
    rt::ordSetFocus(0);
    EXPECT_EQ(walk(), (std::vector<long>{1, 2, 3, 4}));
    rt::ordSetFocus(1);
    // A record added later takes its place in the order.
    rt::dbAppend();
    rt::fieldPut(1, rt::Value("ABC"));
    EXPECT_EQ(walk(), (std::vector<long>{2, 4, 5, 3, 1}));
    rt::dbCloseAll();
    EXPECT_EQ(testfiles::readNtx(path("t.ntx")).keys.size(), 5u);  // rewritten at close
}

TEST_F(Indexes, NumberDateAndUniqueKeys) {
    fill({"N", 'N', 6, 1}, {rt::Value::number(5, 1), rt::Value::number(-2.5, 1), rt::Value::number(-10, 1),
                            rt::Value::number(0, 1), rt::Value::number(5, 1)});
    ASSERT_TRUE(rt::dbCreateIndex(path("n"), "N", fieldKey(), true));
    EXPECT_EQ(walk(), (std::vector<long>{3, 2, 4, 1}));
    // The order holds fewer keys than the table has records: its ends are its own.
    rt::dbGoBottom();
    EXPECT_EQ(rt::dbRecNo(), 1);
    EXPECT_FALSE(rt::dbEof());
    rt::dbSkip();
    EXPECT_TRUE(rt::dbEof());
    rt::dbGoTo(4);
    rt::dbSkip(10);
    EXPECT_TRUE(rt::dbEof());
    testfiles::Ntx n = testfiles::readNtx(path("n.ntx"));
    EXPECT_TRUE(n.unique);
    EXPECT_EQ(n.keyDecimals, 1u);
    EXPECT_EQ(n.keys.size(), 4u);
    rt::dbCloseAll();

    ASSERT_TRUE(rt::dbCreate(path("d"), {{"F", 'D', 8, 0}}));
    ASSERT_TRUE(rt::dbUseArea(true, path("d"), "", false, false));
    for (rt::Date d : {rt::makeDate(2024, 1, 2), rt::makeDate(1999, 12, 31), rt::Date{}}) {
        rt::dbAppend();
        rt::fieldPut(1, rt::Value(d));
    }
    ASSERT_TRUE(rt::dbCreateIndex(path("d"), "F", fieldKey(), false));
    EXPECT_EQ(walk(), (std::vector<long>{3, 2, 1}));
}

TEST_F(Indexes, EmptyTableGivesAnEmptyIndexAndBadKeysAreErrors) {
    fill({"CODIGO", 'C', 4, 0}, {});
    ASSERT_TRUE(rt::dbCreateIndex(path("t"), "CODIGO", fieldKey(), false));
    EXPECT_TRUE(rt::dbEof());
    testfiles::Ntx n = testfiles::readNtx(path("t.ntx"));
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.keySize, 4u);
    EXPECT_TRUE(n.keys.empty());

    rt::dbAppend();
    RecordingErrors errors;
    rt::Value noKey = rt::newBlock([](rt::Args&) { return rt::Value(); });
    EXPECT_FALSE(rt::dbCreateIndex(path("bad"), "NOTHING", noKey, false));
    EXPECT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(rt::ordNumber(), 0);
}

// A key block may call anything by name. What would close or replace the table or index it is
// walking (the area being indexed) is refused with a run-time error and the build goes on;
// the block moving the record pointer walks the old order. Each case runs in a forked copy, so
// that one that crashes fails alone.
TEST_F(Indexes, KeyBlocksCannotCloseOrReindexTheAreaTheyWalk) {
    fill({"CODIGO", 'C', 4, 0}, {rt::Value("b"), rt::Value("a"), rt::Value("c")});
    const std::string other = path("t");
    struct Case {
        const char* name;
        std::function<void()> inBlock;
        bool refused;  // the block's call is the "in use by an index build" error
    };
    const Case cases[] = {
        {"DBCLOSEAREA", [] { rt::call("DBCLOSEAREA"); }, true},
        {"DBCLOSEALL", [] { rt::call("DBCLOSEALL"); }, true},
        {"DBUSEAREA in the same area", [&] { rt::call("DBUSEAREA", {false, rt::Value(), rt::Value(other), rt::Value("U")}); }, true},
        {"a nested DBCREATEINDEX", [&] {
             rt::call("DBCREATEINDEX", {rt::Value(path("n")), rt::Value("CODIGO"), fieldKey(), false});
         }, true},
        {"DBGOTOP and DBSKIP", [] { rt::call("DBGOTOP"); rt::call("DBSKIP"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the build of DBCREATEINDEX, and in the rebuild of the changed (stale) index that
        // closing the area or moving in it makes.
        for (const char* when : {"create", "close", "move"}) {
            SCOPED_TRACE(when);
            std::string ended = test::runForked([&] {
                RecordingErrors errors;
                bool armed = std::string(when) == "create";
                rt::Value key = rt::newBlock([&](rt::Args&) {
                    if (armed) c.inBlock();
                    return rt::fieldGet(1);
                });
                rt::call("DBCREATEINDEX", {rt::Value(path("t")), rt::Value("CODIGO"), key, false});
                if (!armed) {
                    rt::call("DBGOTOP");
                    rt::call("FIELDPUT", {1, rt::Value("z")});
                    armed = true;
                    rt::call(std::string(when) == "close" ? "DBCLOSEAREA" : "DBSKIP");
                }
                size_t refused = 0;
                for (const auto& e : errors.errors) refused += e.subCode == 2005;
                if ((refused > 0) != c.refused) return 2;
                if (std::string(when) == "close") return rt::areaUsed() ? 3 : 0;
                if (!rt::areaUsed() || rt::ordNumber() != 1) return 4;
                return walk().size() == 3 ? 0 : 5;
            });
            EXPECT_EQ(ended, "exit 0");
        }
    }
}

}  // namespace
