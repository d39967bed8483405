// The update check at start (SYSTEMUPDATE) and the download run from the update dialog's
// one-second timer (PROCESSUPDATE).
//
// SYSTEMUPDATE ends the splash timer, asks the server for the version ("GVT") and, unless that
// version's marker exists, shows the update dialog and starts its timer; it returns at once.
// The timer's action runs the whole download once; a complete download hands over to the new
// executable, closes the splash and ends the program.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "kit/timer.h"
#include "kit/widgets.h"
#include "kit/window.h"
#include "rt/value.h"
#include "update/self_update.h"

namespace update {

// What the update does to the start-up splash: end its timer, and close the window when the
// program ends after a complete download. Either may be empty.
struct Splash {
    std::function<void()> endTimer;
    std::function<void()> close;
};

// The splash as the by-name SYSTEMUPDATE receives it: its window and timer values (see
// update/handles.h); other values are left alone.
Splash splashFromValues(const rt::Value& window, const rt::Value& timer);

// The update dialog: "Actualizando el sistema", an upper label, a bar and a lower label.
struct UpdateDialog {
    kit::Window window;
    kit::Label upper;
    kit::ProgressBar bar;
    kit::Label lower;
    std::unique_ptr<kit::Timer> timer;
    bool open = false;  // until the dialog is destroyed
    // The progress last reported, and whether the dialog shows it yet (see showProgress).
    Progress progress;
    bool behind = false;
    std::chrono::steady_clock::time_point shownAt{};
};

// The dialog of this run, or null when none was shown.
UpdateDialog* currentDialog();
// Closes the dialog of this run, if any, and forgets it (for tests).
void dropDialog();

// The progress of a download shown on the dialog (when it is still open). The dialog takes in
// a new progress at most 25 times a second, and a complete one always: a faster download would
// only spend its time repainting. showLatestProgress brings it up to the last one reported:
// true when that changed what it shows.
void showProgress(UpdateDialog* dlg, const Progress& p);
bool showLatestProgress(UpdateDialog* dlg);

// The download for version v of `total` bytes on `sock`, its progress shown on the dialog (when
// there is one) and the screen refreshed after each reply, as the dialog's timer runs it. Gives
// the offset reached.
long long downloadShowing(const rt::ObjectRef& sock, const std::string& v, long long total, UpdateDialog* dlg);

void systemUpdate(const Splash& splash);
// The download for version v, reporting on the dialog when one is open.
void processUpdate(const Splash& splash, const std::string& v);

}  // namespace update
