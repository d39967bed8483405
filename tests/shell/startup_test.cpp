// Start-up: command line, public variables, the settings table from defaults and file, the
// required settings file, the restart mode and the hand-over to the main module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/cmdline.h"
#include "shell/limits.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "startup_support.h"
#include "support/gui_fixture.h"

namespace {

using rt::Value;
using startup_test::FakeFunction;
using startup_test::RecordErrors;
using startup_test::WorkDir;
using startup_test::writeFile;

// A readable form of a value for comparisons: type letter and content.
std::string show(const Value& v) {
    // Each value becomes its type letter and content, so whole values compare as one string.
    // Numbers pass through integer(), so decimal checks further down read num() instead. Any type
    // without a case of its own reduces to its bare type letter, which is why the Mutex object
    // further down is expected as "O".
    switch (v.type()) {
    case rt::Type::C: return "C:" + std::string(v.text());
    case rt::Type::N: return "N:" + std::to_string(v.integer());
    case rt::Type::L: return v.logical() ? "L:true" : "L:false";
    case rt::Type::U: return "U";
    case rt::Type::A: {
        std::string out = "A{";
        // Arrays are read from index 1 up to size and shown with their nested elements, so a
        // two-slot array of undefined values reads "A{U,U}".
        for (size_t i = 1; i <= v.array()->size(); ++i) out += (i > 1 ? "," : "") + show(v.array()->at(i));
        return out + "}";
    }
    default: return std::string(1, v.typeLetter());
    }
}

// Each test gets a fresh WorkDir. The member is built with the fixture, before SetUp runs, so
// files written by bare name land in the temporary directory. SetUp registers the surface so that
// names such as MAIN, STARTUP and CHECKVARSINI can be called.
class StartupTest : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
    }
    // Only meaningful after prepareStart or MAIN has built the settings table.
    rt::Hash& table() { return *shell::settingsTable(); }
    std::string key(const char* k) { return show(table().at(k)); }

    WorkDir dir;
};

// The cases show the rules. Once the text holds "--config=" anywhere, the file name is everything
// after its first "=". So "k=v--config=site.ini" gives "v--config=site.ini" and "--config=" gives
// an empty name. Without the marker the name is parley.ini. Restart mode is taken only for the
// exact lower-case text "rename".
TEST(CommandLine, NamesTheSettingsFileAndTheRestartMode) {
    struct Case {
        Value first;
        const char* file;
        bool restart;
    };
    const Case cases[] = {
        {Value(), "parley.ini", false},
        {Value("--config=site.ini"), "site.ini", false},
        {Value("--config=a=b.ini"), "a=b.ini", false},
        {Value("--config=a.ini;b.ini"), "a.ini;b.ini", false},
        {Value("-x--config=site.ini"), "site.ini", false},
        {Value("k=v--config=site.ini"), "v--config=site.ini", false},
        {Value("--config="), "", false},
        {Value("--config"), "parley.ini", false},
        {Value("rename"), "parley.ini", true},
        {Value("RENAME"), "parley.ini", false},
        {Value("Rename"), "parley.ini", false},
        {Value("rename2"), "parley.ini", false},
        {Value(""), "parley.ini", false},
    };
    // Both functions read the same first argument, and the shown argument labels any failure.
    for (const Case& c : cases) {
        EXPECT_EQ(shell::settingsFileName(c.first), c.file) << show(c.first);
        EXPECT_EQ(shell::isRestartMode(c.first), c.restart) << show(c.first);
    }
}

