// The printer dialog's controls: fonts, kit objects by name, bound entries, list positions,
// what the code operations write into the window and what the save reads from it.
#include <cmath>
#include <cstdio>

#include "kit/obj.h"
#include "print/conf_printer_dialog.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace print {

namespace {

// The dialog that confPrinter has open, set and cleared around its run through
// setOpenPrinterDialog; null otherwise.
PrinterDialog* gOpen = nullptr;

// A variable of its own for an entry, reached through a get/set block.
rt::Value boundBlock(const rt::Value& value) {
    // The block shares this cell, so each entry keeps its own value for as long as its block
    // lives. A call with an argument stores it, and every call returns the current value.
    auto cell = std::make_shared<rt::Value>(value);
    return rt::newBlock([cell](rt::Args& a) -> rt::Value {
        if (!a.empty()) *cell = a[0];
        return *cell;
    });
}

// Sends a message to the cell `i` of aHBox when it holds an object.
void boxMessage(size_t cell, const char* message) {
    if (!rt::hasPublic("aHBox")) return;
    const rt::Value& boxes = rt::publicVar("aHBox");
    // Cells count from 1. A missing aHBox, a non-array value or a cell beyond the array's size
    // sends nothing.
    if (!boxes.isArray() || boxes.array()->size() < cell) return;
    rt::Value box = boxes.array()->items[cell - 1];
    if (box.isObject()) rt::send(box, message);
}

}  // namespace

std::string scaledFont(const char* base, double size, int width) {
    char buf[32];
    // The size is right-aligned in width characters: 8 x 1.5 = 12 with width 3 gives the suffix "
    // 12", so the base plus suffix reads "Microsoft Sans serif Bold  12".
    std::snprintf(buf, sizeof buf, "%*ld", width, std::lround(size));
    return std::string(base) + buf;
}

DialogFonts dialogFonts(double f) {
    return {scaledFont("Microsoft Sans serif Bold ", 8 * f, 2),
            scaledFont("Microsoft Sans serif Bold ", 8 * f, 3),
            scaledFont("Courier New Bold ", 5 * f, 3)};
}

PrinterDialog* openPrinterDialog() { return gOpen; }
void setOpenPrinterDialog(PrinterDialog* dialog) { gOpen = dialog; }

rt::ObjectRef newBoundEntry(const rt::Value& value, const rt::ObjectRef& parent, int width,
                            int height) {
    // These are positional arguments of GENTRY's New, and unset slots stay empty values. Slot 0 is
    // the get/set block, 5 the parent, 26 and 27 the width and height (set only when positive),
    // and 30 the starting value.
    rt::Args a(31);
    a[0] = boundBlock(value);
    a[1] = "99";  // the picture: an entry applies none
    a[5] = rt::Value(parent);
    a[6] = false;
    a[7] = false;
    a[15] = false;  // not a password
    if (width > 0) a[26] = width;
    if (height > 0) a[27] = height;
    a[30] = value;
    rt::Value entry = rt::send(rt::call("GENTRY"), "New", std::move(a));
    return entry.isObject() ? entry.object() : nullptr;
}

void putEntry(const rt::ObjectRef& entry, const rt::Value& value, const std::string& text) {
    if (!entry) return;
    rt::Value get = rt::send(entry, "oGet");
    if (get.isObject()) rt::send(get, "VarPut", {value});
    rt::send(entry, "SetText", {rt::Value(text)});
}

std::string entryText(const rt::ObjectRef& entry) {
    if (!entry) return "";
    rt::Value t = rt::send(entry, "GetText");
    return std::string(t.text());
}

int listPosition(const rt::ObjectRef& list) {
    if (!list) return 0;
    // GetActive counts from 0 and gives -1 for none, so adding 1 yields 0 for nothing selected.
    return static_cast<int>(rt::send(list, "GetActive").num()) + 1;
}

void setListPosition(const rt::ObjectRef& list, int position) {
    if (!list) return;
    int count = static_cast<int>(rt::send(list, "Count").num());
    // With 5 items, position 3 selects kit index 2, while 0 or 6 sends -1 and clears the
    // selection.
    rt::send(list, "SetActive", {position >= 1 && position <= count ? position - 1 : -1});
}

void DialogCodeControls::setCodeText(size_t position, const std::string& text) {
    // Positions count from 1, and out-of-range positions are ignored. The same text serves as both
    // the bound value and the shown text.
    if (position >= 1 && position <= d_.codes.size()) putEntry(d_.codes[position - 1], text, text);
}

void DialogCodeControls::setCodeEnabled(size_t position, bool enabled) {
    if (position >= 1 && position <= d_.codes.size() && d_.codes[position - 1])
        rt::send(d_.codes[position - 1], enabled ? "Enable" : "Disable");
}

void DialogCodeControls::setColumns(const std::string& text, int value) {
    // Only the columns entry binds a value that differs from the text it shows.
    putEntry(d_.columns, value, text);
}

void DialogCodeControls::setEolText(const std::string& text) { putEntry(d_.eol, text, text); }

void DialogCodeControls::setCutText(const std::string& text) { putEntry(d_.cut, text, text); }

PrintSettingsForm readForm(const PrinterDialog& d) {
    PrintSettingsForm f;
    int station = listPosition(d.stationList);
    // A station position with no matching id leaves stationId at its default.
    if (station >= 1 && static_cast<size_t>(station) <= d.stationIds.size())
        f.stationId = d.stationIds[static_cast<size_t>(station) - 1];
    f.model = listPosition(d.modelList);
    f.defaultPrinter = listPosition(d.printerList);
    f.top = entryText(d.top);
    f.bottom = entryText(d.bottom);
    f.left = entryText(d.left);
    f.columns = entryText(d.columns);
    f.eol = entryText(d.eol);
    f.cut = entryText(d.cut);
    f.ticketModel = listPosition(d.ticketModel);
    // A missing checkbox reads as false.
    f.logo = d.logo && rt::send(d.logo, "GetActive").logical();
    f.qr = d.qr && rt::send(d.qr, "GetActive").logical();
    for (size_t i = 0; i < d.codes.size(); ++i) f.codes[i] = entryText(d.codes[i]);
    return f;
}

void showDialogBoxes() {
    // Box 1 is hidden before box 3 is shown; showMainBoxes undoes both steps in the opposite
    // order.
    boxMessage(1, "Hide");
    boxMessage(3, "Show");
}

void showMainBoxes() {
    boxMessage(3, "Hide");
    boxMessage(1, "Show");
}

}  // namespace print
