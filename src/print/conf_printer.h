// CONF_PRINTER: the station's printer configuration window. It loads the own station's print
// settings from the server, lets the operator choose a station of the agency, a printer model,
// the default printer, margins, columns, end-of-line and cut codes, the ticket model, logo and
// QR, shows the twenty escape codes, and saves them on "Guardar". It is modal over the main
// window, whose box 1 of aHBox it hides (showing box 3) while it is open.
#pragma once

namespace print {

// Builds and shows the window, and returns when it has been closed ("Salir" or the window
// manager's close). A load reply without a row is a run-time error and opens nothing.
void confPrinter();

}  // namespace print