// The date format, the epoch and nInetCount are set beforehand to prove that prepareStart
// overwrites them. The file named icons shows that a plain file under a work-directory name is
// left as it is and not turned into a directory.
TEST_F(StartupTest, CreatesPublicVariablesDatesAndWorkDirectories) {
    // An empty default settings file is enough. Without one, start-up reports an error, as
    // MissingSettingsFileReachesTheErrorHandler shows.
    writeFile("parley.ini", "");
    writeFile("icons", "a file where a directory should go");
    rt::setDateFormat("dd/mm/yyyy");
    rt::setEpoch(1900);
    rt::declarePublic("nInetCount", 7);

    shell::prepareStart(Value(), Value());

    EXPECT_EQ(rt::dateFormat(), "yyyy-mm-dd");
    EXPECT_EQ(rt::epoch(), 2000);
    for (const char* d : {"temp", "modulos", "data"}) EXPECT_TRUE(std::filesystem::is_directory(d)) << d;
    EXPECT_FALSE(std::filesystem::is_directory("icons"));

    // Most publics start as false or as an empty array. The exceptions are the ones checked here
    // with other values: aHBox holds two undefined slots, nIntervalTime is 60, and bFuncOnTimer
    // and cIdPlay are empty strings.
    const std::pair<const char*, const char*> expected[] = {
        {"oSocket", "L:false"},      {"aMain", "A{}"},           {"aRes", "A{}"},
        {"oWnd", "L:false"},         {"__aPublics", "A{}"},      {"__nPublic", "L:false"},
        {"aHBox", "A{U,U}"},         {"oTimerAnimals", "L:false"}, {"oLblTimeSt", "L:false"},
        {"nInetCount", "N:0"},       {"aTodayTracks", "A{}"},    {"bFuncOnReload", "L:false"},
        {"bFuncOnTimer", "C:"},      {"bCurFuncParley", "L:false"}, {"oVBoxMainBtn", "L:false"},
        {"oVBoxMainBtn2", "L:false"}, {"cIdPlay", "C:"},         {"oTimerLots", "L:false"},
        {"nIntervalTime", "N:60"},   {"nLastSecondSlot", "N:0"}, {"gaFaltan", "A{}"},
        {"oBoxPlays", "L:false"},    {"oHBoxMain_2", "L:false"}, {"aParams", "A{}"},
        {"aParleys", "A{}"},         {"aDirectos", "A{}"},       {"oBoxOptSport", "L:false"},
        {"aWGetsS", "L:false"},      {"aWGets_Soccer", "L:false"}, {"oBoxLeftSport", "L:false"},
        {"oBtnDisplay", "L:false"},  {"oLbx", "L:false"},        {"oLbx1", "L:false"},
        {"oBoxOfParleys", "L:false"},
    };
    // oMain is checked on its own, since show would reduce the hash to its type letter.
    for (const auto& [name, value] : expected) EXPECT_EQ(show(rt::readPublic(name)), value) << name;
    EXPECT_TRUE(rt::readPublic("oMain").isHash());
    // Arrays are fresh for each variable, never one shared array.
    EXPECT_FALSE(rt::readPublic("aRes").same(rt::readPublic("aParams")));
}

// Each of the six rows holds two label strings followed by two numeric zeros.
TEST(BettingLimits, StartAsSixRowsOfLabelsAndZeros) {
    Value rows(shell::newBettingLimits());
    EXPECT_EQ(show(rows),
              "A{A{C:MIN_PLAY_P,C:MIN_PLAY_D,N:0,N:0},A{C:MAX_ITEMS_PARLEY,C:MAX_ITEMS_DERECHO,N:0,N:0},"
              "A{C:MIN_ITEMS_PARLEY,C:MIN_ITEMS_DERECHO,N:0,N:0},A{C:MIN_PERCENT_P_H,C:MIN_PERCENT_D_H,N:0,N:0},"
              "A{C:MAX_PROP_P,C:MAX_PROP_D,N:0,N:0},A{C:MAX_RISK_P,C:MAX_RISK_D,N:0,N:0}}");
}

