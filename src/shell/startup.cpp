#include "shell/startup.h"

#include <filesystem>

#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/cmdline.h"
#include "shell/inifile.h"
#include "shell/limits.h"
#include "shell/publics.h"
#include "shell/settings.h"
#include "shell/startstate.h"
#include "update/restart_mode.h"

namespace shell {

namespace {

RestartStep& restartStep() {
    static RestartStep step;
    return step;
}

void runRestartStep(const rt::Value& expectedSize, const std::string& separator) {
    if (restartStep())
        restartStep()(expectedSize, separator);
    else
        update::runRestart(update::restartPlan(expectedSize, separator));
}

void makeWorkDirs() {
    for (const char* dir : {"temp", "modulos", "icons", "data"}) {
        std::error_code ec;
        std::filesystem::create_directory(dir, ec);  // existing or impossible: passed over
    }
}

// The settings file is required: with none readable the error goes to the error handler, and
// the start-up goes on with the defaults only when the handler answers it.
void readSettingsFile(rt::Hash& table, const std::string& names) {
    auto sections = readIniFile(names);
    if (!sections) {
        rt::ErrorSpec e;
        e.genCode = rt::EG_ARG;
        e.subCode = 1123;
        e.description = "Argument error";
        e.operation = "HGETKEYS";
        e.args = rt::newArray({rt::Value()});
        rt::raiseValue(e);
        return;
    }
    mergeSettings(table, *sections);
}

// The hand-over to the main run-time module: its file name, the keep-alive switch, the
// settings table itself, "CINCO", and a block of one value that answers false.
void runMainModule(const rt::Value& table) {
    if (!rt::hasFunction("HBRSCRIPT")) return;
    rt::Args args{rt::Value(kMainModule), rt::Value(startState().keepAlive), table,
                  rt::Value("CINCO"),
                  rt::Value(rt::newBlock([](rt::Args&) -> rt::Value { return false; },
                                         "{|x| .F. }"))};
    rt::call("HBRSCRIPT", args);
}

}  // namespace

void setRestartStep(RestartStep step) { restartStep() = std::move(step); }

void prepareStart(const rt::Value& first, const rt::Value& second) {
    StartState& state = startState();
    rt::setDateFormat("yyyy-mm-dd");
    state.pathSeparator = "/";  // this system's separator (the runtime's ISLINUX is true here)
    declareStartPublics();
    rt::setEpoch(2000);
    state.lastPing = secondsSinceMidnight();
    makeWorkDirs();
    const std::string settingsName = settingsFileName(first);
    state.linuxSuffix.clear();
    if (isRestartMode(first)) runRestartStep(second, state.pathSeparator);

    rt::HashRef table = newSettingsTable(screenHeight());
    rt::publicVar("oMain") = rt::Value(table);
    readSettingsFile(*table, settingsName);
    checkVarsIni();
    rewriteStationList(*table);
    writeSessionKeys(*table);
    screenHeightKeys(*table);
}

void runMain(const rt::Value& first, const rt::Value& second) {
    prepareStart(first, second);
    if (rt::hasFunction("CHECKUPDATES")) rt::call("CHECKUPDATES");
    readBettingLimits();
    runMainModule(rt::readPublic("oMain"));
}

namespace {
void registerMain() {
    rt::defineFunction("MAIN", [](rt::Args& a) -> rt::Value {
        runMain(a.size() > 0 ? a[0] : rt::Value(), a.size() > 1 ? a[1] : rt::Value());
        return {};
    });
}
rt::SurfaceRegistrar registrar(registerMain);
}  // namespace

}  // namespace shell
