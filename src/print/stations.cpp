/*
 * Builds the printer dialog's three station queries and sends each over oSocket after the "S2D"
 * prefix: the opening load of the own station, the agency's station ids, and the reload of a
 * chosen station. The agency always comes from oSocket's cAgencia slot. Each read decodes the
 * reply into a cursor, copies the columns it needs and destroys the cursor. A load or reload whose
 * reply holds no row raises a bound error for the error handler instead of answering. GETNUMOFTAQ
 * is registered with the runtime through this file's SurfaceRegistrar.
 */
#include "print/stations.h"

#include "link/number_text.h"
#include "link/settings_access.h"
#include "link/ssocket.h"
#include "print/server_exchange.h"
#include "results/decoders.h"
#include "results/tcursor.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace print {

namespace {

std::string agencyOf(const rt::ObjectRef& sock) {
    return std::string(sock->slot(net::SS_CAGENCIA).text());
}

// The row a load or reload reads is missing: the bound error of reading a row that is not
// there, for the error handler (a substitute answer is not used).
void noStationRow(const char* operation, double id) {
    rt::ErrorSpec spec;
    spec.genCode = rt::EG_BOUND;
    spec.subCode = 1132;
    spec.description = "Bound error";
    spec.operation = operation;
    spec.args = rt::newArray({rt::Value(id)});
    // Callers go on after the raise: stationRow then returns nothing, so the load or reload stops
    // there.
    rt::raiseValue(spec);
}

// The decoded reply's cursor when it holds a row; otherwise the error, and nothing.
rt::ObjectRef stationRow(const std::optional<std::string>& reply, const char* operation,
                         double id) {
    // No reply, meaning nothing was sent, decodes as no cursor and takes the same error path as an
    // empty result.
    rt::Value cursor = reply ? results::str2Cursor(*reply) : rt::Value();
    if (cursor.isObject() && results::lastRec(cursor.object()) > 0) return cursor.object();
    // A cursor whose lastRec is 0 holds no row; it is released before the error is raised.
    if (cursor.isObject()) results::destroy(cursor.object());
    noStationRow(operation, id);
    return nullptr;
}

std::string column(const rt::ObjectRef& c, std::string_view name) {
    return std::string(rt::send(c, name).text());
}

// A code text as its entry shows it: fixed-width columns come padded with blanks.
std::string codeColumn(const rt::ObjectRef& c, std::string_view name) {
    return rt::trim(rt::send(c, name).text());
}

}  // namespace

std::string ownStationQuery(std::string_view agency, double station) {
    // The join requires a user of the agency's group whose taquilla is the station number padded
    // to width 3; without such a user no row comes back, and the load fails as if the station were
    // missing.
    return "SELECT t.char_init, t.fontsize, t.printraw, t.c_eol, t.char_cut, substring(t.esc_codes, "
           "1, " + std::to_string(kOpeningListLimit) + ") AS esc_codes FROM taquilla t, usuario u "
           "WHERE t.agencia = " + rt::sqlQuote(agency) + " AND t.idtaquilla = " +
           sqlNumber(station) + " AND u.grupo = t.agencia AND u.taquilla = " +
           rt::sqlQuote(net::zeroPadded(static_cast<long long>(station), 3));
}

std::optional<OpeningCodes> loadOwnStation() {
    rt::ObjectRef sock = connectionObject("CONF_PRINTER");
    if (!sock) return std::nullopt;
    // cID is a text slot; rt::val turns it into the number used both in the query and as the
    // error's argument.
    double station = rt::val(sock->slot(net::SS_CID).text(), false);
    rt::ObjectRef c = stationRow(exchange(sock, "S2D" + ownStationQuery(agencyOf(sock), station)),
                                 "CONF_PRINTER", station);
    if (!c) return std::nullopt;
    net::setSetting("fontsize", rt::send(c, "fontsize"));
    net::setSetting("printrawmode", rt::send(c, "printraw").logical() ? "YES" : "NO");
    net::setSetting("char_init", rt::send(c, "char_init"));
    OpeningCodes codes{codeColumn(c, "c_eol"), codeColumn(c, "char_cut")};
    loadEscCodes(column(c, "esc_codes"));
    // The cursor is destroyed only after every column has been copied out or stored as a setting.
    results::destroy(c);
    return codes;
}

std::string stationIdsQuery(std::string_view agency) {
    return "SELECT idtaquilla FROM taquilla WHERE agencia = " + rt::sqlQuote(agency) +
           " ORDER BY idtaquilla";
}

std::vector<double> stationIds() {
    std::vector<double> ids;
    rt::ObjectRef sock = connectionObject("GETNUMOFTAQ");
    if (!sock) return ids;
    std::optional<std::string> reply = exchange(sock, "S2D" + stationIdsQuery(agencyOf(sock)));
    // A reply beginning with ERROR, like no reply, leaves the list empty without being decoded.
    if (!reply || reply->compare(0, 5, "ERROR") == 0) return ids;
    rt::Value cursor = results::str2Cursor(*reply);
    if (!cursor.isObject()) return ids;
    const rt::ObjectRef& c = cursor.object();
    // One id per row, from the first row until eof, in the ascending order the query's ORDER BY
    // gives.
    for (; !results::eof(c).logical(); results::skip(c))
        ids.push_back(rt::send(c, "idtaquilla").num());
    results::destroy(c);
    return ids;
}

std::string stationCodesQuery(std::string_view agency, double id) {
    return "SELECT c_eol, char_cut, substring(esc_codes, 1, " + std::to_string(kReloadListLimit) +
           ") AS esc_codes FROM taquilla WHERE agencia = " + rt::sqlQuote(agency) +
           " AND idtaquilla = " + sqlNumber(id);
}

void setPrinterOpciones(double id, EscCodeControls& controls) {
    rt::ObjectRef sock = connectionObject("SETPRINTEROPCIONES");
    if (!sock) return;
    rt::ObjectRef c = stationRow(exchange(sock, "S2D" + stationCodesQuery(agencyOf(sock), id)),
                                 "SETPRINTEROPCIONES", id);
    if (!c) return;
    std::string list = column(c, "esc_codes");
    std::string eol = codeColumn(c, "c_eol");
    std::string cut = codeColumn(c, "char_cut");
    // All three columns are copied before the cursor is destroyed.
    results::destroy(c);

    // The held list is replaced only once the row was found, so a reload that raised the error
    // leaves the list and the entries as they were.
    setHeldEscCodes(parseEscList(list.substr(0, kReloadListLimit)));
    // The code entries are filled from the new held list first; the end-of-line and cut entries
    // follow.
    showEscCodes(controls);
    controls.setEolText(eol);
    controls.setCutText(cut);
}

namespace {

void registerStations() {
    rt::defineFunction("GETNUMOFTAQ", [](rt::Args&) -> rt::Value {
        rt::ArrayRef ids = rt::newArray();
        for (double id : stationIds()) ids->add(rt::Value(id));
        return ids;
    });
}

const rt::SurfaceRegistrar registrar(registerStations);

}  // namespace

}  // namespace print