// The file exercises merging. Surrounding spaces and a "# remark" are stripped from ip. IP stays a
// separate key, so key case matters. The [server] section's port=47000 replaces 46000, while
// WAIT_TICKET keeps 5 despite the [CONFIG] section's 9. The [CONFIG] timeout and the unknown key
// extra are both kept.
TEST_F(StartupTest, SettingsTableHoldsDefaultsMergedFileAndSessionKeys) {
    writeFile("site.ini",
              "port=46000\n"
              "ip = 10.0.0.5 # remark\n"
              "IP=9.9.9.9\n"
              "WAIT_TICKET=5\n"
              "UsrOnline=someone\n"
              "allow_sport=yes\n"
              "taquillas=001,002\n"
              "extra=kept\n"
              "[server]\n"
              "port=47000\n"
              "[CONFIG]\n"
              "WAIT_TICKET=9\n"
              "timeout=3000\n");
    // The settings file is named only through the first argument.
    shell::prepareStart(Value("--config=site.ini"), Value());

    // The file sets neither height nor alto, so both come from the screen height, and a positive
    // height is required for the comparison to mean anything.
    const std::string height = "N:" + std::to_string(shell::screenHeight());
    ASSERT_GT(shell::screenHeight(), 0);
    // UsrOnline and allow_sport come back empty or false even though the file set them. The
    // station list arrives already turned into its SQL fragment.
    const std::pair<const char*, std::string> expected[] = {
        {"ip", "C:10.0.0.5"},        {"IP", "C:9.9.9.9"},
        {"port", "C:47000"},         {"WAIT_TICKET", "C:5"},
        {"timeout", "C:3000"},       {"extra", "C:kept"},
        {"user", "C:"},              {"password", "C:"},
        {"dev", "C:"},               {"outdevice", "C:ttyS0"},
        {"height", height},          {"alto", height},
        {"char_cut", "C:"},          {"ceol", "C:"},
        {"windowstate", "C:1"},      {"WIDTH", "C:"},
        {"PRINTRAWMODE", "C:YES"},   {"taquillas", "C: AND ( id='001' OR id='002')"},
        {"UsrOnline", "C:"},         {"PasswdOnline", "C:"},
        {"allow_animals", "L:false"}, {"allow_lottery", "L:false"},
        {"allow_sport", "L:false"},  {"allow_hipi", "L:false"},
    };
    for (const auto& [k, v] : expected) EXPECT_EQ(key(k), v) << k;
    EXPECT_EQ(show(table().at("Mutex")), "O");
    // Only the upper-case WIDTH key exists; no lower-case width is added.
    EXPECT_FALSE(table().has("width"));
    // CHECKVARSINI accepts the table as built.
    EXPECT_TRUE(rt::call("CHECKVARSINI").logical());
}

// Leading spaces are skipped and leading digits are taken, so "800px" gives 800 and "  640" gives
// 640. Text that yields no positive number, including "0", "-5" and the empty string, falls back
// to 700.
TEST_F(StartupTest, ScreenHeightKeysBecomeNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "N:700"}, {"0", "N:700"}, {"-5", "N:700"}, {"800px", "N:800"}, {"  640", "N:640"},
        {"", "N:700"},
    };
    for (const auto& [text, number] : cases) {
        // Each case rewrites the default file and reruns prepareStart, so the table is rebuilt
        // from that file alone.
        writeFile("parley.ini", std::string("height=") + text + "\nalto=" + text + "\n");
        shell::prepareStart(Value(), Value());
        EXPECT_EQ(key("height"), number) << text;
        EXPECT_EQ(key("alto"), number) << text;
    }
    // Decimals are kept, as for the betting limits.
    const std::pair<const char*, double> decimals[] = {{"0.5", 0.5}, {"1024.75", 1024.75}, {"  7.5px", 7.5}};
    // num() is read here because show would cut 1024.75 down to 1024.
    for (const auto& [text, number] : decimals) {
        writeFile("parley.ini", std::string("height=") + text + "\nalto=" + text + "\n");
        shell::prepareStart(Value(), Value());
        EXPECT_EQ(table().at("height").num(), number) << text;
        EXPECT_EQ(table().at("alto").num(), number) << text;
    }
}

// Ids are split on commas and kept verbatim, spaces and empty items included, each as id='...'
// joined by OR inside " AND ( ... )". Every single quote inside an id is doubled, so "0'1" becomes
// '0''1'. An empty list yields an empty fragment.
TEST(StationList, BecomesAnSqlFragmentWithQuotedIds) {
    const std::pair<const char*, const char*> cases[] = {
        {"001", " AND ( id='001')"},
        {"001,002", " AND ( id='001' OR id='002')"},
        {"0'1", " AND ( id='0''1')"},
        {"1' OR '1'='1", " AND ( id='1'' OR ''1''=''1')"},
        {" 7,,8", " AND ( id=' 7' OR id='' OR id='8')"},
        {"", ""},
    };
    // The input labels each failing case.
    for (const auto& [ids, fragment] : cases) EXPECT_EQ(shell::stationListFragment(ids), fragment) << ids;
}

