// The printer dialog's exchanges against the reference server: the agency's station ids, the
// reload of another station's codes, and the save read back from the server's tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "kit/kit.h"
#include "link/ssocket.h"
#include "listener.h"
#include "print/esc_codes.h"
#include "print/save_settings.h"
#include "print/stations.h"
#include "rt/registry.h"
#include "store.h"
#include "support/fake_server.h"
#include "support/recording_errors.h"
#include "support/in_process_server.h"

namespace {

namespace fs = std::filesystem;

// Records only code texts, end of line and cut; enabled states and columns are ignored.
struct FakeControls : print::EscCodeControls {
    std::map<size_t, std::string> texts;
    std::optional<std::string> eol, cut;
    void setCodeText(size_t i, const std::string& t) override { texts[i] = t; }
    void setCodeEnabled(size_t, bool) override {}
    void setColumns(const std::string&, int) override {}
    void setEolText(const std::string& t) override { eol = t; }
    void setCutText(const std::string& t) override { cut = t; }
};

// The station's side: the host surface, a settings table and an oSocket for station 001 of
// agency AG0001 connected to `port`.
class StationSide : public ::testing::Test {
protected:
    // The settings start as "old cut" and "old eol", and the printer slots as 99, so a test can
    // tell whether a save rewrote them. The agency defaults to AG0001.
    void connectStation(uint16_t port, const std::string& agency = "AG0001") {
        rt::registerSurface();
        settings = rt::newHash();
        settings->set("char_cut", "old cut");
        settings->set("ceol", "old eol");
        rt::declarePublic("oMain", settings);
        kit::setMessageHook([](const std::string&, const std::string&) {});
        sock = net::newSocket();
        net::connect(sock, port, "127.0.0.1");
        sock->slot(net::SS_CAGENCIA) = agency;
        sock->slot(net::SS_CID) = "001";
        for (size_t s : {net::SS_NPRINTER, net::SS_NPRNSUP, net::SS_NPRNINF, net::SS_NPRNIZQ,
                         net::SS_NPRNCOLS})
            sock->slot(s) = 99;
        rt::declarePublic("oSocket", sock);
    }
    // Clears the message hook, and destroys the socket only if connectStation made one.
    void TearDown() override {
        kit::setMessageHook(nullptr);
        if (sock) net::destroy(sock);
    }

    rt::HashRef settings;
    rt::ObjectRef sock;
};

class AgainstReferenceServer : public StationSide {
protected:
    // Each test gets its own folder, keyed by pid and test name, where the in-process server keeps
    // its tables; the station connects to that server's port.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarvelino-print-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        server_ = std::make_unique<support::InProcessServer>(dir_.string());
        connectStation(static_cast<uint16_t>(server_->port()));
    }
    // The station side disconnects before the server stops, and only then is the folder removed.
    void TearDown() override {
        StationSide::TearDown();
        server_.reset();
        fs::remove_all(dir_);
    }

    // One row of the server's tables, column by column.
    std::map<std::string, std::string> row(const std::string& sql) {
        // Anything but exactly one row is a failure and gives an empty map, so later lookups read
        // "". Columns are keyed by the names the server reports, upper case in these tests.
        server::QueryResult r = server_->store().query(sql);
        EXPECT_TRUE(r.ok) << r.error;
        std::map<std::string, std::string> out;
        if (r.rows.size() != 1) {
            ADD_FAILURE() << sql << ": " << r.rows.size() << " rows";
            return out;
        }
        for (size_t i = 0; i < r.columns.size(); ++i) out[r.columns[i].name] = r.rows[0][i];
        return out;
    }
    std::map<std::string, std::string> stationRow(int id) {
        return row("SELECT esc_codes, columnas, width, superior, inferior, impresora, printer, "
                   "c_eol, char_cut, defaultprint, prn_izq FROM taquilla WHERE idtaquilla = " +
                   std::to_string(id));
    }
    std::map<std::string, std::string> userRow(int id) {
        return row("SELECT modelo_an, modelo_sp, printlogo, printqr FROM usuario "
                   "WHERE taquilla = " + std::to_string(id));
    }

    // Every field gets a distinct value. Codes "1" to "20" follow their positions, so the written
    // list shows which position went where.
    static print::PrintSettingsForm form(double station) {
        print::PrintSettingsForm f;
        f.stationId = station;
        f.model = 8;
        f.defaultPrinter = 2;
        f.top = "3";
        f.bottom = "7";
        f.left = "4";
        f.columns = "48";
        f.eol = "13 10";
        f.cut = "27 105";
        f.ticketModel = 2;
        f.logo = true;
        f.qr = false;
        for (size_t i = 0; i < f.codes.size(); ++i) f.codes[i] = std::to_string(i + 1);
        return f;
    }

