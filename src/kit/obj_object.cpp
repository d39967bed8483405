// GOBJECT: kit objects, their tie to GTK widgets and GObjects, the release of their references
// when a widget is destroyed, and signal connection by name to blocks or methods.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/hold.h"
#include "kit/kit.h"
#include "kit/obj.h"
#include "kit/pointers.h"
#include "kit/tree_change.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

// The strong reference a widget holds on its object, and the weak one of a bound GObject.
constexpr const char* kStrongKey = "kit-object";
constexpr const char* kWeakKey = "kit-object-weak";

// References let go by destroyed widgets, released from the GUI loop once the callback that
// destroyed them has returned (a method may still be running on the object or its parent).
std::vector<rt::Value> gPending;
guint gReleaseSource = 0;

void deleteStrong(gpointer p) { delete static_cast<rt::ObjectRef*>(p); }
void deleteWeak(gpointer p) { delete static_cast<std::weak_ptr<rt::Object>*>(p); }

gboolean releaseFromLoop(gpointer) {
    gReleaseSource = 0;
    releasePending();
    return G_SOURCE_REMOVE;
}

bool isReference(const rt::Value& v) {
    return v.isArray() || v.isHash() || v.isObject() || v.isBlock();
}

// Runs after every other "destroy" handler of the widget: the object lets go of what it holds
// by reference and of the widget's hold on itself.
void onWidgetDestroy(GtkWidget* w, gpointer) {
    auto* held = static_cast<rt::ObjectRef*>(g_object_steal_data(G_OBJECT(w), kStrongKey));
    if (!held) return;
    rt::ObjectRef self = std::move(*held);
    delete held;
    if (auto* k = dynamic_cast<KitObject*>(self.get())) {
        if (k->widget == w) k->widget = nullptr;
    }
    for (size_t i = 0; i < self->cls()->memberCount(); ++i) {
        rt::Value& v = self->slot(i);
        if (isReference(v)) {
            gPending.push_back(std::move(v));
            v = rt::Value();
        }
    }
    self->slot(kPWidget) = rt::Value();
    gPending.emplace_back(std::move(self));
    if (gReleaseSource == 0) gReleaseSource = g_idle_add(releaseFromLoop, nullptr);
}

// A GValue of a signal's arguments as a runtime value. Events and other boxed or plain
// pointers are lent for the handler's run only.
rt::Value toValue(const GValue* v, LentPointers& lent) {
    switch (G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(v))) {
    case G_TYPE_BOOLEAN: return rt::Value(g_value_get_boolean(v) != FALSE);
    case G_TYPE_CHAR: return rt::Value(int(g_value_get_schar(v)));
    case G_TYPE_UCHAR: return rt::Value(unsigned(g_value_get_uchar(v)));
    case G_TYPE_INT: return rt::Value(g_value_get_int(v));
    case G_TYPE_UINT: return rt::Value(g_value_get_uint(v));
    case G_TYPE_LONG: return rt::Value(g_value_get_long(v));
    case G_TYPE_ULONG: return rt::Value(g_value_get_ulong(v));
    case G_TYPE_INT64: return rt::Value(static_cast<long long>(g_value_get_int64(v)));
    case G_TYPE_UINT64: return rt::Value(static_cast<double>(g_value_get_uint64(v)));
    case G_TYPE_ENUM: return rt::Value(g_value_get_enum(v));
    case G_TYPE_FLAGS: return rt::Value(g_value_get_flags(v));
    case G_TYPE_FLOAT: return rt::Value(static_cast<double>(g_value_get_float(v)));
    case G_TYPE_DOUBLE: return rt::Value(g_value_get_double(v));
    case G_TYPE_STRING: {
        const char* s = g_value_get_string(v);
        return s ? rt::Value(s) : rt::Value();
    }
    case G_TYPE_OBJECT: {
        gpointer o = g_value_get_object(v);
        if (rt::ObjectRef obj = objectFor(o)) return obj;
        return objectPointer(o);
    }
    case G_TYPE_BOXED:
        if (G_VALUE_HOLDS(v, GDK_TYPE_EVENT)) return lent.lend(g_value_peek_pointer(v), kEventPointer);
        return lent.lend(g_value_peek_pointer(v), kSignalArgPointer);
    case G_TYPE_POINTER: return lent.lend(g_value_peek_pointer(v), kSignalArgPointer);
    default: return rt::Value();
    }
}

struct Handler {
    rt::Value block;     // a block, or
    std::string method;  // the method sent to the object
};

