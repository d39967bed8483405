// Fuzzes the surface that run-time modules reach by name, as a careless module would drive it:
// classes built with any arguments, methods and functions called with any values, handlers
// connected to signals that destroy their widget, drop the module's references, run pending
// events or call further methods, and values dropped or destroyed in any order. The GUI runs
// on the display in DISPLAY. A run-time error is an outcome; a crash, an abort, an X error that
// ends the process, a C++ exception that escapes a call or a hang is a finding.
//
// Input: a sequence of steps, each a byte choosing the step and the bytes that choose its
// names and values from the pools below.
#include <fuzzer/FuzzedDataProvider.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "kit/fn_names.h"
#include "kit/obj.h"
#include "kit/surface_names.h"
#include "rt/error.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "rt/runtime_names.h"

namespace {

// Names that reach outside the process (the server link, mail, printers, other programs,
// the program's own start, update and exit) or replace the error block: not a module's
// careless call but a deliberate one, and not the GUI surface this target drives.
constexpr std::string_view kLeftOut[] = {
    "MAIN", "STARTUP", "RESTARTMODE", "SALIDA", "SHELLEXECUTE", "CHECKUPDATES", "PROCESSUPDATE",
    "SYSTEMUPDATE", "SSOCKET", "INETCONNECTION", "PING", "HB_SENDMAIL", "TIPCLIENTHTTP",
    "GETUSER2", "FINDUSER", "CONF_PRINTER", "PRINTTEXT", "PPRINTTEXT", "WINPRINTRAW",
    "GNOMEPRINTER", "PRNTEST", "DEFAULTPRINT", "GETPRINTERS", "GETDEFAULTPRINTER", "GETPRN",
    "ERRORSYS", "BREAKERROR", "HB_HRBDO", "HB_HRBLOAD", "HBRSCRIPT", "SPORTS", "SPORT_FUNC",
    "LOTTERY_FUNC", "TEST", "TEST1", "SVRDATE", "SVRTIME", "SVRSECONDS", "STR2CURSOR",
    "STR3CURSOR", "STR2DBF", "INFOTAQUILLA", "GETNUMOFTAQ", "GETMAINOPTIONS", "GETMODICONS",
    "RETOPC", "NUNCA", "TMAIN", "ONCHECKRESIZE", "INITPROFILER",
};

constexpr std::string_view kSignals[] = {
    "destroy", "unrealize", "realize", "show", "hide", "map", "unmap", "size-allocate",
    "switch-page", "output", "format-value", "test-expand-row", "parent-set",
    "hierarchy-changed", "notify", "clicked", "changed", "value-changed", "delete-event",
    "expose-event", "focus-out-event", "activate", "toggled", "row-activated", "style-set",
};

constexpr std::string_view kMessages[] = {"Destroy", "End", "Show", "Hide", "SetSize",
                                          "AddChild", "SetText", "GetText", "SetValue",
                                          "Activate", "Run", "Popup", "SetPage", "ExpandAll"};

struct Session {
    std::vector<std::string> functions;   // by-name functions this target calls
    std::vector<rt::Value> pool;          // the module's values
    std::vector<std::weak_ptr<rt::Object>> made;  // every object made, to end timers at the end
    int depth = 0;                        // handlers running inside one another
    std::chrono::steady_clock::time_point stepStart;
};

Session& session() {
    static Session* s = new Session;
    return *s;
}

bool leftOut(const std::string& name) {
    for (std::string_view n : kLeftOut)
        if (name == n) return true;
    return false;
}

// Destroys the windows a module or the host made: every top-level one, and the pop-up ones
// a module made. GTK's own pop-ups (tooltips, menus' and combo boxes' windows) are its own to
// end; nothing a module holds reaches them.
void destroyWindows() {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) g_object_ref(l->data);
    for (GList* l = tops; l; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        GtkWindowType type = GTK_WINDOW_TOPLEVEL;
        g_object_get(w, "type", &type, nullptr);
        if (type == GTK_WINDOW_TOPLEVEL || kit::obj::objectFor(w)) gtk_widget_destroy(GTK_WIDGET(w));
        g_object_unref(w);
    }
    g_list_free(tops);
}

// A nested loop the input opened (a modal window, a dialog's Run) is closed as an operator
// closes it: after a while every top-level window is destroyed.
gboolean watchdog(gpointer) {
    Session& s = session();
    if (gtk_main_level() > 0 &&
        std::chrono::steady_clock::now() - s.stepStart > std::chrono::milliseconds(300)) {
        destroyWindows();
        s.stepStart = std::chrono::steady_clock::now();
    }
    return TRUE;
}

