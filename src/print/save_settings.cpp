#include "print/save_settings.h"

#include <cmath>

#include "link/number_text.h"
#include "link/settings_access.h"
#include "link/ssocket.h"
#include "print/server_exchange.h"
#include "results/text_helpers.h"
#include "rt/text.h"

namespace print {

namespace {

// The number an entry's text reads as (an empty text, or one without digits, reads as 0).
double entryNumber(const std::string& text) { return rt::val(text); }

std::string numberText(const std::string& entryText) { return sqlNumber(entryNumber(entryText)); }

rt::Value numberValue(const std::string& entryText) {
    double n = entryNumber(entryText);
    if (!std::isfinite(n)) return rt::Value(0);
    if (n == std::trunc(n) && std::fabs(n) < 1e15) return rt::Value(static_cast<long long>(n));
    return rt::Value(n);
}

// Holds something other than blanks, TABs, CRs and LFs.
bool filled(const std::string& text) { return text.find_first_not_of(" \t\r\n") != std::string::npos; }

// The chosen station's id as the user table and cID write it: three digits, leading zeros.
// An id no whole number can hold is written as SQL writes it.
std::string stationNumber(double id) {
    if (!std::isfinite(id) || std::fabs(id) >= 1e15) return sqlNumber(id);
    return net::zeroPadded(static_cast<long long>(id), 3);
}

}  // namespace

std::string stationStatement(const PrintSettingsForm& form, const std::string& agency,
                             const std::string& escCodes) {
    const std::string columns = numberText(form.columns);
    const std::string model = std::to_string(form.model);
    return "UPDATE taquilla SET esc_codes = " + rt::sqlQuote(escCodes) +
           ", columnas = " + columns + ", width = " + columns +
           ", superior = " + numberText(form.top) + ", inferior = " + numberText(form.bottom) +
           ", impresora = " + model + ", printer = " + model +
           ", c_eol = " + rt::sqlQuote(form.eol) + ", char_cut = " + rt::sqlQuote(form.cut) +
           ", defaultprint = " + std::to_string(form.defaultPrinter) +
           " WHERE agencia = " + rt::sqlQuote(agency) + " AND idtaquilla = " +
           sqlNumber(form.stationId);
}

std::string userStatement(const PrintSettingsForm& form, const std::string& agency) {
    const std::string ticket = std::to_string(form.ticketModel);
    return "UPDATE usuario SET modelo_an = " + ticket + ", modelo_sp = " + ticket +
           ", printlogo = " + (form.logo ? "1" : "0") + ", printqr = " + (form.qr ? "1" : "0") +
           " WHERE grupo = " + rt::sqlQuote(agency) +
           " AND taquilla = " + rt::sqlQuote(stationNumber(form.stationId));
}

void saveEscCodes2(const PrintSettingsForm& form) {
    rt::ObjectRef sock = connectionObject("SAVEESCCODES2");
    if (!sock) return;
    const std::string agency(sock->slot(net::SS_CAGENCIA).text());

    takeTypedEscCodes(form.codes);
    const std::string escCodes = writeEscCodes();
    net::setSetting("esc_codes", escCodes);
    const std::string station = stationStatement(form, agency, escCodes);
    net::setSetting("defaultprint", form.defaultPrinter);

    if (stationNumber(form.stationId) == sock->slot(net::SS_CID).text()) {
        sock->slot(net::SS_NPRINTER) = form.model;
        sock->slot(net::SS_NPRNSUP) = numberValue(form.top);
        sock->slot(net::SS_NPRNINF) = numberValue(form.bottom);
        sock->slot(net::SS_NPRNIZQ) = numberValue(form.left);
        sock->slot(net::SS_NPRNCOLS) = numberValue(form.columns);
        net::setSetting("char_cut", results::char2Asc(form.cut));
        // An end-of-line code that holds no value means a line feed, as at the station's set-up.
        net::setSetting("ceol", filled(form.eol) ? results::char2Asc(form.eol) : std::string("\n"));
    }

    exchange(sock, "SQL" + station + "|\\" + userStatement(form, agency));
}

}  // namespace print