void freeHandler(gpointer data, GClosure*) { delete static_cast<Handler*>(data); }

void marshal(GClosure* closure, GValue* result, guint count, const GValue* params, gpointer hint,
             gpointer) {
    auto* h = static_cast<Handler*>(closure->data);
    gpointer instance = count > 0 ? g_value_peek_pointer(&params[0]) : nullptr;
    rt::ObjectRef self = objectFor(instance);
    TreeChangeHandler treeChange(instance, hint ? static_cast<GSignalInvocationHint*>(hint)->signal_id : 0);
    LentPointers lent;
    rt::Args args;
    args.push_back(self ? rt::Value(self) : objectPointer(instance));
    for (guint i = 1; i < count; ++i) args.push_back(toValue(&params[i], lent));
    // An exception (the program's quit, a BREAK) answers "handled": the loops are being left.
    bool handled = true;
    Hold hold(instance);
    guard([&] {
        rt::Value r;
        if (h->block.isBlock()) r = rt::eval(h->block, args);
        else if (self) r = rt::send(self, h->method, args);
        handled = r.isLogical() && r.logical();
    });
    // A handler that destroyed its own widget ends the signal there: neither later handlers
    // nor the widget's own class handler work on what is left of it, and a signal that asks
    // whether its work is done (an event, "test-expand-row", "output") is told it is.
    if (hold.destroyed(instance)) {
        handled = true;
        if (GSignalInvocationHint* hint = g_signal_get_invocation_hint(instance))
            g_signal_stop_emission(instance, hint->signal_id, hint->detail);
    }
    if (result && G_VALUE_HOLDS_BOOLEAN(result)) g_value_set_boolean(result, handled);
}

}  // namespace

size_t gLive = 0;

KitObject::KitObject(rt::ClassRef c) : rt::Object(std::move(c)) { ++gLive; }

size_t liveObjects() { return gLive; }

KitObject::~KitObject() {
    --gLive;
    if (gobject) g_object_unref(gobject);
}

void releasePending() {
    // Releasing may destroy objects whose release adds more.
    while (!gPending.empty()) {
        std::vector<rt::Value> batch;
        batch.swap(gPending);
    }
}

KitObject* kitObject(const rt::ObjectRef& o) { return dynamic_cast<KitObject*>(o.get()); }

KitObject* kitObject(const rt::Value& v) { return v.isObject() ? kitObject(v.object()) : nullptr; }

GtkWidget* widgetOf(const rt::Value& v) {
    if (v.isPointer()) return static_cast<GtkWidget*>(instanceOf(v, GTK_TYPE_WIDGET));
    KitObject* k = kitObject(v);
    return k ? k->widget : nullptr;
}

GObject* gobjectOf(const rt::Value& v) {
    if (v.isPointer()) return static_cast<GObject*>(instanceOf(v, G_TYPE_OBJECT));
    KitObject* k = kitObject(v);
    if (!k) return nullptr;
    return k->widget ? G_OBJECT(k->widget) : k->gobject;
}

void bindWidget(const rt::ObjectRef& self, GtkWidget* w) {
    KitObject* k = kitObject(self);
    if (!k || !w) return;
    if (auto* held = static_cast<rt::ObjectRef*>(g_object_get_data(G_OBJECT(w), kStrongKey)); held && *held == self)
        return;  // bound already
    k->widget = w;
    self->slot(kPWidget) = objectPointer(w);
    g_object_set_data_full(G_OBJECT(w), kStrongKey, new rt::ObjectRef(self), deleteStrong);
    g_signal_connect_after(w, "destroy", G_CALLBACK(onWidgetDestroy), nullptr);
}

void bindGObject(const rt::ObjectRef& self, GObject* o) {
    KitObject* k = kitObject(self);
    if (!k || !o) return;
    if (k->gobject) g_object_unref(k->gobject);
    k->gobject = G_OBJECT(g_object_ref_sink(o));
    self->slot(kPWidget) = objectPointer(o);
    g_object_set_data_full(o, kWeakKey, new std::weak_ptr<rt::Object>(self), deleteWeak);
}

rt::ObjectRef objectFor(void* instance) {
    if (!instance || !G_IS_OBJECT(instance)) return nullptr;
    if (auto* strong = static_cast<rt::ObjectRef*>(g_object_get_data(G_OBJECT(instance), kStrongKey)))
        return *strong;
    if (auto* weak = static_cast<std::weak_ptr<rt::Object>*>(g_object_get_data(G_OBJECT(instance), kWeakKey)))
        return weak->lock();
    return nullptr;
}

