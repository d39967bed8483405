// GTIMER: a timer on the GUI loop by name. Its block runs (with the timer object) every
// interval from the GUI loop, never while it is running itself; Disable skips it, End removes
// it. A running timer keeps its object alive until it is ended, even when the module keeps no
// reference to it.
#include <glib.h>

#include <unordered_map>

#include "kit/obj.h"
#include "kit/timer.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace kit::obj {

namespace {

std::unordered_map<rt::Object*, rt::ObjectRef>& activeTimers() {
    static std::unordered_map<rt::Object*, rt::ObjectRef> timers;
    return timers;
}

size_t gIntervalSlot, gActionSlot;

Timer* timerOf(const rt::ObjectRef& self) {
    KitObject* k = kitObject(self);
    return k && k->native ? static_cast<Timer*>(k->native.get()) : nullptr;
}

void start(const rt::ObjectRef& self, unsigned ms) {
    KitObject* k = kitObject(self);
    if (!k) return;
    std::weak_ptr<rt::Object> weak = self;
    k->native = std::make_shared<Timer>(ms, [weak] {
        if (rt::ObjectRef o = weak.lock()) {
            rt::Value block = o->slot(gActionSlot);
            rt::eval(block, {rt::Value(o)});
        }
    });
    activeTimers()[self.get()] = self;
}

void end(const rt::ObjectRef& self) {
    if (Timer* t = timerOf(self)) t->end();
    // Dropped last: the object may go with it.
    auto& timers = activeTimers();
    auto it = timers.find(self.get());
    if (it != timers.end()) {
        rt::ObjectRef keep = std::move(it->second);
        timers.erase(it);
    }
}

rt::ClassRef timerClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("GTIMER", objectClass());
        gIntervalSlot = c->addMember("nInterval", 1000);
        gActionSlot = c->addMember("bAction");
        // New(nInterval, bAction, lDisabled): starts at once, enabled unless lDisabled. The
        // interval counts whole milliseconds (a fraction is dropped, as GLib's would be), at
        // least 1; one past GLib's largest is an argument error and starts no timer.
        method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            double ms = numArg(a, 0, 1000);
            if (!(ms < double(G_MAXUINT) + 1)) return rt::argError(3012, "NEW", a);
            self->slot(gIntervalSlot) = ms;
            self->slot(gActionSlot) = arg(a, 1);
            start(self, ms >= 1 ? static_cast<unsigned>(ms) : 1u);
            if (logArg(a, 2)) timerOf(self)->disable();
            return rt::Value(self);
        });
        method(c, "Enable", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            if (Timer* t = timerOf(self)) t->enable();
            return {};
        });
        method(c, "Disable", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            if (Timer* t = timerOf(self)) t->disable();
            return {};
        });
        method(c, "IsEnabled", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            Timer* t = timerOf(self);
            return t && !t->ended() && t->enabled();
        });
        method(c, "End", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            end(self);
            return {};
        });
        method(c, "Destroy", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            end(self);
            return {};
        });
        return c;
    }();
    return cls;
}

void registerTimer() { rt::defineClass(timerClass()); }

const rt::SurfaceRegistrar registrar(&registerTimer);

}  // namespace

}  // namespace kit::obj