void init() {
    static const bool ready = [] {
        int argc = 0;
        if (!gtk_init_check(&argc, nullptr)) {
            std::fprintf(stderr, "kit_surface needs a display (DISPLAY)\n");
            std::exit(1);
        }
        fuzz::quietRuntime();
        // A module's error block: the default or no value where the error offers it, else BREAK
        // to the module's recover point (the step), so one error does not end the whole input.
        rt::setErrorBlock(rt::newBlock([](rt::Args& a) -> rt::Value {
            auto offers = [&](size_t slot) {
                if (a.empty() || !a[0].isObject()) return false;
                const rt::Value& v = a[0].object()->slot(slot);
                return v.isLogical() && v.logical();
            };
            if (offers(rt::ES_CANDEFAULT)) return rt::Value(false);
            if (offers(rt::ES_CANSUBSTITUTE)) return {};
            rt::doBreak();
        }));
        Session& s = session();
        for (const rt::FunctionEntry* f : rt::allFunctions())
            if (!leftOut(f->name)) s.functions.push_back(f->name);
        g_timeout_add(50, watchdog, nullptr);
        return true;
    }();
    (void)ready;
}

void pendingEvents() {
    for (int i = 0; i < 200 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// Runs one call as a module's call runs: BREAK and the program's quit end it; everything
// else must stay inside the runtime.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const rt::Break&) {
    } catch (const rt::Quit&) {
    }
}

rt::Value pick(FuzzedDataProvider& in);

rt::Value blockOf(FuzzedDataProvider& in) {
    const int action = in.ConsumeIntegralInRange(0, 6);
    const size_t slot = in.ConsumeIntegral<uint8_t>();
    const std::string message(kMessages[in.ConsumeIntegralInRange<size_t>(0, std::size(kMessages) - 1)]);
    return rt::Value(rt::newBlock([action, slot, message](rt::Args& a) -> rt::Value {
        Session& s = session();
        if (s.depth > 6) return {};
        ++s.depth;
        struct Leave {
            ~Leave() { --session().depth; }
        } leave;
        rt::Value self = a.empty() ? rt::Value() : a[0];
        rt::Value* held = s.pool.empty() ? nullptr : &s.pool[slot % s.pool.size()];
        switch (action) {
        case 1:
            if (self.isObject()) rt::send(self, "Destroy");
            break;
        case 2:
            if (held) *held = rt::Value();
            break;
        case 3:
            pendingEvents();
            break;
        case 4:
            if (self.isObject()) rt::send(self, "End");
            break;
        case 5:
            if (held && held->isObject()) {
                rt::Value target = *held;
                rt::send(target, message);
            }
            break;
        case 6:
            return rt::Value(false);
        default:
            break;
        }
        return {};
    }));
}

rt::Value pick(FuzzedDataProvider& in) {
    Session& s = session();
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: return {};
    case 1: return rt::Value(in.ConsumeIntegralInRange(-2, 12));
    case 2: {
        static const double odd[] = {0.5, -1, 65535, 65536, 32768, 2147483648.0, 4294967296.0,
                                     1e308, -1e308, 1e9};
        return rt::Value(odd[in.ConsumeIntegralInRange<size_t>(0, std::size(odd) - 1)]);
    }
    case 3: return rt::Value(in.ConsumeBool());
    case 4: {
        static const char* texts[] = {"", "x", "0", "1", "destroy", "clicked", "/dev/zero",
                                      "/nonexistent", "gtk-ok", "#FF0000", "Sans 12", "a|b|c"};
        return rt::Value(texts[in.ConsumeIntegralInRange<size_t>(0, std::size(texts) - 1)]);
    }
    case 5: return rt::Value(std::string(in.ConsumeIntegralInRange<size_t>(0, 6000), 'W'));
    case 6: return rt::Value(in.ConsumeRandomLengthString(64));
    case 7: {
        rt::ArrayRef a = rt::newArray();
        const int n = in.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < n && in.remaining_bytes(); ++i) a->add(pick(in));
        if (in.ConsumeBool()) a->add(rt::Value(a));  // holds itself
        return rt::Value(a);
    }
    case 8: {
        rt::HashRef h = rt::newHash();
        h->set("k", pick(in));
        return rt::Value(h);
    }
    case 9: return blockOf(in);
    case 10: return rt::Value(fuzz::at("t"));
    default:
        if (s.pool.empty()) return {};
        return s.pool[in.ConsumeIntegralInRange<size_t>(0, s.pool.size() - 1)];
    }
}

