#include "update/update_dialog.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <memory>

#include "kit/kit.h"
#include "link/ssocket.h"
#include "rt/error.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "update/handles.h"
#include "update/self_update.h"

namespace update {

namespace {

std::unique_ptr<UpdateDialog>& dialogSlot() {
    static std::unique_ptr<UpdateDialog> d;
    return d;
}

rt::ObjectRef socketObject() {
    rt::Value s = rt::hasPublic("oSocket") ? rt::readPublic("oSocket") : rt::Value();
    return s.isObject() ? s.object() : nullptr;
}

bool fileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

constexpr std::chrono::milliseconds kProgressEvery(40);

void paint(UpdateDialog* dlg) {
    const Progress& p = dlg->progress;
    dlg->bar.setFraction(p.fraction);
    // A label given its own text again would still be laid out and drawn afresh: the lower
    // text changes once a second at most, the upper one with nearly every chunk.
    if (dlg->lower.text() != p.lower) dlg->lower.setText(p.lower);
    if (dlg->upper.text() != p.upper) dlg->upper.setText(p.upper);
    dlg->behind = false;
    dlg->shownAt = std::chrono::steady_clock::now();
}

}  // namespace

void showProgress(UpdateDialog* dlg, const Progress& p) {
    // The dialog may have been closed during a refresh: the download goes on regardless.
    if (!dlg || !dlg->open) return;
    dlg->progress = p;
    dlg->behind = true;
    if (p.fraction >= 1 || std::chrono::steady_clock::now() - dlg->shownAt >= kProgressEvery) paint(dlg);
}

bool showLatestProgress(UpdateDialog* dlg) {
    if (!dlg || !dlg->open || !dlg->behind) return false;
    paint(dlg);
    return true;
}

long long downloadShowing(const rt::ObjectRef& sock, const std::string& v, long long total, UpdateDialog* dlg) {
    long long d = download(
        sock, v, total, [dlg](const Progress& p) { showProgress(dlg, p); }, [] { kit::sysRefresh(); });
    if (showLatestProgress(dlg)) kit::sysRefresh();
    return d;
}

namespace {

// Builds and shows the dialog; its timer runs the download for v once.
void openDialog(const Splash& splash, const std::string& v) {
    auto dlg = std::make_unique<UpdateDialog>();
    UpdateDialog* d = dlg.get();
    d->window = kit::Window(gtk_dialog_new());
    d->window.setTitle("Actualizando el sistema");
    gtk_window_set_resizable(GTK_WINDOW(d->window.gtk()), FALSE);
    d->window.setModal(true);
    kit::Box content(GTK_DIALOG(d->window.gtk())->vbox);
    d->upper = kit::Label("");
    d->upper.setSizeRequest(300, 50);
    d->bar.setSizeRequest(150, 50);
    d->bar.setFraction(0);
    d->lower = kit::Label("Actualizando...");
    d->lower.setSizeRequest(300, 50);
    content.pack(d->upper);
    content.pack(d->bar);
    content.pack(d->lower);
    d->open = true;
    d->window.onDestroy([d] { d->open = false; });
    // A close request (the title-bar button, Esc) disables the timer and closes the dialog.
    d->window.setEndCheck([d] {
        if (d->timer) d->timer->disable();
        return true;
    });
    d->timer = std::make_unique<kit::Timer>(1000, [splash, v] { processUpdate(splash, v); });
    dialogSlot() = std::move(dlg);
    d->window.showAll();
}

}  // namespace

Splash splashFromValues(const rt::Value& window, const rt::Value& timer) {
    Splash s;
    if (timerOf(timer)) s.endTimer = [timer] { timerOf(timer)->end(); };
    if (widgetOf(window)) s.close = [window] {
        if (kit::Widget w = widgetOf(window)) w.destroy();
    };
    return s;
}

UpdateDialog* currentDialog() { return dialogSlot().get(); }

void dropDialog() {
    std::unique_ptr<UpdateDialog> d = std::move(dialogSlot());
    if (d && d->open) {
        d->window.clearEndCheck();
        d->window.destroy();
    }
}

void systemUpdate(const Splash& splash) {
    if (splash.endTimer) splash.endTimer();
    std::string v = askServer(socketObject(), "GVT", 1081, "+");
    // The version names files: a text that is not a plain name offers no update.
    if (!plainVersion(v) || fileExists(filesFor(v).marker)) return;
    openDialog(splash, v);
}

void processUpdate(const Splash& splash, const std::string& v) {
    UpdateDialog* dlg = currentDialog();
    if (dlg && dlg->timer) dlg->timer->disable();  // the download runs once per run
    if (!plainVersion(v)) return;
    const UpdateFiles f = filesFor(v);
    if (fileExists(f.marker)) return;
    rt::ObjectRef sock = socketObject();
    const long long total = countIn(askServer(sock, sizeQuery(), 1098, "VAL"));
    if (dlg && dlg->open) dlg->bar.setFraction(0.01);
    long long d = downloadShowing(sock, v, total, dlg);
    // An empty update is never complete.
    if (total <= 0 || d != total) return;
    // The program ends only when the new executable has started; otherwise this version
    // goes on running (the marker stays, as after any failed hand-over).
    if (!handOver(v, total)) return;
    if (splash.close) splash.close();
    rt::quit(0);
}

namespace {

rt::Value arg(const rt::Args& a, size_t i) { return i < a.size() ? a[i] : rt::Value(); }

void registerSelfUpdate() {
    rt::defineFunction("SYSTEMUPDATE", [](rt::Args& a) -> rt::Value {
        systemUpdate(splashFromValues(arg(a, 0), arg(a, 1)));
        return {};
    });
    // Arguments: splash window, splash timer, unused, dialog timer, version, bar, lower and
    // upper label, dialog. The dialog's parts are those of this run's dialog.
    rt::defineFunction("PROCESSUPDATE", [](rt::Args& a) -> rt::Value {
        rt::Value v = arg(a, 4);
        if (v.isText()) processUpdate(splashFromValues(arg(a, 0), arg(a, 1)), std::string(v.text()));
        return {};
    });
}

const rt::SurfaceRegistrar registrar(registerSelfUpdate);

}  // namespace

}  // namespace update
