// STARTUP: the action of the start-up splash's one-second timer.
#include <algorithm>

#include "rt/registry.h"

namespace shell {

namespace {

// Values the splash passes, in order: its timer, nothing, its progress bar, its lower and its
// upper status label, the splash window, the splash box, and its success flag.
constexpr size_t kSplashValues = 8;
constexpr size_t kLowerLabel = 3;
constexpr size_t kUpperLabel = 4;

rt::Value startupStep(rt::Args& args) {
    args.resize(std::max(args.size(), kSplashValues));
    // The connection sequence, reporting on the splash's two labels.
    if (rt::hasFunction("INETCONNECTION")) {
        rt::Args labels{args[kLowerLabel], args[kUpperLabel]};
        rt::call("INETCONNECTION", labels);
    }
    // The synchronisation of modules and images, with the same eight values (what it writes
    // back into them reaches the splash).
    if (rt::hasFunction("GETMODICONS")) rt::call("GETMODICONS", args);
    return {};
}

void registerStartup() { rt::defineFunction("STARTUP", startupStep); }
rt::SurfaceRegistrar registrar(registerStartup);

}  // namespace

}  // namespace shell
