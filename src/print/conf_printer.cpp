#include "print/conf_printer.h"

#include "kit/obj.h"
#include "kit/placed.h"
#include "link/settings_access.h"
#include "link/ssocket.h"
#include "print/conf_printer_dialog.h"
#include "print/printer_models.h"
#include "print/server_exchange.h"
#include "print/stations.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace print {

namespace {

constexpr int kTypeHintDialog = 1;

// The dialog model table's names, in row order.
std::vector<std::string> modelNames() {
    std::vector<std::string> names;
    const rt::ArrayRef table = localGetPrn();  // held: the loop runs over its items
    for (const rt::Value& row : table->items)
        names.emplace_back(row.isArray() && row.array()->size() > 1 ? row.array()->items[1].text() : "");
    return names;
}

// The login's datainfo: the logo and QR flags and the ticket model. A login that gave no
// such hash leaves both flags clear and no ticket model.
void readLoginInfo(DialogStart& s) {
    rt::Value info = net::setting("datainfo");
    if (!info.isHash()) return;
    const auto& items = info.hash()->items;
    auto member = [&items](const char* key) {
        auto it = items.find(key);
        return it == items.end() ? rt::Value() : it->second;
    };
    s.logo = member("printlogo").logical();
    s.qr = member("printqr").logical();
    rt::Value model = member("modelSport");
    s.ticketModel = static_cast<int>(model.isNumber() ? model.num() : rt::val(model.text(), false));
}

// Cells 5 and 6 of the main window's _aCargo; 1 (the design size) where a cell holds no number.
void readScale(DialogStart& s) {
    if (!s.owner.isObject()) return;
    rt::Value cargo = rt::send(s.owner, "_aCargo");
    if (!cargo.isArray()) return;
    const auto& cells = cargo.array()->items;
    if (cells.size() >= 5 && cells[4].isNumber()) s.hScale = cells[4].num();
    if (cells.size() >= 6 && cells[5].isNumber()) s.vScale = cells[5].num();
}

rt::Value number(const rt::Value& v) { return rt::Value(v.num()); }

// The window the dialog is transient for: oWnd's widget.
rt::Value ownerWidget(const rt::Value& owner) {
    if (!owner.isObject()) return {};
    return rt::send(owner, "pWidget");
}

// oVBoxMainBtn2 from an earlier opening: its widget went with that window unless something
// else kept it; a widget that still lives is destroyed.
void dropEarlierBox() {
    rt::Value& earlier = rt::publicVar("oVBoxMainBtn2");
    if (kit::obj::widgetOf(earlier) && earlier.isObject()) {
        rt::send(earlier, "Destroy");
        earlier = rt::Value();
    }
}

struct OpenDialog {
    explicit OpenDialog(PrinterDialog& d) { setOpenPrinterDialog(&d); }
    ~OpenDialog() { setOpenPrinterDialog(nullptr); }
};

}  // namespace

void confPrinter() {
    PrinterDialog d;
    readLoginInfo(d.start);
    const std::vector<std::string> models = modelNames();

    rt::Value owin = rt::readPublic("OWIN");
    rt::publicVar("oWnd") = owin;
    d.start.owner = owin;

    // The own station's row; without one the error has been raised and nothing opens.
    std::optional<OpeningCodes> opening = loadOwnStation();
    if (!opening) return;
    d.start.eol = opening->eol;
    d.start.cut = opening->cut;

    rt::ObjectRef sock = connectionObject("CONF_PRINTER");
    if (!sock) return;
    d.start.printer = number(sock->slot(net::SS_NPRINTER));
    d.start.top = number(sock->slot(net::SS_NPRNSUP));
    d.start.bottom = number(sock->slot(net::SS_NPRNINF));
    d.start.left = number(sock->slot(net::SS_NPRNIZQ));
    d.start.columns = number(sock->slot(net::SS_NPRNCOLS));
    const std::string agency(sock->slot(net::SS_CAGENCIA).text());
    const std::string station(sock->slot(net::SS_CID).text());
    readScale(d.start);
    d.fonts = dialogFonts(d.start.hScale);

    dropEarlierBox();
    showDialogBoxes();

    d.start.title = " TARVELINO " + net::settingText("idRSA") + " Código " + agency + " Taquilla " + station;
    d.window = kit::obj::newPlaced("GWINDOW", {d.start.title});
    if (!d.window) {
        showMainBoxes();
        return;
    }
    rt::send(d.window, "SetSize", {1024, 768});
    rt::send(d.window, "SetTypeHint", {kTypeHintDialog});
    rt::send(d.window, "SetTransient", {ownerWidget(owin)});
    rt::send(d.window, "SetModal", {true});
    {
        OpenDialog open(d);
        buildPrinterDialog(d, models, rt::val(station, false));
        rt::publicVar("oVBoxMainBtn2") = rt::Value(d.outerBox);
        rt::send(d.window, "Maximize");
        rt::send(d.window, "Run");
    }
    showMainBoxes();
}

namespace {

void registerConfPrinter() {
    rt::defineFunction("CONF_PRINTER", [](rt::Args&) -> rt::Value {
        confPrinter();
        return {};
    });
}

const rt::SurfaceRegistrar registrar(registerConfPrinter);

}  // namespace

}  // namespace print
