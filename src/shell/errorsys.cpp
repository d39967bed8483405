// ERRORSYS and DEFERROR: the error block, its quiet answers and the error window for the rest;
// the handler's public functions by name.
#include "shell/errorsys.h"

#include <cstdio>

#include "rt/error.h"
#include "rt/registry.h"
#include "shell/errwin.h"
#include "shell/profiler.h"

namespace shell {

namespace {
// The OS code of an open refused by a sharing violation; quietNetError compares OSCODE with it
// only when GENCODE is EG_OPEN.
constexpr int kSharingViolation = 32;

// Both quiet cases also need CANDEFAULT, so an error that allows no default always reaches the
// window.
bool quietNetError(const rt::ObjectRef& err) {
    if (!err->get("CANDEFAULT").logical()) return false;
    long long gen = err->get("GENCODE").integer();
    return (gen == rt::EG_OPEN && err->get("OSCODE").integer() == kSharingViolation) ||
           gen == rt::EG_APPENDLOCK;
}
}  // namespace

rt::Value defError(const rt::ObjectRef& err) {
    // Named kHandlerFrame so that errorLog's call stack leaves this level out.
    rt::FrameGuard frame("errorsys.prg", kHandlerFrame);
    // Checked before CANDEFAULT, so a division by zero answers 0 even when the error allows no
    // default.
    if (err->get("GENCODE").integer() == rt::EG_ZERODIV) return rt::Value(0);
    if (quietNetError(err)) {
        rt::setNetErr(true);
        return rt::Value(false);
    }
    std::string log = errorLog(err, logHeadingNow(), stdout);
    return rt::Value(showErrorWindow(err, log));
}

void errorSys() {
    rt::setErrorBlock(rt::newBlock(
        [](rt::Args& args) -> rt::Value {
            // Named kBlockFrame, the other level the log's stack skips.
            rt::FrameGuard frame("errorsys.prg", kBlockFrame);
            // A missing argument, one that is not an object, or a null object answers false
            // without calling the handler.
            if (args.empty() || !args[0].isObject() || !args[0].object()) return rt::Value(false);
            return defError(args[0].object());
        },
        "{|oErr| DefError(oErr)}"));
}

namespace {

// An index past the end reads as one shared nil value, so callers test the type without checking
// the count first.
const rt::Value& arg(const rt::Args& a, size_t i) {
    static const rt::Value none;
    return i < a.size() ? a[i] : none;
}

// Any value that is not logical, nil included, takes the default.
bool logicalArg(const rt::Args& a, size_t i, bool def) {
    const rt::Value& v = arg(a, i);
    return v.isLogical() ? v.logical() : def;
}

void registerNames() {
    rt::defineFunction("ERRORSYS", [](rt::Args&) -> rt::Value {
        errorSys();
        return {};
    });
    rt::defineFunction("ERRORMESSAGE", [](rt::Args& a) -> rt::Value {
        if (!arg(a, 0).isObject() || !arg(a, 0).object())
            return rt::argError(1123, "ERRORMESSAGE", a);
        return errorMessage(arg(a, 0).object());
    });
    rt::defineFunction("CVALTOCHAR",
                       [](rt::Args& a) -> rt::Value { return valueText(arg(a, 0)); });
    // Unpassed or non-logical flags default to false, true, false, false in that order.
    rt::defineFunction("INITPROFILER", [](rt::Args& a) -> rt::Value {
        initProfiler(logicalArg(a, 0, false), logicalArg(a, 1, true), logicalArg(a, 2, false),
                     logicalArg(a, 3, false));
        return {};
    });
}

rt::SurfaceRegistrar registrar(registerNames);

}  // namespace

}  // namespace shell
