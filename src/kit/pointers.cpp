#include "kit/pointers.h"

#include "rt/object.h"

namespace kit {

const rt::PointerKind kObjectPointer{"GObject"};
const rt::PointerKind kPathPointer{"tree path"};
const rt::PointerKind kPixelsPointer{"pixbuf pixels"};
const rt::PointerKind kEventPointer{"GDK event"};
const rt::PointerKind kSignalArgPointer{"signal argument"};

void* pointerOf(const rt::Value& v, const rt::PointerKind& kind) {
    const rt::Value* p = &v;
    if (v.isObject() && v.object()) {
        long slot = v.object()->cls()->findMember("pWidget");
        if (slot < 0) return nullptr;
        p = &v.object()->slot(static_cast<size_t>(slot));
    }
    return p->isPointer() && p->pointerKind() == &kind ? p->pointer() : nullptr;
}

gpointer instanceOf(const rt::Value& v, GType type) {
    void* p = pointerOf(v, kObjectPointer);
    if (!p || !G_TYPE_CHECK_INSTANCE_TYPE(p, type)) return nullptr;
    return p;
}

}  // namespace kit
