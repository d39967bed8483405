// The station set-up: the walk over the station records of "GIP", the stations the server does
// not accept, and the station/user query with what it writes into the settings and login hash.
#include "link/station_script.h"
#include "print/printer_models.h"
#include "rt/error.h"

namespace {

using stationtest::Rec;
using stationtest::record;
using stationtest::Script;
using stationtest::StationRow;

// Fixture that runs the station set-up alone. setUpStation opens a new socket to the fake server
// and publishes it as the public oSocket before sendIpInf runs. It runs sendIpInf with login under
// quitCode, so a test sees either nullopt or the program's exit code.
class SendIpInfTest : public HandshakeTest {
protected:
    // Connects oSocket to `server` and runs the set-up; the program's exit code if it ended.
    std::optional<int> setUpStation(test::FakeServer& server) {
        rt::ObjectRef s = net::newSocket();
        net::connect(s, server.port(), "127.0.0.1");
        rt::publicVar("oSocket") = s;
        return quitCode([&] { net::sendIpInf(login); });
    }
    // Hash that the station query fills with username and password; each test gets a fresh one.
    rt::HashRef login = rt::newHash();
};

// Row of the printer model table for model number n, counted from 1, so row(44) is items[43].
rt::Value row(size_t n) { return print::getPrn()->items.at(n - 1); }

TEST_F(SendIpInfTest, TheModelTableIsBuiltOncePerWalk) {
    // A reply of a thousand records asks for one table, and the last record's row is taken.
    Rec r;
    Rec last;
    last.model = "044";
    std::string reply;
    for (int i = 0; i < 999; ++i) reply += record(r);
    reply += record(last);
    // Counts the calls to the table builder handed to walkRecords; a thousand records must still
    // build the table only once.
    int builds = 0;
    rt::ObjectRef sock = net::newSocket();
    EXPECT_TRUE(net::walkRecords(sock, reply, [&] {
        ++builds;
        return print::getPrn();
    }));
    EXPECT_EQ(builds, 1);
    // Column 1 of the stored configuration matches row 44, the last record's model, so the last
    // record decides.
    rt::Value cfg = sock->slot(net::SS_APRNCFG);
    ASSERT_TRUE(cfg.isArray());
    EXPECT_EQ(cfg.array()->items.at(1).text(), row(44).array()->items.at(1).text());
}

// The last record the walk reaches decides every station value. Rec fields left as constructed
// give station 001, agency AG0001, model 18 on port 1, not direct, and ticket HEADER, as the
// expected columns show.
TEST_F(SendIpInfTest, RecordWalk) {
    auto twoLines = rt::newArray({rt::Value("A"), rt::Value("B")});
    struct Case {
        const char* what;
        std::string reply;
        std::string id, agency;
        int printer, port;
        bool direct;
        std::string ticket;
        std::vector<std::string> lines;
    };
    Rec first;
    first.id = "002"; first.agency = "AGFIRS"; first.model = "044"; first.direct = "1";
    first.ticket = "FIRST";
    Rec second;
    second.id = "003"; second.agency = "AGSECO"; second.model = "018"; second.port = "2";
    second.sup = "009"; second.ticket = "SECONDchr(10)X";
    Rec zero;  zero.model = "000";
    Rec port0; port0.port = "0";
    Rec blank; blank.port = " "; blank.direct = "x";
    Rec seven; seven.id = " 7 ";
    Rec marks; marks.ticket = "Achr(10)Bchr(10)C";
    Rec crlf;  crlf.ticket = "A\r\nB\r\n";
    Rec lone;  lone.ticket = "A\rB\nC";
    Rec stuck; stuck.length = "-43"; stuck.ticket = "";  // would not move on: the walk stops
    Rec back;  back.length = "-40"; back.ticket = "";     // moves 3 on, into its own fields
    // Model 000 maps to printer 2, and port 0 or a blank port gives port 1. Only a direct field of
    // "1" is true, and " 7 " is trimmed and padded to "007". chr(10) markers and CR LF pairs
    // become LF while a lone CR stays; the ticket lines are the LF-split pieces, so a trailing LF
    // gives a last empty line.
    const Case cases[] = {
        {"two records: the second wins", record(first) + record(second), "003", "AGSECO", 18, 2,
         false, "SECOND\nX", {"SECOND", "X"}},
        {"model 000 is model 2", record(zero), "001", "AG0001", 2, 1, false, "HEADER", {"HEADER"}},
        {"port 0", record(port0), "001", "AG0001", 18, 1, false, "HEADER", {"HEADER"}},
        {"port blank, direct other than 1", record(blank), "001", "AG0001", 18, 1, false,
         "HEADER", {"HEADER"}},
        {"station 7 between blanks", record(seven), "007", "AG0001", 18, 1, false, "HEADER",
         {"HEADER"}},
        {"chr(10) markers", record(marks), "001", "AG0001", 18, 1, false, "A\nB\nC",
         {"A", "B", "C"}},
        {"CR LF line ends", record(crlf), "001", "AG0001", 18, 1, false, "A\nB\n", {"A", "B", ""}},
        {"lone CR and LF stay", record(lone), "001", "AG0001", 18, 1, false, "A\rB\nC",
         {"A\rB", "C"}},
        {"length -43 ends the walk", record(stuck) + record(second), "001", "AG0001", 18, 1,
         false, "", {""}},
    };
    // In the length -43 case the walk stops on its own record: that record's empty ticket is kept
    // as one empty line, and the record after it is never read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        test::FakeServer server;
        Script script;
        script.replies["GIP"] = test::Action::framed(c.reply);
        script.attach(server);
        ASSERT_EQ(setUpStation(server), std::nullopt);
        EXPECT_TRUE(boxes.empty());
        rt::ObjectRef s = socket();
        EXPECT_EQ(s->slot(net::SS_CID).text(), c.id);
        EXPECT_EQ(s->slot(net::SS_CAGENCIA).text(), c.agency);
        EXPECT_EQ(s->slot(net::SS_NPRINTER).num(), c.printer);
        EXPECT_EQ(s->slot(net::SS_NPRNPORT).num(), c.port);
        EXPECT_EQ(s->slot(net::SS_LDIRECT).logical(), c.direct);
        EXPECT_EQ(s->slot(net::SS_CTICKET).text(), c.ticket);
        ASSERT_TRUE(s->slot(net::SS_ATICKET).isArray());
        std::vector<std::string> lines;
        for (const rt::Value& v : s->slot(net::SS_ATICKET).array()->items) lines.emplace_back(v.text());
        EXPECT_EQ(lines, c.lines);
        // The whole model row, code texts unconverted.
        rt::Value cfg = s->slot(net::SS_APRNCFG);
        ASSERT_TRUE(cfg.isArray());
        // The stored row must match the expected printer's table row in column 1 and in its number
        // of columns.
        EXPECT_EQ(cfg.array()->items.at(1).text(), row(c.printer).array()->items.at(1).text());
        EXPECT_EQ(cfg.array()->size(), row(c.printer).array()->size());
    }

