/*
 * Holds the process-wide functions, classes and public variables in one Registry, keyed by
 * upper-cased name in ordered maps, so listings come out sorted by that key. call finds a
 * function, keeps a frame for its module and name while it runs, times it when the profiler is on,
 * and turns a std::exception into an argument error. defineClass also registers the class
 * function, which holds its class only weakly. PrivateScope hides a public for its lifetime by
 * saving the earlier entry and putting it back on destruction. Static SurfaceRegistrars collect
 * registration functions, which registerSurface runs once.
 */
#include "rt/registry.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "rt/error.h"

namespace rt {

namespace {
struct Registry {
    std::map<std::string, std::unique_ptr<FunctionEntry>> functions;
    std::map<std::string, ClassRef> classes;
    std::map<std::string, std::pair<std::string, Value>> publics;  // key -> (name, value)
    bool profiler = false;
};

// Created on first use, so registrations made from other files' static initializers find it ready.
Registry& reg() {
    static Registry r;
    return r;
}
}  // namespace

// Only ASCII a-z change; any other byte is kept as it is.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void defineFunction(std::string_view name, Fn fn, std::string_view module) {
    auto e = std::make_unique<FunctionEntry>();
    e->name = upper(name);
    e->module = std::string(module);
    e->fn = std::move(fn);
    // The unique_ptr keeps each entry at a fixed address, so pointers from findFunction stay valid
    // until the name is defined again, which destroys the old entry.
    reg().functions[e->name] = std::move(e);
}

const FunctionEntry* findFunction(std::string_view name) {
    auto it = reg().functions.find(upper(name));
    return it == reg().functions.end() ? nullptr : it->second.get();
}

bool hasFunction(std::string_view name) { return findFunction(name) != nullptr; }

std::vector<const FunctionEntry*> allFunctions() {
    std::vector<const FunctionEntry*> out;
    for (auto& [k, e] : reg().functions) out.push_back(e.get());
    return out;
}

namespace {

// Runs the function, timed when the profiler is on.
Value timed(FunctionEntry& f, Args& args) {
    if (!reg().profiler) return f.fn(args);
    auto start = std::chrono::steady_clock::now();
    struct Count {
        FunctionEntry& f;
        std::chrono::steady_clock::time_point start;
        // Runs on return and during unwinding alike, so a throwing call is still counted. 2.5 ms
        // adds 2500 ticks, time spent in callees included.
        ~Count() {
            ++f.calls;
            f.ticks += static_cast<unsigned long long>(
                std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count());
        }
    } count{f, start};
    return f.fn(args);
}

}  // namespace

Value call(std::string_view name, Args& args) {
    auto it = reg().functions.find(upper(name));
    if (it == reg().functions.end()) {
        ErrorSpec e;
        e.genCode = EG_NOFUNC;
        e.subCode = 1001;
        e.description = "Undefined function";
        e.operation = upper(name);
        e.canSubstitute = true;
        // Whatever substitute value the handler supplies becomes the call's result.
        return raiseValue(e);
    }
    FunctionEntry& f = *it->second;
    FrameGuard frame(f.module, f.name);
    // A C++ exception that no run-time error stands for (an oversized allocation, a stream
    // failure) becomes the call's argument error instead of ending the program.
    try {
        return timed(f, args);
    } catch (const std::exception&) {
        return argError(3012, f.name, args);
    }
}

Value call(std::string_view name, std::initializer_list<Value> args) {
    Args a(args);
    return call(name, a);
}

void defineClass(const ClassRef& cls, std::string_view module) {
    reg().classes[upper(cls->name())] = cls;
    std::weak_ptr<Class> weak = cls;
    defineFunction(
        cls->name(), [weak](Args&) -> Value {
            // Gives no value once the class object no longer exists.
            if (auto c = weak.lock()) return c->instantiate();
            return {};
        },
        module);
}

