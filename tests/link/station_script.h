// A scripted station peer for the connection-sequence tests: station records, the station/user
// result block, and a fake-server handler that answers each request by its command with a
// queued override or the default reply of a good station.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "link/link_fixture.h"
#include "link/station_setup.h"
#include "rt/date.h"
#include "link/handshake.h"
#include "link/server_clock.h"

namespace stationtest {

// One station record with every field at its exact width.
struct Rec {
    std::string id = "001", agency = "AG0001", model = "018", sup = "001", inf = "005",
                izq = "002", cols = "040", back = "003", direct = "0", port = "1",
                ticket = "HEADER";
    std::string length;  // blank: the ticket's length
};

inline std::string record(const Rec& r) {
    std::string len = r.length.empty() ? std::to_string(r.ticket.size()) : r.length;
    len.insert(0, 8 - len.size(), ' ');
    return r.id + r.agency + r.model + r.sup + r.inf + r.izq + r.cols + r.back + "    " +
           r.direct + r.port + "  " + len + r.ticket;
}

// The result block of a query: columns (name, type letter, width) and rows of field texts.
struct Col {
    std::string name;
    char type;
    int width;
};

inline void put16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline std::string resultBlock(const std::vector<Col>& cols,
                               const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    put16(out, static_cast<int>(cols.size()));
    put16(out, 0);
    for (const Col& c : cols) {
        out.push_back(c.type);
        put16(out, c.width);
        put16(out, 0);
    }
    for (const Col& c : cols) out += (c.name + std::string(10, ' ')).substr(0, 10);
    for (const auto& row : rows)
        for (size_t i = 0; i < cols.size(); ++i)
            out += (row[i] + std::string(cols[i].width, ' ')).substr(0, cols[i].width);
    return out;
}

// The columns the station/user query selects, and a row of a good station.
inline const std::vector<Col>& stationColumns() {
    static const std::vector<Col> cols = {
        {"nombre", 'C', 30},    {"DIRECCION1", 'C', 20}, {"usuario", 'C', 15},
        {"clave", 'C', 10},     {"url", 'C', 12},        {"c_eol", 'C', 8},
        {"char_cut", 'C', 12},  {"width", 'C', 3},       {"self_serv", 'L', 1},
        {"self_sport", 'L', 1}, {"self_hipi", 'L', 1},   {"self_lott", 'L', 1},
        {"self_ani", 'L', 1},   {"allow_spor", 'L', 1},  {"allow_hipi", 'L', 1},
        {"allow_lott", 'L', 1}, {"allow_ani", 'L', 1},   {"inferior", 'N', 3},
        {"grupo", 'C', 6},      {"params", 'C', 10},
    };
    return cols;
}

struct StationRow {
    std::string user = " taquilla1", password = "clave1", url = "lp0", ceol = "13 10",
                cut = "29 86 48", width = "40", selfServ = "1", allowSport = "1",
                allowHipi = "0", allowLottery = "1", allowAnimals = "0";
};

inline std::vector<std::string> rowTexts(const StationRow& r) {
    return {"Agencia", "Calle 1", r.user, r.password, r.url, r.ceol, r.cut, r.width,
            r.selfServ, "0", "0", "0", "0", r.allowSport, r.allowHipi, r.allowLottery,
            r.allowAnimals, "0", "AG0001", "demo"};
}

inline std::string stationBlock(const std::vector<StationRow>& rows) {
    std::vector<std::vector<std::string>> texts;
    for (const auto& r : rows) texts.push_back(rowTexts(r));
    return resultBlock(stationColumns(), texts);
}

// 240 characters: code, name, filler, "030" at 84, filler, from 170 the SID text, which runs
// to the end and so also holds the internal name of the last 40.
inline std::string agencyReply() {
    std::string a = "0000" + std::string("Agencia Centro") + std::string(26, ' ');
    a += std::string(40, '.');
    a += "030";
    a += std::string(83, '-');
    a += "SID-0001";
    a += std::string(22, '+');
    a += "Centro Interno" + std::string(26, ' ');
    return a;
}

// Answers by command (the request's first three characters): a queued override first, the
// good station's reply otherwise.
class Script {
public:
    std::map<std::string, test::Action> replies = {
        {"GPA", test::Action::plain("STAY")},
        {"/OS", test::Action::framed("OK")},
        {"VER", test::Action::framed("070000")},
        {"IDV", test::Action::framed("OK")},
        {"GST", test::Action::framed("12:30:1515/03/2024")},
        {"GIP", test::Action::framed(record(Rec{}))},
        {"S2D", test::Action::framed(stationBlock({StationRow{}}))},
        {"002", test::Action::framed(agencyReply())},
        {"USR", test::Action::plain(R"({"modelSport":"A","printlogo":true,"printqr":false})")},
    };

    // The next `times` requests of `command` get `action`.
    void queue(const std::string& command, test::Action action, int times = 1) {
        std::lock_guard<std::mutex> lock(mu_);
        for (int i = 0; i < times; ++i) overrides_[command].push_back(action);
    }

    void attach(test::FakeServer& server) {
        server.setHandler([this](const test::Request& r) {
            std::string cmd = r.text.value_or("").substr(0, 3);
            std::lock_guard<std::mutex> lock(mu_);
            auto& q = overrides_[cmd];
            if (!q.empty()) {
                test::Action a = q.front();
                q.pop_front();
                return a;
            }
            auto it = replies.find(cmd);
            return it == replies.end() ? test::Action::plain("ERROR unknown") : it->second;
        });
    }

private:
    std::mutex mu_;
    std::map<std::string, std::deque<test::Action>> overrides_;
};

}  // namespace stationtest

// The link fixture plus a clean connection sequence: its counters, the clock state and the
// date format back at their start, INETCONNECTION registered, and a settings table that points
// at a server.
class HandshakeTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        net::defineInetConnection();  // earlier tests may have replaced it
        net::resetHandshakeCounters();
        net::resetServerClock();
        rt::setDateFormat("yyyy-mm-dd");
        rt::declarePublic("oSocket", false);
        settings->set("dev", "DEV-0007");
        settings->set("idRSA", "RSA-77");
    }
    void TearDown() override {
        rt::setDateFormat("yyyy-mm-dd");
        LinkTest::TearDown();
    }

    void pointAt(const test::FakeServer& server, std::string port = "") {
        settings->set("ip", "127.0.0.1;10.9.9.9");
        settings->set("port", port.empty() ? std::to_string(server.port()) : port);
    }

    rt::ObjectRef socket() { return rt::publicVar("oSocket").object(); }
    std::string member(size_t slot) { return std::string(socket()->slot(slot).text()); }
};