    // Margins and columns of the last record.
    test::FakeServer server;
    Script script;
    script.replies["GIP"] = test::Action::framed(record(first) + record(second));
    script.attach(server);
    ASSERT_EQ(setUpStation(server), std::nullopt);
    rt::ObjectRef s = socket();
    // The second record's sup field "009" reads as the number 9; the other four values come from
    // fields its Rec leaves as constructed.
    EXPECT_EQ(s->slot(net::SS_NPRNSUP).num(), 9);
    EXPECT_EQ(s->slot(net::SS_NPRNINF).num(), 5);
    EXPECT_EQ(s->slot(net::SS_NPRNIZQ).num(), 2);
    EXPECT_EQ(s->slot(net::SS_NPRNCOLS).num(), 40);
    EXPECT_EQ(s->slot(net::SS_NPRNBACK).num(), 3);

    // A length that steps back into the record still moves on and ends.
    test::FakeServer other;
    Script overlap;
    overlap.replies["GIP"] = test::Action::framed(record(back));
    overlap.attach(other);
    // With length -40 the walk moves 3 bytes on, reads into the record's own fields and still
    // ends, and the set-up returns normally.
    EXPECT_EQ(setUpStation(other), std::nullopt);
}

// Each reply below refuses the station: the program ends with code 0 after one fixed message box,
// and only the GIP request was sent. A model of "-1 " refuses in either position, even behind a
// valid record, and so does a model with no row in the table.
TEST_F(SendIpInfTest, StationsNotAccepted) {
    Rec refused; refused.model = "-1 ";
    Rec noRow;   noRow.model = "122";
    Rec good;
    struct Case {
        const char* what;
        test::Action reply;
    };
    // A longer text that starts with FAIL refuses just as the bare word does.
    const Case cases[] = {
        {"FAIL", test::Action::plain("FAIL")},
        {"longer FAIL text", test::Action::plain("FAILED: unknown device")},
        {"no reply", test::Action::hangUp()},
        {"no record at all", test::Action::framed("")},
        {"model -1 first, a valid record after", test::Action::framed(record(refused) + record(good))},
        {"a valid record, then model -1", test::Action::framed(record(good) + record(refused))},
        {"model without a row in the table", test::Action::framed(record(noRow))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        test::FakeServer server;
        Script script;
        script.replies["GIP"] = c.reply;
        script.attach(server);
        EXPECT_EQ(setUpStation(server), 0);
        ASSERT_EQ(boxes.size(), 1u);
        // Title and text are fixed; the text has CR LF after its first line and a bare LF before
        // the code.
        EXPECT_EQ(boxes[0].first, "Tenemos un problema...");
        EXPECT_EQ(boxes[0].second,
                  "La configuración está incorrecta\r\nContacte al administrador y reintente\nRSA-77");
        EXPECT_EQ(server.texts(), std::vector<std::string>{"GIPDEV-0007"});  // no query follows
    }
}

// The agency code holds a quote and a semicolon. The query doubles the quote inside its quotes,
// giving 'A''B;--', and ends with a semicolon, so the whole code stays inside the literal.
TEST_F(SendIpInfTest, QueryQuotesTheAgencyCodeAndFillsTheSettings) {
    Rec quoted;
    quoted.agency = "A'B;--";
    test::FakeServer server;
    Script script;
    script.replies["GIP"] = test::Action::framed(record(quoted));
    // The first row's user and password lose blanks and TABs on both sides. Its line end "13 10"
    // and cut "27 105" are decimal character codes, giving CR LF and ESC 'i'.
    StationRow first;
    first.user = "\t usuario1 ";
    first.password = " clave1 ";
    first.url = "lp1";
    first.ceol = "13 10";
    first.cut = "27 105";
    first.width = "42";
    StationRow other;  // a second row is never read
    other.user = "otro";
    script.replies["S2D"] = test::Action::framed(stationtest::stationBlock({first, other}));
    script.attach(server);
    settings->set("outdevice", "old device");

    ASSERT_EQ(setUpStation(server), std::nullopt);
    const std::string query = server.texts().at(1);
    EXPECT_EQ(query, "S2D" + net::stationQuery("A'B;--"));
    EXPECT_NE(query.find("t2.agencia = 'A''B;--' AND"), std::string::npos);
    EXPECT_EQ(query.back(), ';');

    // The login hash gets exactly the two trimmed keys, and the settings get the same texts under
    // usr and passwd.
    EXPECT_EQ(login->at("username").text(), "usuario1");
    EXPECT_EQ(login->at("password").text(), "clave1");
    EXPECT_EQ(login->items.size(), 2u);
    EXPECT_EQ(settings->at("usr").text(), "usuario1");
    EXPECT_EQ(settings->at("passwd").text(), "clave1");
    EXPECT_EQ(settings->at("outdevice").text(), "lp1");
    EXPECT_EQ(settings->at("ceol").text(), "\r\n");
    EXPECT_EQ(settings->at("char_cut").text(), "\x1b" "i");
    EXPECT_EQ(settings->at("width").text(), "42 ");  // as decoded, padded to its column
    EXPECT_EQ(settings->at("SelfService").logical(), true);
    EXPECT_EQ(settings->at("allow_sport").logical(), true);
    EXPECT_EQ(settings->at("allow_hipi").logical(), false);
    EXPECT_EQ(settings->at("allow_lottery").logical(), true);
    EXPECT_EQ(settings->at("allow_animals").logical(), false);
}

// With no rows, or with a row whose url, cut and line end are blank, outdevice and char_cut keep
// their old texts. ceol, however, falls back to a single LF and replaces "xx".
TEST_F(SendIpInfTest, EmptyQueryResultAndBlankOptions) {
    struct Case {
        const char* what;
        std::vector<StationRow> rows;
    };
    StationRow blanks;
    blanks.url = "  ";
    blanks.cut = "";
    blanks.ceol = "";
    const Case cases[] = {{"no rows", {}}, {"blank url, cut and line end", {blanks}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeServer server;
        Script script;
        script.replies["S2D"] = test::Action::framed(stationtest::stationBlock(c.rows));
        script.attach(server);
        settings->set("outdevice", "kept");
        settings->set("char_cut", "kept cut");
        settings->set("ceol", "xx");
        ASSERT_EQ(setUpStation(server), std::nullopt);
        EXPECT_EQ(settings->at("outdevice").text(), "kept");
        EXPECT_EQ(settings->at("char_cut").text(), "kept cut");
        EXPECT_EQ(settings->at("ceol").text(), "\n");
        // With no rows each column reads as an empty string, so the flags and width are empty
        // texts rather than logicals.
        if (c.rows.empty()) {
            EXPECT_EQ(settings->at("usr").text(), "");
            EXPECT_EQ(login->at("password").text(), "");
            for (const char* key : {"SelfService", "width", "allow_hipi", "allow_sport",
                                    "allow_lottery", "allow_animals"}) {
                EXPECT_TRUE(settings->at(key).isText()) << key;
                EXPECT_EQ(settings->at(key).text(), "") << key;
            }
        }
    }
}

// The handler records the operation of each run-time error and answers "", so the set-up carries
// on with empty values; the first failing read is the usuario column.
TEST_F(SendIpInfTest, QueryWithoutAResultGoesThroughTheErrorHandler) {
    std::vector<std::string> operations;
    rt::Value previous = rt::setErrorBlock(rt::newBlock([&](rt::Args& a) {
        operations.emplace_back(a.at(0).object()->slot(rt::ES_OPERATION).text());
        return rt::Value("");
    }));
    // No reply: there is no cursor, so reading its first column is a run-time error.
    test::FakeServer server;
    Script script;
    script.replies["S2D"] = test::Action::hangUp();
    script.attach(server);
    EXPECT_EQ(setUpStation(server), std::nullopt);  // the handler's substitutes carry on
    ASSERT_FALSE(operations.empty());
    EXPECT_EQ(operations[0], "usuario");
    EXPECT_EQ(settings->at("usr").text(), "");

    // Operations of the no-reply run, in order; the ERROR run must raise the same sequence.
    const std::vector<std::string> noReply = operations;

    // An "ERROR" text has no columns either, and reading them raises the same errors even
    // after an earlier cursor has given the cursor class these column members.
    {
        test::FakeServer good;
        Script answering;
        answering.attach(good);
        ASSERT_EQ(setUpStation(good), std::nullopt);
    }
    operations.clear();
    test::FakeServer other;
    Script failing;
    failing.replies["S2D"] = test::Action::plain("ERROR no such table");
    failing.attach(other);
    // usr is set beforehand to show that the failing read overwrites it with the handler's "".
    settings->set("usr", "before");
    EXPECT_EQ(setUpStation(other), std::nullopt);
    EXPECT_EQ(operations, noReply);
    EXPECT_EQ(settings->at("usr").text(), "");
    EXPECT_EQ(settings->at("ceol").text(), "\n");
    // Puts the earlier handler back, so later tests see the error handling they expect.
    rt::setErrorBlock(previous);
}

}  // namespace
