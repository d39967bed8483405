// INFOTAQUILLA: the station's information (agency, station number, betting limits) in a
// question box.
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/errorsys.h"
#include "shell/module_windows.h"

namespace shell {

namespace {

std::string memberText(const rt::Value& sock, const char* member) {
    rt::Value v = rt::send(sock, member);
    return v.isText() ? std::string(v.text()) : valueText(v);
}

// Column 1 (the parlay value) of a limits row, in the runtime's number text. A limit that is
// still its label (start-up found no value) is the number text's argument error.
std::string limitText(const rt::Value& limits, size_t row) {
    rt::Value cells = limits.array() ? limits.array()->at(row) : rt::Value();
    rt::Value v = cells.isArray() && cells.array() ? cells.array()->at(1) : rt::Value();
    if (!v.isNumber()) v = rt::argError(1099, "STR", {v});
    return v.isNumber() ? rt::str(v) : valueText(v);
}

}  // namespace

std::string stationInfoText() {
    rt::Value sock = rt::readPublic("oSocket");
    rt::Value limits = rt::readPublic("aParams");
    if (!limits.isArray()) limits = rt::argError(1068, "array access", {limits});
    std::string out;
    out += "Información de la taquilla :" + memberText(sock, "cAgencia") + "\n";
    out += "Nombre de agencia: " + memberText(sock, "cNombre_interno") + "\n";
    out += "Id. taquilla: " + memberText(sock, "cID") + "\n";
    if (!limits.isArray()) return out;
    out += "Jugada mínima: " + limitText(limits, 1) + "\n";
    out += "Cantidad mínima: " + limitText(limits, 3) + "\n";
    out += "Cantidad máxima: " + limitText(limits, 2) + "\n";
    out += "Premio máximo: " + limitText(limits, 6) + "\n";
    return out;
}

void infoTaquilla() {
    msgQuestion(stationInfoText(), rt::Value(rt::newArray({rt::Value("_Aceptar")})), false);
}

namespace {

const rt::SurfaceRegistrar registrar(+[] {
    rt::defineFunction("INFOTAQUILLA", [](rt::Args&) -> rt::Value {
        infoTaquilla();
        return {};
    });
});

}  // namespace

}  // namespace shell
