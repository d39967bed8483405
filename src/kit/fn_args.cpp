#include "kit/fn_args.h"

#include <climits>
#include <cmath>

namespace kit::fn {

void* pointerOf(const rt::Value& v) {
    if (v.isPointer()) return v.pointer();
    if (v.isObject() && v.object()) {
        long slot = v.object()->cls()->findMember("pWidget");
        if (slot < 0) return nullptr;
        const rt::Value& member = v.object()->slot(static_cast<size_t>(slot));
        return member.isPointer() ? member.pointer() : nullptr;
    }
    return nullptr;
}

gpointer instanceOf(const rt::Value& v, GType type) {
    void* p = pointerOf(v);
    if (!p || !G_TYPE_CHECK_INSTANCE_TYPE(p, type)) return nullptr;
    return p;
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