TEST_F(StartupTest, MissingSettingsFileReachesTheErrorHandler) {
    // A settings read past 4 MB counts as a file that cannot be read.
    writeFile("big.ini", "port=46000\n" + std::string(size_t{4} << 20, '#'));
    // An empty name, a ';'-joined name read as one missing file, and a file over 4 MB each fail
    // like an absent file.
    for (const char* first :
         {"--config=nope.ini", "--config=", "--config=nope.ini;nada.ini", "--config=big.ini"}) {
        // A fresh recorder per pass makes the count per case, and the earlier error block returns
        // at the end of each pass.
        RecordErrors errors;
        shell::prepareStart(Value(first), Value());
        ASSERT_EQ(errors.descriptions.size(), 1u) << first;
        EXPECT_EQ(errors.descriptions[0], "Error BASE/1123  Argument error: HGETKEYS") << first;
    }
    // Without a handler the runtime's own report ends the program.
    Value saved = rt::setErrorBlock(Value());
    EXPECT_THROW(shell::prepareStart(Value(), Value()), rt::Quit);
    rt::setErrorBlock(saved);
}

// The recorder stands in for the real restart step. It receives the second argument as the size
// and "/" as the separator. oMain still reading false shows the step ran before the settings table
// was made, and the port read afterwards shows start-up carried on.
TEST_F(StartupTest, RestartModeRunsBeforeTheSettingsTableIsBuilt) {
    writeFile("parley.ini", "port=46000\n");
    std::vector<std::string> calls;
    shell::setRestartStep([&](const Value& size, const std::string& separator) {
        calls.push_back(show(size) + " " + separator + " " + show(rt::readPublic("oMain")));
    });
    shell::prepareStart(Value("rename"), Value("123456"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "C:123456 / L:false");
    EXPECT_EQ(key("port"), "C:46000");

    // Only the exact lower-case "rename" restarts, so the count stays at one.
    shell::prepareStart(Value("RENAME"), Value("123456"));
    EXPECT_EQ(calls.size(), 1u);
    // The recorder captures the local calls vector by reference, so it must not outlive this test.
    shell::setRestartStep({});
}

// The restart step ends processes, deletes the modules and replaces the executable: a module
// calling it by name gets the error of a name the host does not have, and nothing is touched.
TEST_F(StartupTest, TheRestartStepIsNoNameAModuleCanCall) {
    // A module file that must survive the call proves that nothing was deleted.
    std::filesystem::create_directory("modulos");
    writeFile("modulos/sport.hrb", "module");
    // Asked first: were it there, the call would end this user's station programs.
    ASSERT_FALSE(rt::hasFunction("RESTARTMODE"));
    RecordErrors errors;
    // The arguments mimic a size and a separator; the recorder catches the undefined-function
    // error instead of letting it end the program.
    rt::call("RESTARTMODE", {Value("6"), Value("/")});
    ASSERT_EQ(errors.descriptions.size(), 1u);
    EXPECT_EQ(errors.descriptions[0], "Error BASE/1001  Undefined function: RESTARTMODE");
    EXPECT_TRUE(std::filesystem::exists("modulos/sport.hrb"));
}

// The fakes record the order of the three steps and keep HBRSCRIPT's arguments. Their destructors
// put the earlier functions back when the test ends.
TEST_F(StartupTest, MainHandsTheSettingsTableToTheMainModule) {
    writeFile("parley.ini", "");
    std::vector<std::string> order;
    Value handed;
    FakeFunction checkUpdates("CHECKUPDATES", [&](rt::Args&) -> Value {
        order.push_back("CHECKUPDATES");
        return {};
    });
    // No server here: the limits step asks its decoder with no reply.
    FakeFunction limits("STR2DBF", [&](rt::Args&) -> Value {
        order.push_back("STR2DBF");
        return {};
    });
    FakeFunction launcher("HBRSCRIPT", [&](rt::Args& a) -> Value {
        order.push_back("HBRSCRIPT");
        // The arguments are copied into a new array so they can be inspected after the call
        // returns.
        handed = Value(rt::newArray(a));
        return {};
    });
    rt::call("MAIN", {Value(), Value(), Value()});

    EXPECT_EQ(order, (std::vector<std::string>{"CHECKUPDATES", "STR2DBF", "HBRSCRIPT"}));
    ASSERT_TRUE(handed.isArray());
    const rt::Array& a = *handed.array();
    ASSERT_EQ(a.size(), 5u);
    // The five handed values are the script name, false, the settings table, "CINCO" and a block.
    EXPECT_EQ(show(a.at(1)), "C:maintarv.hrb");
    EXPECT_EQ(show(a.at(2)), "L:false");
    EXPECT_TRUE(a.at(3).same(rt::readPublic("oMain")));  // the table itself, not a copy
    EXPECT_EQ(show(a.at(4)), "C:CINCO");
    ASSERT_TRUE(a.at(5).isBlock());
    // Evaluated with 1, the handed block answers false.
    EXPECT_EQ(show(rt::eval(a.at(5), {Value(1)})), "L:false");
}

// Connecting must come first, with only the fourth and fifth arguments. The synchronising step
// then gets all eight arguments in order.
TEST_F(StartupTest, SplashStepConnectsThenSynchronises) {
    std::vector<std::string> calls;
    // The name is a string literal, so the captured pointer stays valid for the lambda's whole
    // life.
    auto record = [&](const char* name) {
        return [&calls, name](rt::Args& a) -> Value {
            std::string line = name;
            for (const Value& v : a) line += " " + show(v);
            calls.push_back(line);
            return {};
        };
    };
    FakeFunction connect("INETCONNECTION", record("INETCONNECTION"));
    FakeFunction sync("GETMODICONS", record("GETMODICONS"));
    rt::call("STARTUP", {Value("timer"), Value(), Value("bar"), Value("lower"), Value("upper"),
                         Value("window"), Value("box"), Value(true)});
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "INETCONNECTION C:lower C:upper",
                         "GETMODICONS C:timer U C:bar C:lower C:upper C:window C:box L:true"}));
}