rt::Args argsOf(FuzzedDataProvider& in) {
    rt::Args a;
    const int n = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < n && in.remaining_bytes(); ++i) a.push_back(pick(in));
    return a;
}

void keep(rt::Value v) {
    Session& s = session();
    if (v.isObject()) s.made.push_back(v.object());
    if (s.pool.size() < 48) s.pool.push_back(std::move(v));
    else s.pool[s.pool.size() - 1] = std::move(v);
}

// The methods an object answers: its class's own, then its parents'.
std::vector<std::string> methodsOf(const rt::ObjectRef& o) {
    std::vector<std::string> names;
    for (rt::ClassRef c = o->cls(); c; c = c->parent())
        for (const std::string& m : c->methodOrder()) names.push_back(m);
    return names;
}

rt::ObjectRef objectFrom(FuzzedDataProvider& in) {
    Session& s = session();
    if (s.pool.empty()) return nullptr;
    const rt::Value& v = s.pool[in.ConsumeIntegralInRange<size_t>(0, s.pool.size() - 1)];
    return v.isObject() ? v.object() : nullptr;
}

void step(FuzzedDataProvider& in) {
    Session& s = session();
    s.stepStart = std::chrono::steady_clock::now();
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: {  // a kit class made with its own arguments and a placement
        const bool base = in.ConsumeBool();
        const std::string_view cls =
            base ? kit::names::kBaseClasses[in.ConsumeIntegralInRange<size_t>(0, std::size(kit::names::kBaseClasses) - 1)]
                 : kit::names::kClasses[in.ConsumeIntegralInRange<size_t>(0, std::size(kit::names::kClasses) - 1)];
        rt::Args own = argsOf(in);
        rt::Args tail = argsOf(in);
        guarded([&] { keep(rt::newWithTail(cls, own, tail)); });
        break;
    }
    case 1: {  // a method of an object the module holds
        rt::ObjectRef o = objectFrom(in);
        if (!o) break;
        const std::vector<std::string> names = methodsOf(o);
        if (names.empty()) break;
        const std::string name = names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
        rt::Args a = argsOf(in);
        guarded([&] { keep(rt::send(o, name, a)); });
        break;
    }
    case 2: {  // a function by name
        const std::string& name = s.functions[in.ConsumeIntegralInRange<size_t>(0, s.functions.size() - 1)];
        rt::Args a = argsOf(in);
        guarded([&] { keep(rt::call(name, a)); });
        break;
    }
    case 3: {  // a handler on a signal
        rt::ObjectRef o = objectFrom(in);
        if (!o) break;
        const std::string_view sig = kSignals[in.ConsumeIntegralInRange<size_t>(0, std::size(kSignals) - 1)];
        rt::Value block = blockOf(in);
        const bool after = in.ConsumeBool();
        guarded([&] { rt::send(o, "Connect", {rt::Value(sig), block, rt::Value(after)}); });
        break;
    }
    case 4: {  // a member set to any value, as "_" + name
        rt::ObjectRef o = objectFrom(in);
        if (!o || o->cls()->memberCount() == 0) break;
        const std::string member = o->cls()->memberName(
            in.ConsumeIntegralInRange<size_t>(0, o->cls()->memberCount() - 1));
        rt::Value v = pick(in);
        guarded([&] { rt::send(o, "_" + member, {v}); });
        break;
    }
    case 5:  // the module lets go of a value
        if (!s.pool.empty()) s.pool[in.ConsumeIntegralInRange<size_t>(0, s.pool.size() - 1)] = rt::Value();
        break;
    case 6:  // a value built and kept
        keep(pick(in));
        break;
    default:
        guarded(pendingEvents);
        break;
    }
}

// Ends what one input left behind: running timers, windows, the module's values.
void endInput() {
    Session& s = session();
    s.stepStart = std::chrono::steady_clock::now();
    for (const auto& w : s.made)
        if (rt::ObjectRef o = w.lock(); o && o->className() == "GTIMER") guarded([&] { rt::send(o, "End"); });
    guarded(destroyWindows);
    s.pool.clear();
    s.made.clear();
    guarded(pendingEvents);
    fuzz::clearDir();
}

}  // namespace

// No leak check: GTK, GLib and fontconfig keep caches for the process's life, allocated at a
// depth that carries no frame of ours to tell them apart. The kit's own leaks are checked by
// the sanitizer build of the test suite.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    init();
    if (size > 4096) return 0;
    FuzzedDataProvider in(data, size);
    for (int i = 0; i < 64 && in.remaining_bytes(); ++i) step(in);
    endInput();
    return 0;
}
