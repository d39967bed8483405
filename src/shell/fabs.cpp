// FABS: the absolute value of a number.
#include <cmath>

#include "rt/registry.h"
#include "shell/module_windows.h"

namespace shell {

// A C double handed back to the runtime shows the runtime's default two decimals.
rt::Value fabsValue(const rt::Value& n) { return rt::Value::number(std::fabs(n.num()), 2); }

namespace {

const rt::SurfaceRegistrar registrar(+[] {
    rt::defineFunction("FABS", [](rt::Args& a) -> rt::Value {
        return fabsValue(a.empty() ? rt::Value() : a[0]);
    });
});

}  // namespace

}  // namespace shell