    fs::path dir_;
    std::unique_ptr<support::InProcessServer> server_;
};

TEST_F(AgainstReferenceServer, StationIdsOfTheAgencyInOrder) {
    // Called by name through the host surface; the reference data holds stations 1, 2 and 3 for
    // AG0001, returned as numbers in id order.
    rt::Value ids = rt::call("GETNUMOFTAQ");
    ASSERT_TRUE(ids.isArray());
    ASSERT_EQ(ids.array()->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(ids.array()->items[i].isNumber());
        EXPECT_EQ(ids.array()->items[i].num(), static_cast<double>(i + 1));
    }
    // An agency with no stations gives an empty list.
    sock->slot(net::SS_CAGENCIA) = "NOBODY";
    EXPECT_TRUE(print::stationIds().empty());
}

TEST_F(AgainstReferenceServer, OpeningReadsTheOwnStationsRow) {
    // Reads station 001's row, fills the settings table and the held list, and returns the
    // end-of-line and cut codes.
    std::optional<print::OpeningCodes> codes = print::loadOwnStation();
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->eol, "10");
    EXPECT_EQ(codes->cut, "29 86 48");
    EXPECT_EQ(settings->at("fontsize").text(), "9");
    EXPECT_EQ(settings->at("printrawmode").text(), "YES");
    EXPECT_EQ(settings->at("char_init").text(), "27 64");
    EXPECT_EQ(print::heldEscCodes()[1], "27 51 2");
    // Writing the held list back gives the stored text unchanged.
    EXPECT_EQ(print::writeEscCodes(), stationRow(1)["ESC_CODES"]);

    sock->slot(net::SS_CID) = "003";  // printraw false, nothing stored: the default codes
    ASSERT_TRUE(print::loadOwnStation());
    EXPECT_EQ(settings->at("printrawmode").text(), "NO");
    EXPECT_EQ(print::writeEscCodes(), print::defaultEscCodeList());

    // A station without its user row has no row to read: an error, and no dialog.
    std::string error;
    // Deletes station 3's user row so the next load has no row to read.
    ASSERT_TRUE(server_->store().execute({"DELETE FROM usuario WHERE taquilla = 3"}, error)) << error;
    // Gathers the errors raised while it exists.
    testsupport::RecordingErrors errors;
    EXPECT_FALSE(print::loadOwnStation());
    EXPECT_EQ(errors.errors.size(), 1u);
}

TEST_F(AgainstReferenceServer, ReloadShowsTheChosenStationsCodes) {
    print::loadEscCodes("");
    const std::vector<std::string> defaults = print::heldEscCodes();
    FakeControls ui;
    // Reloads station 2's stored codes into the held list and the dialog.
    print::setPrinterOpciones(2, ui);
    // Station 2 stores five items, two of them in CHR() form; the rest keep their defaults.
    const std::vector<std::string>& held = print::heldEscCodes();
    ASSERT_EQ(held.size(), print::kEscCodeCount);
    EXPECT_EQ(held[0], "27 64");
    EXPECT_EQ(held[1], "27 51 17");
    EXPECT_EQ(held[4], "27 97 2");
    EXPECT_EQ(held[5], "27 97 3");
    // Every position is shown, including those that kept their defaults.
    EXPECT_EQ(ui.texts.size(), print::kEscCodeCount);
    EXPECT_EQ(ui.texts[2], "27 51 17");
    EXPECT_EQ(ui.eol, "13 10");
    EXPECT_EQ(ui.cut, "29 86 48");

    // An empty stored list shows the default codes, as it does at opening.
    print::setPrinterOpciones(3, ui);
    // Station 3's empty stored list restores the defaults; its end of line shows empty.
    EXPECT_EQ(print::heldEscCodes(), defaults);
    EXPECT_EQ(ui.eol, "");
}

TEST_F(AgainstReferenceServer, ReloadOfAStationWithoutRowIsAnErrorAndKeepsTheList) {
    print::loadEscCodes("a:=1");
    const std::vector<std::string> before = print::heldEscCodes();
    testsupport::RecordingErrors errors;
    FakeControls ui;
    // Station 42 has no row: one EG_BOUND error, while the held list and the dialog stay as they
    // were.
    print::setPrinterOpciones(42, ui);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_BOUND);
    EXPECT_EQ(print::heldEscCodes(), before);
    EXPECT_TRUE(ui.texts.empty());
    EXPECT_FALSE(ui.eol);
}

