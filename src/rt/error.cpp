/*
 * Keeps one process-wide error state (error block, network flag, exit procedures, call-frame
 * stack) in a function-local static that every function here reads through st(). Raising an error
 * bumps TRIES, evaluates the installed block with the error object and maps its answer to an
 * Outcome, or ends in unrecoverable(), which prints the error and the frames and throws Quit
 * through quit(). runProgram catches Quit, Break or a std::exception from the body and then runs
 * the exit procedures. FrameGuard pushes a frame on construction and cuts the stack back to its
 * recorded depth on destruction, so guards must nest.
 */
#include "rt/error.h"

#include <cstdio>
#include <string>

#include "rt/registry.h"

namespace rt {

namespace {
// Lives for the whole process through st(); only the functions in this file touch it directly,
// apart from the vector frames() hands out.
struct ErrorState {
    Value block;
    bool netErr = false;
    std::vector<std::function<void()>> exitProcs;
    bool exitRan = false;
    std::vector<Frame> frames;
};

ErrorState& st() {
    static ErrorState s;
    return s;
}

std::string numberText(long long n) { return std::to_string(n); }

// The runtime's own report for an error that the handler's answer cannot settle, or for an
// error raised before any handler is installed.
[[noreturn]] void unrecoverable(const ObjectRef& err, const char* why) {
    std::fprintf(stderr, "Unrecoverable error: %s\n%s\n", why, describe(err).c_str());
    const auto& fs = st().frames;
    for (auto it = fs.rbegin(); it != fs.rend(); ++it) {
        // Walks from the innermost frame outward and stops at the first frame with no function
        // name, so frames below it are never printed.
        if (it->function.empty()) break;
        std::fprintf(stderr, "Called from %s->%s(%d)\n", it->module.c_str(), it->function.c_str(),
                     it->line);
    }
    std::fflush(stderr);
    // Throws Quit rather than exiting, so runProgram still catches it, returns code 1 and runs the
    // exit procedures.
    quit(1);
}
}  // namespace

ClassRef errorClass() {
    static ClassRef cls = [] {
        auto c = std::make_shared<Class>("ERROR");
        c->addMember("ARGS");
        c->addMember("CANDEFAULT", false);
        c->addMember("CANRETRY", false);
        c->addMember("CANSUBSTITUTE", false);
        c->addMember("CARGO");
        c->addMember("DESCRIPTION", "");
        c->addMember("FILENAME", "");
        c->addMember("GENCODE", 0);
        c->addMember("OPERATION", "");
        c->addMember("OSCODE", 0);
        c->addMember("SEVERITY", 2);
        c->addMember("SUBCODE", 0);
        c->addMember("SUBSYSTEM", "");
        c->addMember("TRIES", 0);
        return c;
    }();
    return cls;
}

ObjectRef makeError(const ErrorSpec& s) {
    ObjectRef o = errorClass()->instantiate();
    o->slot(ES_ARGS) = s.args;
    o->slot(ES_CANDEFAULT) = s.canDefault;
    o->slot(ES_CANRETRY) = s.canRetry;
    o->slot(ES_CANSUBSTITUTE) = s.canSubstitute;
    o->slot(ES_DESCRIPTION) = s.description;
    o->slot(ES_FILENAME) = s.filename;
    o->slot(ES_GENCODE) = s.genCode;
    o->slot(ES_OPERATION) = s.operation;
    o->slot(ES_OSCODE) = s.osCode;
    o->slot(ES_SEVERITY) = s.severity;
    o->slot(ES_SUBCODE) = s.subCode;
    o->slot(ES_SUBSYSTEM) = s.subSystem;
    o->slot(ES_TRIES) = 0;
    return o;
}

Value errorBlock() { return st().block; }

Value setErrorBlock(Value block) {
    Value old = st().block;
    st().block = std::move(block);
    return old;
}

std::string describe(const ObjectRef& err) {
    // Severity above 1 reads as an error, 1 or less as a warning; e.g. severity 2, "BASE", subcode
    // 1003, description "Bad", operation "F" gives "Error BASE/1003  Bad: F".
    std::string out = err->slot(ES_SEVERITY).num() > 1 ? "Error " : "Warning ";
    const Value& sub = err->slot(ES_SUBSYSTEM);
    out += sub.isText() ? sub.text() : "???";
    const Value& code = err->slot(ES_SUBCODE);
    out += code.isNumber() ? "/" + numberText(code.integer()) : "/???";
    const Value& d = err->slot(ES_DESCRIPTION);
    if (d.isText()) out.append("  ").append(d.text());
    const std::string f(err->slot(ES_FILENAME).text());
    std::string_view op = err->slot(ES_OPERATION).text();
    // A non-empty file name wins over the operation; at most one of them is appended.
    if (!f.empty()) out.append(": ").append(f);
    else if (!op.empty()) out.append(": ").append(op);
    return out;
}

Outcome raise(const ObjectRef& err) {
    Value& tries = err->slot(ES_TRIES);
    // Counted before the handler runs, so the handler sees 1 on the first raise of an object;
    // retrying() builds a fresh object per attempt, so its errors always show 1.
    tries = Value(tries.integer() + 1);
    if (!st().block.isBlock()) unrecoverable(err, "no error handler");
    Value result = eval(st().block, {Value(err)});
    bool canRetry = err->slot(ES_CANRETRY).logical();
    bool canDefault = err->slot(ES_CANDEFAULT).logical();
    bool canSubstitute = err->slot(ES_CANSUBSTITUTE).logical();
    // Checked in this order: a true answer retries only when CANRETRY is set, a false answer
    // defaults only when CANDEFAULT is set, and any other answer, a logical one included, becomes
    // the substitute when CANSUBSTITUTE is set.
    if (result.isLogical() && result.logical() && canRetry) return {Outcome::Retry, {}};
    if (result.isLogical() && !result.logical() && canDefault) return {Outcome::Default, {}};
    if (canSubstitute) return {Outcome::Substitute, result};
    unrecoverable(err, "the error handler's answer cannot be taken");
}

Outcome raise(const ErrorSpec& spec) { return raise(makeError(spec)); }

// Takes the spec by value, so setting canSubstitute leaves the caller's copy unchanged.
Value raiseValue(ErrorSpec spec) {
    spec.canSubstitute = true;
    return raise(spec).value;
}

Value argError(int subCode, std::string_view operation, const Args& args) {
    ErrorSpec e;
    e.genCode = EG_ARG;
    e.subCode = subCode;
    e.description = "Argument error";
    e.operation = std::string(operation);
    e.args = newArray(args);
    e.canSubstitute = true;
    return raise(e).value;
}

bool retrying(const std::function<bool(ErrorSpec& failure)>& op) {
    for (;;) {
        // A fresh spec each attempt, so a failure's details never carry over into the next raise.
        ErrorSpec failure;
        if (op(failure)) return true;
        failure.canRetry = true;
        Outcome o = raise(failure);
        if (o.kind != Outcome::Retry) return false;
    }
}

bool netErr() { return st().netErr; }
void setNetErr(bool on) { st().netErr = on; }

void doBreak(Value v) { throw Break{std::move(v)}; }

void quit(int code) { throw Quit{code}; }

void addExitProcedure(std::function<void()> proc) { st().exitProcs.push_back(std::move(proc)); }

void runExitProcedures() {
    // Each procedure runs once, even when the program ends from inside one of them.
    auto procs = std::move(st().exitProcs);
    st().exitProcs.clear();
    for (auto& p : procs) {
        try {
            p();
        } catch (const Quit&) {
        } catch (const Break&) {
        }
    }
}

int runProgram(const std::function<void()>& body) {
    int code = 0;
    try {
        // A Break that escapes the body ends the program with code 0.
        body();
    } catch (const Quit& q) {
        code = q.code;
    } catch (const Break&) {
        code = 0;
    } catch (const std::exception& e) {
        // A fault that no handler could see: the runtime's own report, never an abort.
        std::fprintf(stderr, "Unrecoverable error: %s\n", e.what());
        code = 1;
    }
    runExitProcedures();
    return code;
}

std::vector<Frame>& frames() { return st().frames; }

FrameGuard::FrameGuard(std::string module, std::string function, int line)
    : depth_(st().frames.size()) {
    st().frames.push_back({std::move(module), std::move(function), line});
}

FrameGuard::~FrameGuard() { st().frames.resize(depth_); }

void FrameGuard::line(int n) {
    // Checks the depth because an inner resize or outside code using frames() may already have cut
    // this frame off.
    if (depth_ < st().frames.size()) st().frames[depth_].line = n;
}

}  // namespace rt