// A plain test with no fixture, so the surface is registered here. Objects made by TMAIN share one
// Mutex object. Sending New to one object resets its fields to the defaults and gives that object
// alone a new Mutex, while the other keeps the shared one.
TEST(TMainClass, NewObjectsShareTheClassMutexUntilNew) {
    rt::registerSurface();
    Value a = rt::call("TMAIN");
    Value b = rt::call("TMAIN");
    ASSERT_TRUE(a.isObject());
    const std::pair<const char*, const char*> defaults[] = {
        {"ip", "C:127.0.0.1"}, {"port", "C:0"}, {"user", "C:"}, {"password", "C:"},
        {"timeout", "C:0"},    {"dev", "C:"},
    };
    for (const auto& [m, v] : defaults) EXPECT_EQ(show(rt::send(a, m)), v) << m;
    Value shared = rt::send(a, "Mutex");
    ASSERT_TRUE(shared.isObject());
    EXPECT_TRUE(shared.same(rt::send(b, "Mutex")));

    // The fields are changed first so that the reset done by New can be seen.
    rt::send(a, "_ip", {Value("10.1.1.1")});
    rt::send(a, "_USER", {Value("ana")});
    Value same = rt::send(a, "New");
    EXPECT_TRUE(same.same(a));
    EXPECT_EQ(show(rt::send(a, "ip")), "C:127.0.0.1");
    EXPECT_EQ(show(rt::send(a, "USER")), "C:");
    EXPECT_FALSE(rt::send(a, "Mutex").same(shared));
    EXPECT_TRUE(rt::send(b, "Mutex").same(shared));
}

}  // namespace
