// Public functions, classes and public variables by name, the way run-time modules reach the
// host. Names are looked up without regard to letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/object.h"
#include "rt/value.h"

namespace rt {

// The source-module name under which functions of loaded run-time modules are registered.
inline constexpr const char* kModuleSourceName = "PCODE_HRB.hrb";

struct FunctionEntry {
    std::string name;    // as registered (upper case by convention)
    std::string module;  // source module, shown in "Called from" lines
    Fn fn;
    // Profiler figures, kept for every call made by name.
    unsigned long long calls = 0;
    unsigned long long ticks = 0;  // microseconds spent inside, callees included
};

// Registers (or replaces) a public function. `module` names its source module for the call
// stack of error reports.
void defineFunction(std::string_view name, Fn fn, std::string_view module = "tarvelino.prg");
const FunctionEntry* findFunction(std::string_view name);
bool hasFunction(std::string_view name);
std::vector<const FunctionEntry*> allFunctions();

// Calls a public function by name. A name nothing offers is the runtime's "Undefined function"
// error (BASE/1001) through the error handler; its substitute value is the result.
Value call(std::string_view name, Args& args);
Value call(std::string_view name, std::initializer_list<Value> args = {});

// Classes. Defining a class also defines its class function, a public function of the class's
// name that returns a new object with every member at its default (modules then send New).
void defineClass(const ClassRef& cls, std::string_view module = "tarvelino.prg");
ClassRef findClass(std::string_view name);
// A new object of the class named `cls`, made by its New with `own` padded with no value to
// the class's own-argument count (Class::ownArgCount), then `tail`. So a short list of own
// arguments never shifts the tail into the own ones. More own arguments than the class takes,
// or a tail for a class that declares no count, is an argument error (BASE/3012) and gives no
// value; a class without a count and without a tail gets `own` alone.
Value newWithTail(std::string_view cls, Args own, Args tail = {});

// Public variables. `declarePublic` creates the variable with a value (replacing any earlier
// one); `publicVar` gives the variable, creating it with no value when missing.
void declarePublic(std::string_view name, Value v = {});
bool hasPublic(std::string_view name);
Value& publicVar(std::string_view name);
// Reading a variable that was never declared is the runtime's "Variable does not exist" error.
Value readPublic(std::string_view name);
std::vector<std::string> publicNames();

// A private variable: readable and writable by name, like a public, by every piece of code
// that runs while the scope lives. When the scope ends, the name's earlier variable (or none)
// comes back, so nested scopes of one name each see their own.
class PrivateScope {
public:
    PrivateScope(std::string_view name, Value v);
    ~PrivateScope();
    PrivateScope(const PrivateScope&) = delete;
    PrivateScope& operator=(const PrivateScope&) = delete;

private:
    std::string name_;
    bool hadEarlier_ = false;
    std::string earlierName_;
    Value earlier_;
};

// The profiler: when on, calls by name count calls and time.
void setProfiler(bool on);
bool profilerOn();

// The host surface: each source file that offers names to run-time modules registers them in
// a function of its own, announced with a static SurfaceRegistrar. registerSurface() runs every
// announced function once (the program and the tests call it at start).
struct SurfaceRegistrar {
    explicit SurfaceRegistrar(void (*fn)());
};
void registerSurface();

// Upper-cases ASCII letters; the form under which names are kept.
std::string upper(std::string_view s);

}  // namespace rt
