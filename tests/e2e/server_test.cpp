// The reference server answers the station's command table over a real loopback connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "commands.h"
#include "link/frame.h"
#include "listener.h"
#include "store.h"
#include "support/in_process_server.h"
#include "support/loopback_client.h"

namespace {

class ReferenceServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test's name, so each test gets its own
        // store.
        dir_ = std::filesystem::temp_directory_path() /
               ("tarvelino-server-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Every test starts its own server over a fresh store and connects to it before the test
        // body runs.
        server_ = std::make_unique<support::InProcessServer>(dir_.string());
        fd_ = support::connectLoopback(server_->port());
        ASSERT_GE(fd_, 0);
    }

    // The client socket is closed before the server is torn down, and the folder is removed last.
    void TearDown() override {
        ::close(fd_);
        server_.reset();
        std::filesystem::remove_all(dir_);
    }

    // One framed request, one reply line decoded.
    std::string ask(const std::string& request) {
        std::string frame = net::requestFrame(request) + "\r\n";
        // The whole frame must go out in one send call; a partial send fails the test.
        EXPECT_EQ(::send(fd_, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
        std::string line;
        char c;
        // Reading one byte at a time stops exactly at CRLF, so no byte of a later reply is
        // consumed; if the peer closes the connection or the read fails, the loop ends with what
        // it has.
        while (::recv(fd_, &c, 1, 0) == 1) {
            line.push_back(c);
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) break;
        }
        // The trailing CRLF is dropped; a read shorter than two bytes becomes an empty line.
        line.resize(line.size() >= 2 ? line.size() - 2 : 0);
        auto text = net::replyText(line);
        EXPECT_TRUE(text.has_value()) << request;
        // When decoding fails, the failure is recorded against the request and an empty string is
        // returned.
        return text.value_or("");
    }

    std::filesystem::path dir_;
    std::unique_ptr<support::InProcessServer> server_;
    int fd_ = -1;
};

TEST_F(ReferenceServer, HandshakeRequests) {
    EXPECT_EQ(ask("GPA"), server::kStayWord);
    EXPECT_EQ(ask("/OSLinux 6.1"), "OK");
    EXPECT_EQ(ask("VER"), "070000");
    EXPECT_FALSE(ask("IDV7.00.00").empty());
    std::string clock = ask("GST");
    // The clock reply is 18 characters long, with ':' at index 2 and '/' at index 10.
    ASSERT_EQ(clock.size(), 18u);
    EXPECT_EQ(clock[2], ':');
    EXPECT_EQ(clock[10], '/');
}

TEST_F(ReferenceServer, StationRecordsByDeviceKey) {
    std::string r = ask("GIPDEMO-0001");
    // The fixed header runs to byte 43; bytes 35 to 42 hold a decimal count n, and the whole
    // record is 43 + n bytes, so n = 100 gives 144.
    ASSERT_GE(r.size(), 43u);
    EXPECT_EQ(r.substr(0, 3), "  1");
    EXPECT_EQ(r.substr(3, 6), "AG0001");
    EXPECT_EQ(r.substr(9, 3), " 18");
    size_t n = std::strtoul(r.substr(35, 8).c_str(), nullptr, 10);
    EXPECT_EQ(r.size(), 43 + n);
    EXPECT_NE(r.find("chr(10)"), std::string::npos);
    // An unknown device key gets a reply that begins with FAIL instead of a record.
    EXPECT_EQ(ask("GIPnobody").substr(0, 4), "FAIL");
}

TEST_F(ReferenceServer, AStationRecordCarriesTheMarginsAndColumnsThePrinterDialogSaved) {
    // The columns the dialog's save writes, as it writes them.
    ASSERT_EQ(ask("SQLUPDATE taquilla SET columnas = 44, width = 44, superior = 2, inferior = 9 "
                  "WHERE agencia = 'AG0001' AND idtaquilla = 1"),
              "OK");
    std::string r = ask("GIPDEMO-0001");
    ASSERT_GE(r.size(), 24u);
    // The saved 2 and 9 come back right-aligned in three characters at offsets 12 and 15, and the
    // 44 at offset 21.
    EXPECT_EQ(r.substr(12, 3), "  2");  // top
    EXPECT_EQ(r.substr(15, 3), "  9");  // bottom
    EXPECT_EQ(r.substr(21, 3), " 44");  // columns
}

TEST_F(ReferenceServer, QueriesComeBackAsResultBlocks) {
    std::string b = ask("S2DSELECT label, value FROM params WHERE label = 'MIN_PLAY_P'");
    // The two ten-character column names start at offsets 14 and 24, so the row values begin at 4
    // + 2 * 15 = 34.
    ASSERT_GE(b.size(), 4u + 2 * 15);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[4], 'C');
    EXPECT_EQ(b.substr(14, 10), "LABEL     ");
    EXPECT_EQ(b.substr(24, 10), "VALUE     ");
    // The row's two values follow one another with no separator.
    EXPECT_EQ(b.substr(34), "MIN_PLAY_P100");
    // A query on a table that does not exist gets an ERROR reply instead of a block.
    EXPECT_EQ(ask("S2DSELECT nothing FROM nowhere").substr(0, 5), "ERROR");
}