ClassRef findClass(std::string_view name) {
    auto it = reg().classes.find(upper(name));
    return it == reg().classes.end() ? nullptr : it->second;
}

Value newWithTail(std::string_view cls, Args own, Args tail) {
    Value obj = call(cls);
    // A result that is not an object, such as an undefined-function substitute, is returned as it
    // is.
    if (!obj.isObject()) return obj;
    const long count = obj.object()->cls()->ownArgCount();
    const bool fits = count < 0 ? tail.empty() : own.size() <= static_cast<size_t>(count);
    if (!fits) {
        Args given = std::move(own);
        for (auto& v : tail) given.push_back(std::move(v));
        argError(3012, std::string(cls) + ":NEW", given);
        return {};
    }
    // Pads own to the declared count so the tail keeps its place. For example, with count 3, own
    // {a} and tail {p} the arguments become {a, nil, nil, p}. With no count, own is sent
    // unchanged.
    if (count >= 0) own.resize(static_cast<size_t>(count));
    for (auto& v : tail) own.push_back(std::move(v));
    return send(obj, "New", std::move(own));
}

void declarePublic(std::string_view name, Value v) {
    reg().publics[upper(name)] = {std::string(name), std::move(v)};
}

bool hasPublic(std::string_view name) { return reg().publics.count(upper(name)) > 0; }

Value& publicVar(std::string_view name) {
    auto& slot = reg().publics[upper(name)];
    // operator[] may have just made the entry; recording the given spelling lets publicNames list
    // it.
    if (slot.first.empty()) slot.first = std::string(name);
    return slot.second;
}

Value readPublic(std::string_view name) {
    auto it = reg().publics.find(upper(name));
    if (it != reg().publics.end()) return it->second.second;
    ErrorSpec e;
    e.genCode = EG_NOVAR;
    e.subCode = 1003;
    e.description = "Variable does not exist";
    e.operation = upper(name);
    e.canRetry = true;
    // A Retry from the handler looks the name up again and raises once more while it is still
    // missing. Any other outcome's value is the result.
    for (;;) {
        Outcome o = raise(e);
        if (o.kind == Outcome::Retry) {
            auto again = reg().publics.find(upper(name));
            if (again != reg().publics.end()) return again->second.second;
            continue;
        }
        return o.value;
    }
}

PrivateScope::PrivateScope(std::string_view name, Value v) : name_(upper(name)) {
    auto it = reg().publics.find(name_);
    if (it != reg().publics.end()) {
        hadEarlier_ = true;
        // The earlier name and value are moved out, so only this scope's value is visible until it
        // ends.
        earlierName_ = std::move(it->second.first);
        earlier_ = std::move(it->second.second);
    }
    reg().publics[name_] = {std::string(name), std::move(v)};
}

PrivateScope::~PrivateScope() {
    // Only one earlier entry is saved per scope; scopes that end in reverse order, as automatic
    // objects do, restore each level in turn.
    if (hadEarlier_) reg().publics[name_] = {std::move(earlierName_), std::move(earlier_)};
    else reg().publics.erase(name_);
}

std::vector<std::string> publicNames() {
    std::vector<std::string> out;
    for (auto& [k, v] : reg().publics) out.push_back(v.first);
    return out;
}

namespace {
std::vector<void (*)()>& surfaceFunctions() {
    // Function-local so that registrars running during static initialization in other files find
    // it constructed.
    static std::vector<void (*)()> fns;
    return fns;
}
}  // namespace

SurfaceRegistrar::SurfaceRegistrar(void (*fn)()) { surfaceFunctions().push_back(fn); }

void registerSurface() {
    static bool done = false;
    if (done) return;
    // Set before the functions run, so a nested call to registerSurface returns at once.
    done = true;
    for (auto fn : surfaceFunctions()) fn();
}

void setProfiler(bool on) { reg().profiler = on; }
bool profilerOn() { return reg().profiler; }

}  // namespace rt
