// The betting limits read at start: the request, the labels replaced by the server's numbers,
// the local table closed afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "link/ssocket.h"
#include "results/block_builder.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "shell/limits.h"
#include "startup_support.h"
#include "support/fake_server.h"

namespace {

// Each test gets its own working directory and fake server. SetUp connects a fresh socket to that
// server and publishes it as oSocket, so readBettingLimits sends its request there and writes its
// table under this test's temp directory.
class LimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::registerSurface();  // runs once per process
        std::filesystem::create_directory("temp");
        rt::declarePublic("oMain", rt::newHash());
        rt::ObjectRef sock = net::newSocket();
        net::connect(sock, server.port(), "127.0.0.1");
        rt::declarePublic("oSocket", sock);
    }
    void TearDown() override { rt::declarePublic("oSocket"); }

    // Pads or cuts the label to 20 characters and the value to 10, matching the block's two column
    // widths. For example, row("MIN_PLAY_D", "50.5") is the label plus 10 spaces, then "50.5" plus
    // 6 spaces, 30 characters in all.
    static std::string row(const std::string& label, const std::string& value) {
        std::string l = label, v = value;
        l.resize(20, ' ');
        v.resize(10, ' ');
        return l + v;
    }
    static std::string limitsBlock(const std::string& rows) {
        return blocks::block({{'C', 20, 0, "LABEL"}, {'C', 10, 0, "VALUE"}}, rows);
    }
    // aParams as text: labels quoted, numbers with one decimal, one line per row.
    static std::string limitsText() {
        std::string out;
        char buf[32];
        for (const rt::Value& r : rt::readPublic("aParams").array()->items) {
            for (const rt::Value& c : r.array()->items) {
                // A number prints as "100.0 ". A cell that is neither number nor text also prints
                // "0.0 ", while a text cell prints quoted instead of buf.
                std::snprintf(buf, sizeof buf, "%.1f ", c.isNumber() ? c.num() : 0.0);
                out += c.isText() ? "'" + std::string(c.text()) + "' " : std::string(buf);
            }
            out += "\n";
        }
        return out;
    }

    startup_test::WorkDir dir;
    test::FakeServer server;
};

// As the expected text shows, spaces around a label still match, "  500000x" reads as 500000, and
// the second MAX_RISK_P row does not replace the first. Lowercase min_play_d matches nothing,
// "abc" and an empty value become 0.0, and labels with no row stay as quoted text.
TEST_F(LimitsTest, KnownLabelsBecomeNumbersOthersStayText) {
    server.push(test::Action::framed(limitsBlock(
        row("MIN_PLAY_P", "100") + row("  MAX_ITEMS_PARLEY  ", "10") + row("MIN_PLAY_D", "50.5") +
        row("MAX_RISK_P", "  500000x") + row("MAX_RISK_P", "1") + row("min_play_d", "7") +
        row("MIN_ITEMS_PARLEY", "abc") + row("MAX_PROP_D", ""))));
    shell::readBettingLimits();
    EXPECT_EQ(server.texts(), std::vector<std::string>{"S2DSELECT * FROM params"});
    EXPECT_EQ(limitsText(),
              "100.0 50.5 0.0 0.0 \n"
              "10.0 'MAX_ITEMS_DERECHO' 0.0 0.0 \n"
              "0.0 'MIN_ITEMS_DERECHO' 0.0 0.0 \n"
              "'MIN_PERCENT_P_H' 'MIN_PERCENT_D_H' 0.0 0.0 \n"
              "'MAX_PROP_P' 0.0 0.0 0.0 \n"
              "500000.0 'MAX_RISK_D' 0.0 0.0 \n");
    // Afterwards params is open in no area, its .dbf stays in temp, and no .ntx index is left
    // there.
    EXPECT_EQ(rt::areaOf("params"), 0);
    EXPECT_TRUE(std::filesystem::exists("temp/params.dbf"));
    EXPECT_FALSE(std::filesystem::exists("temp/params.ntx"));
}

// When the server hangs up without replying, exactly one error names STR2DBF, the first cell keeps
// its label text, and the table is still closed.
TEST_F(LimitsTest, MissingReplyIsTheDecodersErrorAndLeavesTheLabels) {
    server.push(test::Action::hangUp());
    startup_test::RecordErrors errors;
    shell::readBettingLimits();
    ASSERT_EQ(errors.descriptions.size(), 1u);
    EXPECT_NE(errors.descriptions[0].find("STR2DBF"), std::string::npos) << errors.descriptions[0];
    EXPECT_EQ(rt::readPublic("aParams").array()->items[0].array()->items[0].text(), "MIN_PLAY_P");
    EXPECT_EQ(rt::areaOf("params"), 0);
}

}  // namespace
