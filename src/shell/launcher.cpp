// Launching run-time modules and the launcher's names on the host surface.
#include "shell/launcher.h"

#include "rt/crypt.h"
#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/registry.h"
#include "rt/regular_file.h"
#include "rt/text.h"
#include "shell/startstate.h"

namespace shell {

namespace {

// Module files live in "modulos" under the working directory; "/" is this system's separator.
constexpr const char* kModuleDir = "modulos/";

}  // namespace

void hbrScript(const rt::Args& args) {
    rt::Value startArray(rt::newArray(args));
    rt::Value name = args.empty() ? rt::Value() : args[0];
    if (!name.isText()) {
        // The path is the folder joined with the name: a name that is no text cannot join.
        rt::argError(1081, "+", {rt::Value(kModuleDir), name});
        return;
    }
    std::string path = kModuleDir + std::string(name.text());
    std::string bytes;
    if (!rt::readRegularFile(path, bytes)) return;
    // The deciphered bytes are the module itself: without the image signature they are a
    // damaged module, never the name of a file to open instead.
    rt::Value handle = rt::hrbLoadImage(rt::hbDecrypt(bytes, rt::moduleKey()));
    if (handle.isNil()) return;
    rt::Args run{startArray};
    rt::hrbDo(handle, run);
}

void sports(const rt::Args& args) {
    rt::Args all{rt::Value("sport.hrb"), rt::Value(startState().keepAlive)};
    for (size_t i = 0; i < 5; ++i) all.push_back(i < args.size() ? args[i] : rt::Value());
    hbrScript(all);
}

namespace {

rt::Value nothing(rt::Args&) { return {}; }

void registerLauncher() {
    rt::defineFunction("HBRSCRIPT", [](rt::Args& a) -> rt::Value {
        hbrScript(a);
        return {};
    });
    rt::defineFunction("SPORTS", [](rt::Args& a) -> rt::Value {
        sports(a);
        return {};
    });
    rt::defineFunction("HB_HRBLOAD", [](rt::Args& a) -> rt::Value {
        return rt::hrbLoad(a.empty() ? rt::Value() : a[0]);
    });
    // The handle, then one value for the start function; a third value is not passed on.
    rt::defineFunction("HB_HRBDO", [](rt::Args& a) -> rt::Value {
        rt::Value handle = a.empty() ? rt::Value() : a[0];
        rt::Args rest;
        if (a.size() > 1) rest.push_back(a[1]);
        rt::Value result = rt::hrbDo(handle, rest);
        if (a.size() > 1 && !rest.empty()) a[1] = rest[0];
        return result;
    });
    rt::defineFunction("GETMAINOPTIONS", [](rt::Args&) { return getMainOptions(); });
    // Names that menu rows may call, and the clock name modules expect: they do nothing.
    rt::defineFunction("SPORT_FUNC", nothing);
    rt::defineFunction("LOTTERY_FUNC", nothing);
    rt::defineFunction("STIME", nothing);
    // Offered so that the name exists; it is never called and does nothing.
    rt::defineFunction("NUNCA", nothing);
}

const rt::SurfaceRegistrar registrar(&registerLauncher);

}  // namespace

}  // namespace shell
