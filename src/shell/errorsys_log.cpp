// The error message, values as text and the error log.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "link/handshake.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/errorsys.h"

namespace shell {

namespace {

constexpr const char* kEol = "\r\n";

// Functions whose arguments carry a password: their arguments, and those of anything they
// call, never reach the log in the clear.
bool isLoginFunction(std::string_view name) {
    std::string n = rt::upper(name);
    return n == "GETUSER2" || n == "FINDUSER" || n == net::kLoginRequestFrame;
}

// The stack levels of the failed code, innermost first: the handler's own frames are skipped,
// and the walk stops at the first level without a function name.
std::vector<rt::Frame> callStack() {
    const auto& fs = rt::frames();
    std::vector<rt::Frame> out;
    auto it = fs.rbegin();
    while (it != fs.rend() && (it->function == kHandlerFrame || it->function == kBlockFrame)) ++it;
    for (; it != fs.rend() && !it->function.empty(); ++it) out.push_back(*it);
    return out;
}

// Every level counts, also those below a level without a name that the log does not show.
bool loginContext(const rt::ObjectRef& err) {
    if (isLoginFunction(err->get("OPERATION").text())) return true;
    for (const auto& f : rt::frames())
        if (isLoginFunction(f.function)) return true;
    return false;
}

std::string numberText(const rt::Value& n) { return rt::trim(rt::str(n)); }

// A value as it stands inside one line of the log: a CR or LF in it is written as the visible
// escape \r or \n, so that no value can end its line and start one of the log's own (the view
// and the saved file take a lone CR or LF as a line end too).
std::string inLine(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

}  // namespace

std::string prgToAsm(std::string s) {
    for (size_t at = s.find(".prg"); at != std::string::npos; at = s.find(".prg", at + 4))
        s.replace(at, 4, ".asm");
    return s;
}

std::string errorMessage(const rt::ObjectRef& err) {
    std::string out = err->get("SEVERITY").num() > 1 ? "Error " : "Warning ";
    rt::Value sub = err->get("SUBSYSTEM");
    out += sub.isText() ? sub.text() : std::string_view("???");
    rt::Value code = err->get("SUBCODE");
    out += code.isNumber() ? "/" + numberText(code) : "/???";
    rt::Value d = err->get("DESCRIPTION");
    if (d.isText()) out.append("  ").append(d.text());
    std::string file(err->get("FILENAME").text());
    std::string op(err->get("OPERATION").text());
    if (!file.empty()) out += ": " + file;
    else if (!op.empty()) out += ": " + op;
    return out;
}

std::string valueText(const rt::Value& v) {
    switch (v.type()) {
        case rt::Type::U: return "nil";
        case rt::Type::C: return std::string(v.text());
        case rt::Type::D: return rt::dtoc(v.date());
        case rt::Type::L: return v.logical() ? ".T." : ".F.";
        case rt::Type::N: return numberText(v);
        case rt::Type::B: return "{|| ... }";
        case rt::Type::A: return "{ ... }";
        case rt::Type::O: return "Object";
        default: return "";
    }
}

LogHeading logHeadingNow() {
    LogHeading h;
    // The first element of the command line, as the program was started.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    h.program = all.substr(0, all.find('\0'));
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                  local.tm_sec);
    h.when = rt::dtoc(rt::today()) + ", " + clock;
    return h;
}

std::string errorLog(const rt::ObjectRef& err, const LogHeading& heading, std::FILE* echo) {
    std::vector<rt::Frame> stack = callStack();
    std::string log;
    auto line = [&](const std::string& s) { log += s + kEol; };
    line("Application");
    line("===========");
    line("   Path and name: " + inLine(heading.program) + " (32 bits)");
    line("   Error occurred at: " + inLine(heading.when));
    line("   Error description:" + inLine(errorMessage(err)));
    rt::Value args = err->get("ARGS");
    if (args.isArray() && args.array()) {
        bool masked = loginContext(err);
        line("   Args:");
        size_t i = 0;
        for (const auto& a : args.array()->items) {
            char index[32];
            std::snprintf(index, sizeof index, "%4zu", ++i);
            line(std::string("     [") + index + "] = " + a.typeLetter() + "   " +
                 (masked ? "********" : inLine(valueText(a))));
        }
    }
    line("");
    line("Stack Calls");
    line("===========");
    for (const auto& f : stack) {
        std::string called = "Called from " + inLine(f.module) + "->" + inLine(f.function) + "(" +
                             std::to_string(f.line) + ")";
        if (echo) {
            std::fputs((called + "\n").c_str(), echo);
            std::fflush(echo);
        }
        line(called);
    }
    return prgToAsm(std::move(log));
}

}  // namespace shell
