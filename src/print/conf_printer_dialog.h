// The printer configuration window's controls, built from the kit's classes by name (so that
// run-time modules see the same objects: GWINDOW, GBOXVH, GCOMBOBOX, GENTRY, ...), and what
// its lists, entries and buttons do.
//
// The selection lists count positions from 1 as the dialog does (0: nothing selected); the
// kit's combo boxes count from 0, and the conversion lives here.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "print/esc_codes.h"
#include "print/save_settings.h"
#include "rt/object.h"
#include "rt/value.h"

namespace print {

// The three fonts of the window, for the main window's horizontal factor f:
//   row font   "Microsoft Sans serif Bold " and 8 x f in two characters,
//   entry font "Microsoft Sans serif Bold " and 8 x f in three characters,
//   frame font "Courier New Bold " and 5 x f in three characters.
struct DialogFonts {
    std::string row, entry, frame;
};
DialogFonts dialogFonts(double f);
// A base description followed by the size (rounded to a whole number) right-aligned in `width`
// characters.
std::string scaledFont(const char* base, double size, int width);

// What the window starts from (read before any widget is built).
struct DialogStart {
    std::string title;
    double hScale = 1, vScale = 1;  // cells 5 and 6 of oWnd's _aCargo
    rt::Value printer, top, bottom, left, columns;  // numbers from oSocket
    std::string eol, cut;           // the station's end-of-line and cut code texts
    bool logo = false, qr = false;  // from the login's datainfo
    int ticketModel = 0;            // modelSport read as a number
    rt::Value owner;                // oWnd: the window the dialog is transient for
};

struct PrinterDialog {
    DialogStart start;
    DialogFonts fonts;

    rt::ObjectRef window, outerBox;
    rt::ObjectRef stationList, modelList, printerList;
    std::vector<double> stationIds;  // the station list's items, in order
    rt::ObjectRef top, bottom, left, columns;  // the "Margenes" entries
    rt::ObjectRef eol, cut, back, ticketModel, logo, qr;  // the "Misceláneos" controls
    std::array<rt::ObjectRef, kEscCodeCount> codes;       // the twenty code entries
    rt::ObjectRef saveButton, exitButton;
    bool keepLoadedCodes = false;  // the model list's change leaves the codes and columns alone
};

// The dialog open now, or null (tests reach its controls through it).
PrinterDialog* openPrinterDialog();
void setOpenPrinterDialog(PrinterDialog* dialog);

// Builds the window's content in `d.window` (whose outer box is made here too): the four rows
// of the settings area (the model list with `modelNames`, the station list starting at the
// station `ownId`), the code entries' texts and colours, the last build step on the printer
// number and the buttons row.
void buildPrinterDialog(PrinterDialog& d, const std::vector<std::string>& modelNames, double ownId);

// A one-line entry (GENTRY) bound to its own variable holding `value`, packed into `parent`.
rt::ObjectRef newBoundEntry(const rt::Value& value, const rt::ObjectRef& parent, int width,
                            int height);
// Shows `text` in an entry and writes `value` into its bound variable.
void putEntry(const rt::ObjectRef& entry, const rt::Value& value, const std::string& text);
std::string entryText(const rt::ObjectRef& entry);

// A list's position counting from 1 (0: nothing selected), and setting it (a position outside
// the items leaves nothing selected).
int listPosition(const rt::ObjectRef& list);
void setListPosition(const rt::ObjectRef& list, int position);

// What a model change and a station change write into the window.
class DialogCodeControls : public EscCodeControls {
public:
    explicit DialogCodeControls(PrinterDialog& d) : d_(d) {}
    void setCodeText(size_t position, const std::string& text) override;
    void setCodeEnabled(size_t position, bool enabled) override;
    void setColumns(const std::string& text, int value) override;
    void setEolText(const std::string& text) override;
    void setCutText(const std::string& text) override;

private:
    PrinterDialog& d_;
};

// What "Guardar" hands the save: the controls as they stand.
PrintSettingsForm readForm(const PrinterDialog& d);

// The main window's boxes 1 and 3 of aHBox while the dialog is open: box 1 hidden, box 3
// shown; and back.
void showDialogBoxes();
void showMainBoxes();

}  // namespace print