TEST_F(AgainstReferenceServer, SaveForTheOwnStationReachesTheTablesAndThePrinting) {
    print::PrintSettingsForm f = form(1);
    // Saves for the own station, 001 in the socket, so both the tables and the local copies
    // change.
    print::saveEscCodes2(f);

    auto t = stationRow(1);
    // The settings table keeps the same list text that was stored.
    EXPECT_EQ(t["ESC_CODES"], settings->at("esc_codes").text());
    EXPECT_EQ(t["ESC_CODES"].substr(0, 39), "cINIT_PRINTER:=1,cINCHLINESPACING:=2,cL");
    EXPECT_EQ(t["ESC_CODES"].substr(t["ESC_CODES"].size() - 21), ",cSTYLE_UNDERLINE:=20");
    EXPECT_EQ(t["COLUMNAS"], "48");
    // Width comes from the columns entry and printer from the model, like columnas and impresora.
    EXPECT_EQ(t["WIDTH"], "48");
    EXPECT_EQ(t["SUPERIOR"], "3");
    EXPECT_EQ(t["INFERIOR"], "7");
    EXPECT_EQ(t["IMPRESORA"], "8");
    EXPECT_EQ(t["PRINTER"], "8");
    EXPECT_EQ(t["C_EOL"], "13 10");
    EXPECT_EQ(t["CHAR_CUT"], "27 105");
    EXPECT_EQ(t["DEFAULTPRINT"], "2");
    EXPECT_EQ(t["PRN_IZQ"], "0");  // the left margin is not stored
    auto u = userRow(1);
    EXPECT_EQ(u["MODELO_AN"], "2");
    EXPECT_EQ(u["MODELO_SP"], "2");
    EXPECT_EQ(u["PRINTLOGO"], "1");
    EXPECT_EQ(u["PRINTQR"], "0");
    EXPECT_EQ(userRow(2)["MODELO_AN"], "2");  // the demo value: other users untouched
    EXPECT_EQ(userRow(3)["PRINTLOGO"], "0");

    // Only the own station's save updates the socket slots, including the left margin that the
    // table does not keep.
    EXPECT_EQ(settings->at("defaultprint").num(), 2);
    EXPECT_EQ(sock->slot(net::SS_NPRINTER).num(), 8);
    EXPECT_EQ(sock->slot(net::SS_NPRNSUP).num(), 3);
    EXPECT_EQ(sock->slot(net::SS_NPRNINF).num(), 7);
    EXPECT_EQ(sock->slot(net::SS_NPRNIZQ).num(), 4);
    EXPECT_EQ(sock->slot(net::SS_NPRNCOLS).num(), 48);
    // Cut and end of line reach the settings converted from codes to bytes.
    EXPECT_EQ(settings->at("char_cut").text(), "\x1bi");
    EXPECT_EQ(settings->at("ceol").text(), "\r\n");
}

TEST_F(AgainstReferenceServer, SaveForAnotherStationLeavesTheOwnPrintingAlone) {
    // Station 1's list before the save, to show a save for station 2 leaves it alone.
    const std::string before = stationRow(1)["ESC_CODES"];
    print::saveEscCodes2(form(2));

    auto t = stationRow(2);
    EXPECT_EQ(t["COLUMNAS"], "48");
    EXPECT_EQ(t["C_EOL"], "13 10");
    EXPECT_EQ(t["ESC_CODES"], settings->at("esc_codes").text());
    EXPECT_EQ(userRow(2)["PRINTLOGO"], "1");
    EXPECT_EQ(stationRow(1)["ESC_CODES"], before);
    // 40 is station 1's stored value in the reference data.
    EXPECT_EQ(stationRow(1)["COLUMNAS"], "40");
    EXPECT_EQ(userRow(1)["MODELO_AN"], "1");

    // defaultprint changes whatever station is saved, while slots, cut and end of line keep their
    // old values.
    EXPECT_EQ(settings->at("defaultprint").num(), 2);
    EXPECT_EQ(sock->slot(net::SS_NPRINTER).num(), 99);
    EXPECT_EQ(sock->slot(net::SS_NPRNIZQ).num(), 99);
    EXPECT_EQ(settings->at("char_cut").text(), "old cut");
    EXPECT_EQ(settings->at("ceol").text(), "old eol");
}

