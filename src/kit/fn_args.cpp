#include "kit/fn_args.h"

#include <climits>
#include <cmath>

#include "kit/hold.h"
#include "kit/kit.h"
#include "rt/registry.h"

namespace kit::fn {

void define(std::string_view name, rt::Fn fn) {
    rt::defineFunction(name, [fn = std::move(fn)](rt::Args& a) {
        // A handler that GTK runs during the function may destroy the objects it works on:
        // they are held until it returns.
        Hold hold;
        for (const rt::Value& v : a) hold.add(instanceOf(v, G_TYPE_OBJECT));
        rt::Value result;
        carrying([&] { result = fn(a); });
        return result;
    });
}

std::optional<double> numberArg(const rt::Args& a, size_t i) {
    const rt::Value& v = arg(a, i);
    if (!v.isNumber() || std::isnan(v.num())) return std::nullopt;
    return v.num();
}

std::optional<int> intArg(const rt::Args& a, size_t i) {
    std::optional<double> d = numberArg(a, i);
    if (!d || *d <= double(INT_MIN) - 1 || *d >= double(INT_MAX) + 1) return std::nullopt;
    return static_cast<int>(std::trunc(*d));
}

std::optional<bool> logicalArg(const rt::Args& a, size_t i, bool otherwise) {
    const rt::Value& v = arg(a, i);
    if (v.isNil()) return otherwise;
    if (!v.isLogical()) return std::nullopt;
    return v.logical();
}

}  // namespace kit::fn