gulong connect(const rt::ObjectRef& self, std::string_view signal, const rt::Value& handler,
               bool after) {
    GObject* instance = gobjectOf(rt::Value(self));
    std::string name(signal);
    guint id = 0;
    GQuark detail = 0;
    if (!instance ||
        !g_signal_parse_name(name.c_str(), G_OBJECT_TYPE(instance), &id, &detail, TRUE)) {
        rt::argError(3012, "CONNECT", {rt::Value(name)});
        return 0;
    }
    auto* h = new Handler;
    if (handler.isBlock()) {
        h->block = handler;
    } else if (handler.isText() && !handler.text().empty()) {
        h->method = std::string(handler.text());
    } else {
        h->method = "On" + name;
        for (char& c : h->method)
            if (c == '-') c = '_';
    }
    GClosure* closure = g_closure_new_simple(sizeof(GClosure), h);
    g_closure_add_finalize_notifier(closure, h, freeHandler);
    g_closure_set_marshal(closure, marshal);
    return g_signal_connect_closure(instance, name.c_str(), closure, after);
}

rt::Value runBlock(const rt::ObjectRef& self, size_t slot, rt::Args extra) {
    rt::Value block = self->slot(slot);  // the block may replace itself
    if (!block.isBlock()) return {};
    extra.insert(extra.begin(), rt::Value(self));
    return rt::eval(block, std::move(extra));
}

bool refusedOnLeaving(const rt::ObjectRef& self, GtkWidget* w) {
    rt::Value ok = runBlock(self, kBValid);
    if (ok.isLogical() && !ok.logical()) {
        gtk_widget_grab_focus(w);
        return true;
    }
    runBlock(self, kBLostFocus);
    return false;
}

const rt::Value& arg(const rt::Args& a, size_t i) {
    static const rt::Value nothing;
    return i < a.size() ? a[i] : nothing;
}

std::string textArg(const rt::Args& a, size_t i, std::string_view def) {
    const rt::Value& v = arg(a, i);
    return v.isText() ? std::string(v.text()) : std::string(def);
}

double numArg(const rt::Args& a, size_t i, double def) {
    const rt::Value& v = arg(a, i);
    return v.isNumber() ? v.num() : def;
}

int intArg(const rt::Args& a, size_t i, int def) {
    const rt::Value& v = arg(a, i);
    if (!v.isNumber() || std::isnan(v.num())) return def;
    return int(std::clamp(std::trunc(v.num()), double(G_MININT), double(G_MAXINT)));
}

guint uintArg(const rt::Args& a, size_t i, guint def) {
    const rt::Value& v = arg(a, i);
    if (!v.isNumber() || std::isnan(v.num())) return def;
    return guint(std::clamp(std::trunc(v.num()), 0.0, double(G_MAXUINT)));
}

bool logArg(const rt::Args& a, size_t i, bool def) {
    const rt::Value& v = arg(a, i);
    return v.isLogical() ? v.logical() : def;
}

std::string gtkText(std::string_view s) { return utf8(s); }

void method(const rt::ClassRef& cls, std::string_view name,
            std::function<rt::Value(const rt::ObjectRef& self, rt::Args& args)> fn) {
    // A handler that GTK runs during the method (a click, a value set) throws out of it, and
    // may destroy the widgets the method works on: they are held until it returns.
    cls->addMethod(name, [fn = std::move(fn)](const rt::ObjectRef& self, rt::Args& args) {
        Hold hold;
        for (const rt::Value& v : args)
            if (kitObject(v)) hold.add(gobjectOf(v));
        hold.add(gobjectOf(rt::Value(self)));
        rt::Value result;
        carrying([&] { result = fn(self, args); });
        return result;
    });
}

rt::ClassRef objectClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("GOBJECT");
        c->addMember("pWidget");
        c->addMember("Cargo");
        c->addMember("_aCargo");
        c->addMember("bValid");
        c->addMember("bLostFocus");
        c->addMember("bLeave");
        c->setFactory([](const rt::ClassRef& k) { return std::make_shared<KitObject>(k); });
        method(c, "Connect", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            return static_cast<double>(connect(self, textArg(a, 0), arg(a, 1), logArg(a, 2)));
        });
        method(c, "Disconnect", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GObject* o = gobjectOf(rt::Value(self));
            gulong id = uintArg(a, 0);
            if (o && id && g_signal_handler_is_connected(o, id)) g_signal_handler_disconnect(o, id);
            return {};
        });
        return c;
    }();
    return cls;
}

}  // namespace kit::obj