TEST_F(AgainstReferenceServer, TextsWithQuotesAndSeparatorsAreStoredAsTyped) {
    print::PrintSettingsForm f = form(1);
    f.eol = "1'0";
    // Quotes, a semicolon, "|" and a backslash must reach the column as typed, with no extra
    // statement run.
    f.cut = "x'; DELETE FROM taquilla; --|\\y";
    f.codes[0] = "27 '64";
    // The comma in a code becomes a blank, so it cannot split the stored item.
    f.codes[1] = "29, 86";
    print::saveEscCodes2(f);

    auto t = stationRow(1);
    EXPECT_EQ(t["C_EOL"], "1'0");
    EXPECT_EQ(t["CHAR_CUT"], "x'; DELETE FROM taquilla; --|\\y");
    EXPECT_EQ(t["ESC_CODES"].substr(0, 46), "cINIT_PRINTER:=27 '64,cINCHLINESPACING:=29 86,");
    // Station rows still number three, so no text ran as its own statement.
    EXPECT_EQ(server_->store().query("SELECT idtaquilla FROM taquilla").rows.size(), 3u);
    EXPECT_EQ(userRow(1)["PRINTLOGO"], "1");
}

TEST_F(AgainstReferenceServer, TypedCodesReadBackAsTypedAtTheNextOpeningAndReload) {
    // A code entry's text holding a list separator: each value typed comes back, in order.
    struct Case {
        std::string typed, readBack;
    };
    // Each ":=" typed inside a code must not survive as a separator, or the next load would cut
    // the item there.
    const std::vector<Case> cases = {
        {"27:=64", "27 64"},
        {"27 := 64, 1", "27 64 1"},
        {"chr(29):=chr(86)", "29 86"},
        {":=27:=:=64:=", "27 64"},
        {"27:)=64", "27 64"},  // the ")" goes, which brings ":" and "=" together
    };
    print::PrintSettingsForm f = form(1);
    // Positions 0 to 4 get the cases; the others keep "6" to "20" from the form.
    for (size_t i = 0; i < cases.size(); ++i) f.codes[i] = cases[i].typed;
    print::saveEscCodes2(f);

    // Reads the saved list back through both the opening and the reload path.
    ASSERT_TRUE(print::loadOwnStation());
    FakeControls ui;
    print::setPrinterOpciones(1, ui);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(print::heldEscCodes()[i], cases[i].readBack) << cases[i].typed;
        EXPECT_EQ(ui.texts[i + 1], cases[i].readBack) << cases[i].typed;
    }
    // The positions after them keep theirs: no item was split in two.
    EXPECT_EQ(print::heldEscCodes()[cases.size()], std::to_string(cases.size() + 1));
    EXPECT_EQ(print::heldEscCodes().back(), "20");
}

// No SQL text can hold a NUL byte: one inside an entry would cut the statements at the server,
// which then saves nothing. The literals leave it out and both statements are applied.
TEST_F(AgainstReferenceServer, NulBytesInTheEntriesAndTheAgencyLeaveTheStatementsWhole) {
    using namespace std::string_literals;
    // The NUL inside the agency is dropped too, so the statements still reach AG0001's rows.
    sock->slot(net::SS_CAGENCIA) = "AG00\0"s "01";
    print::PrintSettingsForm f = form(1);
    f.eol = "13\0 10"s;
    f.cut = "27 \0"s "105";
    f.codes[0] = "27\0 64"s;
    print::saveEscCodes2(f);

    auto t = stationRow(1);
    // The NUL bytes are gone from the stored texts, which keep the rest in order.
    EXPECT_EQ(t["C_EOL"], "13 10");
    EXPECT_EQ(t["CHAR_CUT"], "27 105");
    EXPECT_EQ(t["ESC_CODES"].substr(0, 22), "cINIT_PRINTER:=27 64,c");
    EXPECT_EQ(t["COLUMNAS"], "48");
    EXPECT_EQ(userRow(1)["PRINTLOGO"], "1");
}

TEST_F(AgainstReferenceServer, EmptyEntriesSaveZerosAndAnEmptyEndOfLineFeedsALine) {
    print::PrintSettingsForm f = form(1);
    f.top = f.bottom = f.columns = "";
    f.defaultPrinter = 0;
    f.ticketModel = 0;
    // A blank end of line gives "\n" in the settings; an empty cut stays empty.
    f.eol = " ";
    f.cut = "";
    print::saveEscCodes2(f);
    auto t = stationRow(1);
    // Empty number entries are stored as 0.
    EXPECT_EQ(t["COLUMNAS"], "0");
    EXPECT_EQ(t["SUPERIOR"], "0");
    EXPECT_EQ(t["DEFAULTPRINT"], "0");
    EXPECT_EQ(userRow(1)["MODELO_SP"], "0");
    EXPECT_EQ(settings->at("defaultprint").num(), 0);
    EXPECT_EQ(settings->at("ceol").text(), "\n");
    EXPECT_EQ(settings->at("char_cut").text(), "");
}

