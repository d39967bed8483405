// The printer dialog's layout: the settings area with its four rows (station, printer, the
// two frames, the escape codes), the code entries' texts and focus colours, the last build
// step on the printer number, and the buttons row.
#include <algorithm>
#include <cmath>
#include <functional>

#include "kit/obj.h"
#include "kit/placed.h"
#include "print/conf_printer_dialog.h"
#include "print/save_settings.h"
#include "print/server_exchange.h"
#include "print/spooler.h"
#include "print/stations.h"
#include "rt/registry.h"

namespace print {

using kit::obj::newPlaced;

namespace {

constexpr int kGtkShadowIn = 1;
constexpr int kStateNormal = 0;

// Scaled sizes: widths by the horizontal factor, heights by the vertical one.
int sw(const PrinterDialog& d, double w) { return static_cast<int>(std::lround(w * d.start.hScale)); }
int sh(const PrinterDialog& d, double h) { return static_cast<int>(std::lround(h * d.start.vScale)); }

rt::ObjectRef box(bool vertical, int spacing, const rt::ObjectRef& parent, bool expand = false,
                  bool fill = false) {
    return newPlaced("GBOXVH", {vertical, false, spacing}, {parent, expand, fill});
}

rt::ObjectRef label(const std::string& text, const rt::ObjectRef& parent, const std::string& font,
                    int width, int height, double xAlign, double yAlign) {
    rt::ObjectRef l = newPlaced("GLABEL", {text, false}, {parent, false, false, width, height});
    if (!font.empty()) rt::send(l, "SetFont", {font});
    rt::send(l, "SetAlign", {xAlign, yAlign});
    return l;
}
// Labels of the rows: right-aligned, centred vertically. Labels of the frames: right-aligned,
// at the bottom.
rt::ObjectRef rowLabel(const PrinterDialog& d, const std::string& text, const rt::ObjectRef& parent,
                       double width) {
    return label(text, parent, d.fonts.row, sw(d, width), sh(d, 21), 1, 0.5);
}
rt::ObjectRef frameLabel(const PrinterDialog& d, const std::string& text,
                         const rt::ObjectRef& parent, int height) {
    return label(text, parent, d.fonts.frame, 0, height, 1, 1);
}

rt::Value textItems(const std::vector<std::string>& items) {
    rt::ArrayRef a = rt::newArray();
    for (const std::string& s : items) a->add(rt::Value(s));
    return a;
}

// A list of texts starting at `active` (0-based; -1: none), with its change action.
rt::ObjectRef list(const rt::Value& items, int active, const rt::Value& action,
                   const rt::ObjectRef& parent, const std::string& font, int width = 0) {
    rt::ObjectRef l = newPlaced("GCOMBOBOX", {items, active, action}, {parent, false, false, width});
    if (!font.empty()) rt::send(l, "SetFont", {font});
    return l;
}

rt::Value action(std::function<void()> fn) {
    return rt::newBlock([fn = std::move(fn)](rt::Args&) -> rt::Value {
        fn();
        return {};
    });
}

void stationRow(PrinterDialog& d, const rt::ObjectRef& area, double ownId) {
    rt::ObjectRef row = box(false, 5, area);
    rowLabel(d, " Taquilla ", row, 80);
    d.stationIds = stationIds();
    std::vector<std::string> items;
    for (double id : d.stationIds) items.push_back(sqlNumber(id));
    // The own station, else the first one.
    auto own = std::find(d.stationIds.begin(), d.stationIds.end(), ownId);
    int active = d.stationIds.empty() ? -1
                 : own == d.stationIds.end() ? 0
                                             : static_cast<int>(own - d.stationIds.begin());
    PrinterDialog* dp = &d;
    d.stationList = list(textItems(items), active, action([dp] {
        int p = listPosition(dp->stationList);
        if (p < 1 || static_cast<size_t>(p) > dp->stationIds.size()) return;
        DialogCodeControls controls(*dp);
        setPrinterOpciones(dp->stationIds[static_cast<size_t>(p) - 1], controls);
    }), row, d.fonts.row);
}

void printerRow(PrinterDialog& d, const rt::ObjectRef& area, const std::vector<std::string>& modelNames,
                const std::vector<std::string>& printers) {
    rt::ObjectRef row = box(false, 5, area);
    rowLabel(d, " Impresora ", row, 80);
    // The list starts at its first item: the printer number is a number and no name equals it.
    PrinterDialog* dp = &d;
    d.modelList = list(textItems(modelNames), 0, action([dp] {
        if (dp->keepLoadedCodes) return;
        DialogCodeControls controls(*dp);
        setEscCodes(listPosition(dp->modelList), controls);
    }), row, d.fonts.row, sw(d, 175));
    rowLabel(d, " Impresora por defecto", row, 200);
    d.printerList = list(textItems(printers), printers.empty() ? -1 : 0, rt::Value(), row, d.fonts.row,
                         sw(d, 205));
}

// A frame with an inner shadow, in a box of its own, holding a column of labels and a column
// of controls; gives the two columns.
std::pair<rt::ObjectRef, rt::ObjectRef> framePanel(const char* title, const rt::ObjectRef& row) {
    rt::ObjectRef holder = box(true, 5, row);
    rt::ObjectRef frame = newPlaced("GFRAME", {title, kGtkShadowIn}, {holder});
    rt::ObjectRef inner = newPlaced("GBOXVH", {false, false, 10}, {frame});
    rt::send(inner, "SetBorder", {5});
    return {box(true, 0, inner), box(true, 0, inner)};
}

void framesRow(PrinterDialog& d, const rt::ObjectRef& area) {
    rt::ObjectRef row = box(false, 5, area);

    auto [marginLabels, margins] = framePanel("Margenes", row);
    for (const char* text : {"Superior", "Inferior", "Izquierdo", "Columnas"})
        frameLabel(d, text, marginLabels, 21);
    d.top = newBoundEntry(d.start.top, margins, 40, 21);
    d.bottom = newBoundEntry(d.start.bottom, margins, 40, 21);
    d.left = newBoundEntry(d.start.left, margins, 40, 21);
    d.columns = newBoundEntry(d.start.columns, margins, 40, 21);

    auto [miscLabels, misc] = framePanel("Misceláneos", row);
    for (const char* text : {"Fin de línea", "Corta papel", "Retroceder", "Modelo ticket"})
        frameLabel(d, text, miscLabels, 21);
    for (const char* text : {"Imprime logo", "Imprime QR"}) frameLabel(d, text, miscLabels, 25);
    d.eol = newBoundEntry(rt::Value(d.start.eol), misc, 0, 21);
    d.cut = newBoundEntry(rt::Value(d.start.cut), misc, 0, 21);
    d.back = newBoundEntry(rt::Value(""), misc, 0, 21);  // shown only: its text is not saved
    d.ticketModel = list(textItems({"Económico", "Elegante"}), -1, rt::Value(), misc, d.fonts.frame);
    // No caption; the sixth own argument is the starting state.
    const rt::Value none;
    d.logo = newPlaced("GCHECKBOX", {none, none, none, none, none, d.start.logo}, {misc});
    d.qr = newPlaced("GCHECKBOX", {none, none, none, none, none, d.start.qr}, {misc});
    setListPosition(d.ticketModel, d.start.ticketModel);
}

void codesRow(PrinterDialog& d, const rt::ObjectRef& area) {
    rt::ObjectRef row = box(true, 5, area, true, true);
    label(" Códigos ESC ", row, d.fonts.row, sw(d, 80), sh(d, 21), 0.5, 0.5);
    rt::ObjectRef columns = newPlaced("GBOXVH", {false, false, 10}, {row, true, true});
    rt::send(columns, "SetBorder", {5});
    rt::ObjectRef labels = box(true, 0, columns), entries = box(true, 0, columns);
    for (size_t i = 0; i < kEscCodeCount; ++i) {
        label(escCodeNames()[i].label, labels, "", 0, 21, 1, 0.5);
        d.codes[i] = newBoundEntry(rt::Value(""), entries, 0, 21);
    }
}

// The colours and font of a code entry with the focus, and without it.
void focusStyle(const rt::ObjectRef& entry, const std::string& font) {
    rt::send(entry, "SetBaseColor", {"#6EE3E1", kStateNormal});
    rt::send(entry, "SetTextColor", {"#FF0000", kStateNormal});
    rt::send(entry, "SetFont", {font});
}
void restStyle(const rt::ObjectRef& entry, const std::string& font) {
    rt::send(entry, "SetBaseColor", {"#FFFFC1", kStateNormal});
    rt::send(entry, "SetTextColor", {"#000000", kStateNormal});
    rt::send(entry, "SetFont", {font});
}

void fillCodeEntries(PrinterDialog& d) {
    const std::vector<std::string>& held = heldEscCodes();
    for (size_t i = 0; i < held.size() && i < d.codes.size(); ++i) {
        const rt::ObjectRef& e = d.codes[i];
        rt::send(e, "SetValue", {held[i]});
        rt::send(e, "SetText", {held[i]});
        rt::send(e, "Show");
        rt::send(e, "Disable");
    }
    const std::string row = d.fonts.row, rest = d.fonts.entry;
    for (const rt::ObjectRef& e : d.codes) {
        e->slot(kit::obj::kBLeave) = rt::newBlock([row](rt::Args& a) -> rt::Value {
            if (!a.empty() && a[0].isObject()) focusStyle(a[0].object(), row);
            return {};
        });
        e->slot(kit::obj::kBLostFocus) = rt::newBlock([rest](rt::Args& a) -> rt::Value {
            if (!a.empty() && a[0].isObject()) restStyle(a[0].object(), rest);
            return {};
        });
        restStyle(e, rest);
    }
}

void buttonsRow(PrinterDialog& d) {
    rt::ObjectRef row = box(false, 5, d.outerBox);
    PrinterDialog* dp = &d;
    rt::Value save = action([dp] { saveEscCodes2(readForm(*dp)); });
    rt::Value leave = action([dp] {
        showMainBoxes();
        if (dp->window) rt::send(dp->window, "End");
    });
    d.saveButton = newPlaced("GBUTTON", {"Guardar", save}, {row});
    d.exitButton = newPlaced("GBUTTON", {"Salir", leave}, {row});
}

}  // namespace

void buildPrinterDialog(PrinterDialog& d, const std::vector<std::string>& modelNames, double ownId) {
    d.outerBox = newPlaced("GBOXVH", {true, false, 0}, {d.window});
    rt::ObjectRef area = box(true, 5, d.outerBox, false, true);
    const std::vector<std::string> printers = printerNames();
    stationRow(d, area, ownId);
    printerRow(d, area, modelNames, printers);
    framesRow(d, area);
    codesRow(d, area);
    fillCodeEntries(d);
    // The last build step: the model list goes to the printer number. For 1 nothing changes;
    // for 2 to 7 the model change runs as if the operator had chosen it; any other number
    // leaves no model selected and the stored columns and codes as they are. The codes of
    // "Personal" are the operator's own: the list shows the model, the columns and codes stay
    // those loaded, and the code entries open for typing.
    const int printer = static_cast<int>(d.start.printer.num());
    if (printer == kModelPersonal) {
        d.keepLoadedCodes = true;
        setListPosition(d.modelList, printer);
        d.keepLoadedCodes = false;
        DialogCodeControls controls(d);
        for (size_t i = 1; i <= d.codes.size(); ++i) controls.setCodeEnabled(i, true);
    } else {
        setListPosition(d.modelList, printer);
    }
    buttonsRow(d);
}

}  // namespace print
