// Run-time errors, the error block, break/recover, the call-frame stack and the program's quit.
//
// Raising an error runs the installed error block with the error object and honours its
// answer: retry, default, substitute value, or the runtime's own unrecoverable-error report.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/object.h"
#include "rt/value.h"

namespace rt {

// Generic error codes that the host and the handler use.
enum GenCode : int {
    EG_ARG = 1,
    EG_BOUND = 2,
    EG_STROVERFLOW = 3,
    EG_NUMOVERFLOW = 4,
    EG_ZERODIV = 5,
    EG_NUMERR = 6,
    EG_SYNTAX = 7,
    EG_NOFUNC = 12,
    EG_NOMETHOD = 13,
    EG_NOVAR = 14,
    EG_NOALIAS = 15,
    EG_NOVARMETHOD = 16,
    EG_CREATE = 20,
    EG_OPEN = 21,
    EG_CLOSE = 22,
    EG_READ = 23,
    EG_WRITE = 24,
    EG_PRINT = 25,
    EG_UNSUPPORTED = 30,
    EG_CORRUPTION = 32,
    EG_DATATYPE = 33,
    EG_DATAWIDTH = 34,
    EG_NOTABLE = 35,
    EG_NOORDER = 36,
    EG_SHARED = 37,
    EG_APPENDLOCK = 40,
};

// What a raiser describes. Fields as the error object carries them.
struct ErrorSpec {
    int severity = 2;  // 2: error; 1: warning
    int genCode = 0;
    std::string subSystem = "BASE";
    int subCode = 0;
    Value description;  // a text, or no value for none
    std::string operation;
    std::string filename;
    int osCode = 0;
    Value args;  // an array of the failed operation's arguments, or no value
    bool canRetry = false;
    bool canDefault = false;
    bool canSubstitute = false;
};

// Slots of the error object (class "ERROR"), in declaration order.
enum ErrorSlot : size_t {
    ES_ARGS, ES_CANDEFAULT, ES_CANRETRY, ES_CANSUBSTITUTE, ES_CARGO, ES_DESCRIPTION,
    ES_FILENAME, ES_GENCODE, ES_OPERATION, ES_OSCODE, ES_SEVERITY, ES_SUBCODE, ES_SUBSYSTEM,
    ES_TRIES
};

ClassRef errorClass();
ObjectRef makeError(const ErrorSpec& spec);

// The error block: a block of one argument (the error object). `errorBlock()` gives the one
// installed; `setErrorBlock` installs another and returns the previous one.
Value errorBlock();
Value setErrorBlock(Value block);

// The answer to a raised error, as the runtime takes it from the handler's result.
struct Outcome {
    enum Kind { Retry, Default, Substitute } kind;
    Value value;  // the substitute value
};

// Raises an error: evaluates the error block and maps its result by the fixed contract
// (true + canRetry: retry; false + canDefault: default; canSubstitute: the result is the
// value; anything else: the unrecoverable-error report and the end of the program).
// With no error block installed, the message and the call stack go to standard error and
// the program ends with a non-zero code.
Outcome raise(const ObjectRef& err);
Outcome raise(const ErrorSpec& spec);

// Raises an error that allows a substitute value only, and gives that value.
Value raiseValue(ErrorSpec spec);
// The argument error of a function or operator ("Argument error", BASE/subCode).
Value argError(int subCode, std::string_view operation, const Args& args);
// Runs `op` until it succeeds; when it reports failure through `spec`, raises the error with
// retry allowed and repeats on retry. Returns false when the operation was abandoned.
bool retrying(const std::function<bool(ErrorSpec& failure)>& op);

// The runtime's network-error flag (what NETERR reports).
bool netErr();
void setNetErr(bool on);

// BREAK: leaves to the innermost recover point carrying a value.
struct Break {
    Value value;
};
[[noreturn]] void doBreak(Value v = {});

// The end of the program. Thrown by quit(); the outermost level catches it, runs the exit
// procedures and ends the process with the code. GUI callbacks never let it cross them: the
// kit carries it out of every nested loop.
struct Quit {
    int code = 0;
};
[[noreturn]] void quit(int code = 0);

// Procedures run once when the program ends through quit() or the end of its start function.
void addExitProcedure(std::function<void()> proc);
void runExitProcedures();

// Runs the program's body: catches Quit, runs the exit procedures, and returns the exit code.
int runProgram(const std::function<void()>& body);

// The call-frame stack: (source module, function, line), innermost last.
struct Frame {
    std::string module;
    std::string function;
    int line = 0;
};
std::vector<Frame>& frames();

class FrameGuard {
public:
    FrameGuard(std::string module, std::string function, int line = 0);
    ~FrameGuard();
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    void line(int n);

private:
    size_t depth_;
};

// The one-line description the default handler prints (the error window builds its own).
std::string describe(const ObjectRef& err);

}  // namespace rt