TEST_F(AgainstReferenceServer, WithoutAStationTheStatementsAddressIdZero) {
    const auto before = stationRow(1);
    // Station 0 matches no row, so the tables and slots stay as they were; the settings still get
    // the new list.
    print::saveEscCodes2(form(0));
    EXPECT_EQ(stationRow(1), before);
    EXPECT_EQ(userRow(1)["MODELO_AN"], "1");
    EXPECT_EQ(sock->slot(net::SS_NPRINTER).num(), 99);
    EXPECT_EQ(settings->at("esc_codes").text().substr(0, 17), "cINIT_PRINTER:=1,");
}

TEST(SaveStatements, ColumnsInTheirOrderTextsQuotedNumbersBare) {
    print::PrintSettingsForm f;
    f.stationId = 7;
    f.model = 3;
    f.defaultPrinter = 1;
    f.top = "2";
    f.bottom = " 5";
    f.left = "9";
    f.columns = "42abc";
    f.eol = "10";
    f.cut = "29 'V'";
    f.ticketModel = 1;
    f.qr = true;
    // " 5" is stored as 5 and "42abc" as 42. Text values and the agency have each quote doubled,
    // and numbers go in bare.
    EXPECT_EQ(print::stationStatement(f, "AG'01", "cINIT_PRINTER:=27 64"),
              "UPDATE taquilla SET esc_codes = 'cINIT_PRINTER:=27 64', columnas = 42, "
              "width = 42, superior = 2, inferior = 5, impresora = 3, printer = 3, "
              "c_eol = '10', char_cut = '29 ''V''', defaultprint = 1 "
              "WHERE agencia = 'AG''01' AND idtaquilla = 7");
    // Both ticket models come from ticketModel. The station in usuario is a three-digit
    // zero-padded text, '007' for 7.
    EXPECT_EQ(print::userStatement(f, "AG'01"),
              "UPDATE usuario SET modelo_an = 1, modelo_sp = 1, printlogo = 0, printqr = 1 "
              "WHERE grupo = 'AG''01' AND taquilla = '007'");
}

class AgainstFakeServer : public StationSide {
protected:
    // An agency holding a quote, to check its quoting in the requests sent.
    void SetUp() override { connectStation(server.port(), "AG'01"); }
    test::FakeServer server;
};

TEST_F(AgainstFakeServer, StationIdsAfterAnErrorReplyAreNone) {
    // Queues the reply the fake server gives to the next request.
    server.push(test::Action::plain("ERROR no such table"));
    rt::Value ids = rt::call("GETNUMOFTAQ");
    ASSERT_TRUE(ids.isArray());
    EXPECT_TRUE(ids.array()->items.empty());
    ASSERT_EQ(server.texts().size(), 1u);
    // Exactly one request goes out, with the agency's quote doubled; the error reply gives an
    // empty list.
    EXPECT_EQ(server.texts()[0],
              "S2DSELECT idtaquilla FROM taquilla WHERE agencia = 'AG''01' ORDER BY idtaquilla");
}

TEST_F(AgainstFakeServer, SaveSendsOneRequestAndShowsNothingOnAnErrorReply) {
    server.push(test::Action::plain("ERROR rejected"));
    print::PrintSettingsForm f;
    f.stationId = 1;
    // A default form for station 1, the socket's own "001", so the local copies are updated.
    print::saveEscCodes2(f);
    ASSERT_EQ(server.texts().size(), 1u);
    const std::string sent = server.texts()[0];
    EXPECT_EQ(sent.substr(0, 23), "SQLUPDATE taquilla SET ");
    // Both statements go in one request, joined by "|\\".
    EXPECT_NE(sent.find(" AND idtaquilla = 1|\\UPDATE usuario SET "), std::string::npos) << sent;
    EXPECT_NE(sent.find("WHERE grupo = 'AG''01' AND taquilla = '001'"), std::string::npos);
    // The own station's copies were updated before the request, whatever the answer.
    EXPECT_EQ(sock->slot(net::SS_NPRINTER).num(), 0);
    // The default form's empty end of line becomes "\n".
    EXPECT_EQ(settings->at("ceol").text(), "\n");
}

}  // namespace
