#include "link/station_setup.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "kit/kit.h"
#include "link/number_text.h"
#include "link/settings_access.h"
#include "link/ssocket.h"
#include "print/printer_models.h"
#include "results/decoders.h"
#include "results/tcursor.h"
#include "results/text_helpers.h"
#include "rt/error.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace net {

namespace {

// Offsets and widths of a station record.
constexpr size_t kHeaderLength = 43;

std::string field(std::string_view record, size_t offset, size_t width) {
    if (offset >= record.size()) return {};
    return std::string(record.substr(offset, width));
}

long long number(std::string_view record, size_t offset, size_t width) {
    return static_cast<long long>(rt::val(field(record, offset, width), false));
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (size_t at; (at = text.find(from, start)) != std::string_view::npos;
         start = at + from.size()) {
        out.append(text.substr(start, at - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

rt::ArrayRef textList(const std::vector<std::string>& pieces) {
    rt::ArrayRef list = rt::newArray();
    for (const std::string& p : pieces) list->add(p);
    return list;
}

void refuseStation() {
    kit::stopBox("La configuración está incorrecta\r\nContacte al administrador y reintente\n" +
                     settingText("idRSA"),
                 "Tenemos un problema...");
    rt::quit(0);
}

// A trimmed text value; values of other types read as the empty text.
std::string trimmed(const rt::Value& v) { return rt::trim(v.text()); }

// Holds something other than blanks, TABs, CRs and LFs.
bool filled(const std::string& s) { return s.find_first_not_of(" \t\r\n") != std::string::npos; }

// Whether the cursor's own column list holds `name` (without regard to case or trailing
// blanks).
bool hasColumn(const rt::ObjectRef& cursor, std::string_view name) {
    const rt::Value& list = cursor->slot(results::CS_AESTRUCT);
    if (!list.isArray()) return false;
    for (const rt::Value& entry : list.array()->items) {
        if (!entry.isArray() || entry.array()->items.empty() || !entry.array()->items[0].isText())
            continue;
        if (rt::upper(rt::rtrim(entry.array()->items[0].text())) == rt::upper(name)) return true;
    }
    return false;
}

// A column of the query's reply. The cursor class keeps the column members of every earlier
// cursor, so a reply without the column (an "ERROR" text) would read an earlier member as no
// value: such a read is the run-time error it is when no cursor ever had the column.
rt::Value columnValue(const rt::Value& cursor, const char* name) {
    if (cursor.isObject() && !hasColumn(cursor.object(), name)) {
        rt::ErrorSpec e;
        e.genCode = rt::EG_NOMETHOD;
        e.subCode = 1004;
        e.description = "No exported method";
        e.operation = name;
        e.args = rt::newArray({rt::Value(cursor.object()->className())});
        e.canSubstitute = true;
        return rt::raiseValue(e);
    }
    return rt::send(cursor, name);
}

}  // namespace

bool walkRecords(const rt::ObjectRef& sock, const std::string& reply,
                 const std::function<rt::ArrayRef()>& modelTable) {
    bool accepted = !reply.empty();  // a reply without any record identifies no station
    rt::ArrayRef table;  // a fresh model table, built once for the whole walk
    size_t start = 0;
    while (start < reply.size()) {
        std::string_view rec = std::string_view(reply).substr(start);
        sock->slot(SS_CID) = zeroPadded(number(rec, 0, 3), 3);
        sock->slot(SS_CAGENCIA) = field(rec, 3, 6);
        long long model = number(rec, 9, 3);
        if (model == 0) model = 2;
        sock->slot(SS_NPRINTER) = model;
        sock->slot(SS_NPRNSUP) = number(rec, 12, 3);
        sock->slot(SS_NPRNINF) = number(rec, 15, 3);
        sock->slot(SS_NPRNIZQ) = number(rec, 18, 3);
        sock->slot(SS_NPRNCOLS) = number(rec, 21, 3);
        sock->slot(SS_NPRNBACK) = number(rec, 24, 3);
        sock->slot(SS_LDIRECT) = field(rec, 31, 1) == "1";
        sock->slot(SS_NPRNPORT) = std::max(1LL, number(rec, 32, 1));
        long long length = number(rec, 35, 8);

        if (model > 0) {
            if (!table) table = modelTable();
            if (static_cast<size_t>(model) <= table->size()) {
                sock->slot(SS_APRNCFG) = table->items[static_cast<size_t>(model) - 1];
                std::string ticket =
                    ticketText(length > 0 ? field(rec, kHeaderLength, static_cast<size_t>(length))
                                          : std::string());
                sock->slot(SS_ATICKET) = textList(results::astr2Array(ticket, "\n"));
                sock->slot(SS_CTICKET) = std::move(ticket);
            } else {
                accepted = false;  // a model the table has no row for cannot print
            }
        } else {
            accepted = false;
        }

        long long step = static_cast<long long>(kHeaderLength) + length;
        if (step <= 0) break;  // a length that does not move on ends the walk
        if (static_cast<unsigned long long>(step) >= reply.size() - start) break;
        start += static_cast<size_t>(step);
    }
    return accepted;
}

std::string ticketText(std::string_view raw) {
    return replaceAll(replaceAll(raw, "chr(10)", "\r\n"), "\r\n", "\n");
}

std::string stationQuery(std::string_view agency) {
    return "SELECT t1.nombre, t3.DIRECCION1, substring(t3.login, 1, 15) AS usuario, "
           "substring(t3.passwd, 1, 10) AS clave, t2.url, t2.c_eol, t2.char_cut, t2.width, "
           "t2.self_serv, t2.self_sport, t2.self_hipi, t2.self_lott, t2.self_ani, "
           "t2.allow_spor, t2.allow_hipi, t2.allow_lott, t2.allow_ani, t2.inferior, t3.grupo, "
           "substring(t3.params, 1, 255) AS params "
           "FROM taquilla t2, agencia t1, usuario t3 "
           "WHERE t2.agencia = " +
           rt::sqlQuote(agency) +
           " AND t1.codigo = t2.agencia AND t3.grupo = t1.codigo"
           " AND t3.taquilla = t2.idtaquilla"
           " ORDER BY t1.codigo, t2.idtaquilla;";
}

bool sendIpInf(const rt::HashRef& login) {
    rt::ObjectRef sock = rt::publicVar("oSocket").object();
    if (!sock) {
        rt::argError(1099, "SENDIPINF", {rt::publicVar("oSocket")});
        return true;
    }

    if (sendInSequence(sock, "GIP" + settingText("dev")) == -2) return false;
    std::optional<std::string> reply = receive(sock);
    bool accepted =
        reply && reply->compare(0, 4, "FAIL") != 0 && walkRecords(sock, *reply, print::getPrn);
    if (!accepted) refuseStation();

    if (sendInSequence(sock, "S2D" + stationQuery(sock->slot(SS_CAGENCIA).text())) == -2) return false;
    std::optional<std::string> rows = receive(sock);
    // No reply leaves no cursor: reading its columns is then a run-time error.
    rt::Value cursor = rows ? results::str2Cursor(*rows) : rt::Value();
    auto column = [&](const char* name) { return columnValue(cursor, name); };

    std::string user = trimmed(column("usuario"));
    login->set("username", user);
    setSetting("usr", user);
    std::string password = trimmed(column("clave"));
    login->set("password", password);
    setSetting("passwd", password);

    std::string url = trimmed(column("url"));
    if (filled(url)) setSetting("outdevice", url);
    std::string cut = trimmed(column("char_cut"));
    if (filled(cut)) setSetting("char_cut", results::char2Asc(cut));
    std::string eol = trimmed(column("c_eol"));
    setSetting("ceol", !filled(eol) ? std::string("\n") : results::char2Asc(eol));

    setSetting("SelfService", column("self_serv"));
    setSetting("width", column("width"));
    setSetting("allow_hipi", column("allow_hipi"));
    setSetting("allow_sport", column("allow_spor"));
    setSetting("allow_lottery", column("allow_lott"));
    setSetting("allow_animals", column("allow_ani"));

    if (cursor.isObject()) results::destroy(cursor.object());
    return true;
}

}  // namespace net
