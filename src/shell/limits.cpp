#include "shell/limits.h"

#include "link/ssocket.h"
#include "results/db_close.h"
#include "results/decoders.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "rt/text.h"

namespace shell {

namespace {

constexpr const char* kLimitsQuery = "S2DSELECT * FROM params";
constexpr const char* kTable = "params";

std::optional<std::string> askLimits() {
    rt::Value sock = rt::readPublic("oSocket");
    if (!sock.isObject()) return std::nullopt;
    net::send(sock.object(), kLimitsQuery);
    return net::receive(sock.object());
}

// The number that VALUE of the current record begins with. A VALUE that is not text is the
// number conversion's argument error.
rt::Value limitValue() {
    rt::Value v = rt::fieldGet(std::string_view("VALUE"));
    if (!v.isText()) return rt::argError(1098, "VAL", {v});
    return rt::Value(rt::val(v.text()));
}

// Replaces a label by the number of the first record whose LABEL, trimmed, equals it exactly.
void lookUp(rt::Value& cell) {
    if (!cell.isText()) return;
    const std::string label = rt::trim(cell.text());
    rt::dbGoTop();
    for (; !rt::dbEof(); rt::dbSkip()) {
        rt::Value l = rt::fieldGet(std::string_view("LABEL"));
        if (l.isText() && rt::trim(l.text()) == label) {
            cell = limitValue();
            return;
        }
    }
}

}  // namespace

rt::ArrayRef newBettingLimits() {
    static const char* const labels[6][2] = {
        {"MIN_PLAY_P", "MIN_PLAY_D"},           {"MAX_ITEMS_PARLEY", "MAX_ITEMS_DERECHO"},
        {"MIN_ITEMS_PARLEY", "MIN_ITEMS_DERECHO"}, {"MIN_PERCENT_P_H", "MIN_PERCENT_D_H"},
        {"MAX_PROP_P", "MAX_PROP_D"},           {"MAX_RISK_P", "MAX_RISK_D"},
    };
    auto rows = rt::newArray();
    for (const auto& row : labels)
        rows->add(rt::newArray({rt::Value(row[0]), rt::Value(row[1]), rt::Value(0), rt::Value(0)}));
    return rows;
}

void readBettingLimits() {
    std::optional<std::string> reply = askLimits();
    rt::ArrayRef limits = newBettingLimits();
    rt::publicVar("aParams") = limits;
    // A missing reply is the decoder's own argument error.
    if (reply) results::str2Dbf(*reply, kTable, false);
    else rt::call("STR2DBF", {rt::Value(), rt::Value(kTable), rt::Value(false)});
    if (rt::areaOf(kTable) == 0) return;  // the decoder reported why
    rt::dbSelectArea(std::string_view(kTable));
    for (rt::Value& row : limits->items)
        for (rt::Value& cell : row.array()->items) lookUp(cell);
    results::dbClose(kTable);
}

}  // namespace shell