TEST_F(ReferenceServer, StationUserQueryOfTheSetUpRuns) {
    std::string q =
        "S2DSELECT t1.nombre, t3.DIRECCION1, substring(t3.login,1,15) AS usuario, "
        "substring(t3.passwd,1,10) AS clave, t2.url, t2.c_eol, t2.char_cut, t2.width, "
        "t2.self_serv, t2.self_sport, t2.self_hipi, t2.self_lott, t2.self_ani, t2.allow_spor, "
        "t2.allow_hipi, t2.allow_lott, t2.allow_ani, t2.inferior, t3.grupo, "
        "substring(t3.params,1,255) AS params FROM taquilla t2, agencia t1, usuario t3 "
        "WHERE t2.agencia = 'AG0001' AND t1.codigo = t2.agencia AND t3.grupo = t1.codigo AND "
        "t3.taquilla = t2.idtaquilla ORDER BY t1.codigo, t2.idtaquilla;";
    std::string b = ask(q);
    ASSERT_GE(b.size(), 4u);
    // The first byte equals the number of selected columns here: 20 in this query, just as it was
    // 2 for the two-column query above.
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 20u);
    EXPECT_NE(b.find("taquilla1"), std::string::npos);
}

TEST_F(ReferenceServer, AgencyReplyAtItsFixedPositions) {
    std::string a = ask("002AG0001001");
    // The reply has to hold at least 210 bytes: the name in a 40-character field at offset 4,
    // "030" at offset 84, and a final 40-character field that begins "DEMO CENTRO".
    ASSERT_GE(a.size(), 170u + 40);
    EXPECT_EQ(a.substr(4, 40).substr(0, 27), "Agencia Demostracion Centro");
    EXPECT_EQ(a.substr(84, 3), "030");
    EXPECT_EQ(a.substr(a.size() - 40, 11), "DEMO CENTRO");
}

TEST_F(ReferenceServer, LoginAndUpdates) {
    std::string ok = ask(R"(USR{"password":"clave1","username":"taquilla1"})");
    EXPECT_NE(ok.find("\"printlogo\":true"), std::string::npos);
    EXPECT_NE(ask(R"(USR{"password":"wrong","username":"taquilla1"})").find("error"),
              std::string::npos);
    // The two statements, joined by "|\", run as one request; reading back prn_inf then prn_cols
    // gives 9 and 44 side by side, "944".
    EXPECT_EQ(ask("SQLUPDATE taquilla SET prn_inf = 9 WHERE idtaquilla = 1|\\"
                  "UPDATE taquilla SET prn_cols = 44 WHERE idtaquilla = 1"),
              "OK");
    std::string b = ask("S2DSELECT prn_inf, prn_cols FROM taquilla WHERE idtaquilla = 1");
    EXPECT_EQ(b.substr(b.size() - 3), "944");
    // A failing second statement leaves the first undone.
    EXPECT_EQ(ask("SQLUPDATE taquilla SET prn_inf = 1 WHERE idtaquilla = 1|\\UPDATE nowhere SET x=1")
                  .substr(0, 5),
              "ERROR");
    b = ask("S2DSELECT prn_inf FROM taquilla WHERE idtaquilla = 1");
    EXPECT_EQ(b.back(), '9');
}

TEST_F(ReferenceServer, StoredBytesThatAreNotUtf8NeverStopTheServer) {
    // The byte 0xFF never appears in valid UTF-8, so the login reply that follows has to be built
    // from a stored value that is not UTF-8.
    EXPECT_EQ(ask("SQLUPDATE usuario SET modelSport = CAST(X'FF41' AS TEXT) "
                  "WHERE login = 'taquilla1'"),
              "OK");
    std::string info = ask(R"(USR{"password":"clave1","username":"taquilla1"})");
    EXPECT_NE(info.find("\"printlogo\":true"), std::string::npos);
    // A reply on the same socket shows the connection is still being served.
    EXPECT_EQ(ask("GPA"), server::kStayWord);  // still serving this connection
}

TEST_F(ReferenceServer, StatementsReachTheStoresTablesAndNothingElse) {
    // The target lies inside the test folder, so TearDown removes it if it was ever created.
    const std::string outside = (dir_ / "outside.db").string();
    struct Case {
        std::string request;
        bool refused;
    };
    const Case cases[] = {
        {"SQLATTACH DATABASE '" + outside + "' AS p|\\CREATE TABLE p.t(x)", true},
        {"SQLVACUUM INTO '" + outside + "'", true},
        {"SQLDETACH DATABASE temp", true},
        {"S2DSELECT load_extension('libm.so.6', 'cos')", true},
        {"SQLPRAGMA journal_mode = OFF", true},
        {"SQLPRAGMA synchronous = OFF", true},
        {"SQLPRAGMA writable_schema = ON", true},
        {"S2DPRAGMA temp_store_directory = '/tmp'", true},
        {"S2DSELECT * FROM pragma_database_list", true},
        // What stays allowed: a table's description, and the tables themselves.
        {"S2DPRAGMA table_info(params)", false},
        {"S2DSELECT name FROM pragma_table_info('params')", false},
        {"SQLCREATE TABLE extra (x TEXT)|\\INSERT INTO extra VALUES ('y')|\\DROP TABLE extra", false},
    };
    for (const Case& c : cases) {
        const std::string reply = ask(c.request);
        // rfind at position 0 tests only whether the reply starts with ERROR.
        EXPECT_EQ(reply.rfind("ERROR", 0) == 0, c.refused) << c.request << " -> " << reply;
    }
    // Even when refused, ATTACH and VACUUM INTO must not have created the outside file.
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(ask("GPA"), server::kStayWord);
}

}  // namespace
