/*
 * A map from each pointer handed to modules, keyed by its address and kind, to what keeps it live.
 * Objects enter it through track, which adds a weak reference so that objectGone drops the entry,
 * and the entry for its pixels, when the object is finalized. Lent pointers are counted per scope
 * and removed when their last LentPointers ends. pointerOf and instanceOf accept a pointer only
 * while its key is in the map.
 */
#include "kit/pointers.h"

#include <map>
#include <utility>

#include "rt/object.h"

namespace kit {

const rt::PointerKind kObjectPointer{"GObject"};
const rt::PointerKind kPathPointer{"tree path"};
const rt::PointerKind kPixelsPointer{"pixbuf pixels"};
const rt::PointerKind kEventPointer{"GDK event"};
const rt::PointerKind kSignalArgPointer{"signal argument"};

namespace {

struct Live {
    long lent = 0;              // scopes that lend the pointer (events, signal arguments)
    long handedRefs = 0;        // references of an object the module holds
    void* pixels = nullptr;     // an object's pixels handed out (a pixbuf's)
    GObject* owner = nullptr;   // the pixbuf pixels belong to
};

using Key = std::pair<const void*, const rt::PointerKind*>;

// Never destroyed: weak references may still fire while the program ends.
std::map<Key, Live>& live() {
    static auto* m = new std::map<Key, Live>;
    return *m;
}

// Runs as the weak reference's callback. A pixels entry is erased only when this object still owns
// it.
void objectGone(gpointer, GObject* where) {
    auto& m = live();
    auto it = m.find({where, &kObjectPointer});
    if (it == m.end()) return;
    auto px = m.find({it->second.pixels, &kPixelsPointer});
    if (px != m.end() && px->second.owner == where) m.erase(px);
    m.erase(it);
}

Live* track(gpointer o) {
    if (!o || !G_IS_OBJECT(o)) return nullptr;
    // try_emplace keeps an existing entry, so each object gets exactly one weak reference however
    // often it is handed out.
    auto [it, added] = live().try_emplace(Key{o, &kObjectPointer});
    if (added) g_object_weak_ref(G_OBJECT(o), objectGone, nullptr);
    return &it->second;
}

}  // namespace

rt::Value objectPointer(gpointer o) {
    track(o);
    return rt::Value(o, kObjectPointer);
}

rt::Value handedReference(gpointer o) {
    if (Live* l = track(o)) ++l->handedRefs;
    return rt::Value(o, kObjectPointer);
}

bool dropHandedReference(gpointer o) {
    auto it = live().find({o, &kObjectPointer});
    // Never goes below zero: with no handed reference recorded, nothing changes.
    if (it == live().end() || it->second.handedRefs <= 0) return false;
    --it->second.handedRefs;
    return true;
}

rt::Value pixelsPointer(GdkPixbuf* pixbuf) {
    guchar* px = gdk_pixbuf_get_pixels(pixbuf);
    Live* owner = track(pixbuf);
    // Null pixels, or a pixbuf that cannot be tracked, still give a pointer value. It is not
    // registered, so pointerOf refuses it later.
    if (!owner || !px) return rt::Value(static_cast<void*>(px), kPixelsPointer);
    owner->pixels = px;
    live()[{px, &kPixelsPointer}].owner = G_OBJECT(pixbuf);
    return rt::Value(static_cast<void*>(px), kPixelsPointer);
}

GdkPixbuf* pixbufOfPixels(const rt::Value& v) {
    if (!pointerOf(v, kPixelsPointer)) return nullptr;
    // at() finds the entry, because pointerOf has just confirmed that this key is live.
    return GDK_PIXBUF(live().at({v.pointer(), &kPixelsPointer}).owner);
}

LentPointers::~LentPointers() {
    auto& m = live();
    for (const auto& [p, kind] : lent_) {
        auto it = m.find({p, kind});
        // The entry goes only when the last scope lending this pointer ends. A pointer lent by two
        // nested handlers stays live until the outer one finishes.
        if (it != m.end() && --it->second.lent <= 0) m.erase(it);
    }
}

rt::Value LentPointers::lend(void* p, const rt::PointerKind& kind) {
    if (p) {
        ++live()[{p, &kind}].lent;
        lent_.emplace_back(p, &kind);
    }
    return rt::Value(p, kind);
}

void* pointerOf(const rt::Value& v, const rt::PointerKind& kind) {
    const rt::Value* p = &v;
    if (v.isObject() && v.object()) {
        // A kit object is read through its pWidget member. An object of a class without that
        // member is refused.
        long slot = v.object()->cls()->findMember("pWidget");
        if (slot < 0) return nullptr;
        p = &v.object()->slot(static_cast<size_t>(slot));
    }
    if (!p->isPointer() || p->pointerKind() != &kind || !p->pointer()) return nullptr;
    // A pointer of the right kind that is no longer registered, such as a finalized object, is
    // refused.
    return live().count({p->pointer(), &kind}) ? p->pointer() : nullptr;
}

gpointer instanceOf(const rt::Value& v, GType type) {
    void* p = pointerOf(v, kObjectPointer);
    if (!p || !G_TYPE_CHECK_INSTANCE_TYPE(p, type)) return nullptr;
    return p;
}

}  // namespace kit
