/*
 * Builds the start-up splash and runs the update synchronisation from it. checkUpdates packs a
 * logo, two labels and a progress bar into an undecorated modal window. It starts a one-second
 * timer whose action calls STARTUP with eight values. GETMODICONS receives those values back,
 * disables the timer, runs SYSTEMUPDATE when defined, then the module pass and the image pass, and
 * finally sets the flag and destroys the window.
 */
#include "update/splash.h"

#include <algorithm>
#include <memory>

#include "kit/kit.h"
#include "kit/timer.h"
#include "kit/widgets.h"
#include "kit/window.h"
#include "link/status_label.h"
#include "results/utilities.h"
#include "rt/registry.h"
#include "update/handles.h"
#include "update/sync_pass.h"

namespace update {

namespace {

// The positions of STARTUP's values.
enum SplashArg : size_t {
    kTimer, kUnused, kBar, kLowerLabel, kUpperLabel, kWindow, kBox, kFlag, kSplashArgs
};

void imagePass(const rt::Value& barValue, const rt::Value& lowerLabel) {
    PassProgress progress;
    // begin runs only when n > 0, so dividing by n is defined; with n = 4 the bar starts at 0.25,
    // before any fetch ends.
    progress.begin = [&](int n) {
        if (auto bar = progressBarOf(barValue)) bar->show();
        net::setLabelText(lowerLabel, "Actualizando imagenes");
        if (auto bar = progressBarOf(barValue)) bar->setFraction(1.0 / n);
    };
    progress.fetched = [&](int k, int n) {
        // After the second of four fetches the bar reads 2 / 4 = 0.5.
        if (auto bar = progressBarOf(barValue)) bar->setFraction(double(k) / n);
        kit::sysRefresh();  // lets the splash repaint
    };
    runPass({kImageDir, kImageList, kImageListRequest, kImageFetch, false}, exchangeOnLink,
            &progress);
}

}  // namespace

rt::Value getModIcons(rt::Args& args) {
    // Padding to kSplashArgs (eight) lets every index below be read even when fewer values were
    // passed.
    args.resize(std::max(args.size(), size_t(kSplashArgs)));
    if (kit::Timer* timer = timerOf(args[kTimer])) timer->disable();

    if (rt::hasFunction("SYSTEMUPDATE")) rt::call("SYSTEMUPDATE", {args[kWindow], args[kTimer]});

    // Modules are kept enciphered; the pass shows nothing and dispatches no events.
    runPass({kModuleDir, kModuleList, kModuleListRequest + results::osName(), kModuleFetch, true},
            exchangeOnLink);
    imagePass(args[kBar], args[kLowerLabel]);

    // The flag is written into the caller's Args, after both passes have returned.
    args[kFlag] = true;
    if (kit::Widget window = widgetOf(args[kWindow])) {
        kit::sysRefresh();
        window.destroy();
    }
    return true;
}

void checkUpdates() {
    kit::Window window("");
    window.setDecorated(false);
    window.setSkipTaskbar(true);
    kit::VBox box(false, 0);
    box.setBorderWidth(20);
    kit::Image logo("icons/logotarvelino.png");
    kit::Label upper("");
    upper.setSizeRequest(300, 20);
    kit::Label lower("Inicializando Sistema...");
    lower.setSizeRequest(300, 20);
    kit::ProgressBar bar;
    bar.setSizeRequest(150, 50);
    bar.setFraction(0);
    box.pack(logo);
    box.pack(upper);
    box.pack(lower);
    box.pack(bar);
    window.add(box);

    // The timer's action is STARTUP with the splash's values; GETMODICONS disables it at once
    // and SYSTEMUPDATE ends it, so it runs once.
    auto values = std::make_shared<rt::Args>();
    auto timer = std::make_shared<kit::Timer>(1000, [values] {
        // STARTUP gets a copy of the eight values, so its writes never reach the stored ones.
        rt::Args startup = *values;
        if (rt::hasFunction("STARTUP")) rt::call("STARTUP", startup);
    });
    *values = {timerValue(timer), rt::Value(),           progressBarValue(bar),
               net::labelValue(lower), net::labelValue(upper), widgetValue(window),
               widgetValue(box),  false};

    window.centre();
    window.setModal(true);
    window.showAll();
    // The bar stays hidden until the image pass has files to fetch.
    bar.hide();
    // The values hold the timer, whose action holds the values: the cycle is cut on every way
    // out.
    struct Release {
        std::shared_ptr<kit::Timer> timer;
        std::shared_ptr<rt::Args> values;
        ~Release() {
            timer->end();
            // Clearing the values drops their timer value, so the action's hold on the values is
            // the last link.
            values->clear();
        }
    } release{timer, values};
    window.runModal();
}

namespace {
void registerSplash() {
    rt::defineFunction("CHECKUPDATES", [](rt::Args&) -> rt::Value {
        checkUpdates();
        return {};
    });
    rt::defineFunction("GETMODICONS", getModIcons);
}
// The registrar defines CHECKUPDATES and GETMODICONS by name.
rt::SurfaceRegistrar registrar(registerSplash);
}  // namespace

}  // namespace update
