// A run-time module for the loader and launcher tests. It records what happens to it in the
// public array "probeLog", calls the host by name in mixed case, reads and writes public
// variables and the settings table, and keeps a module-level counter of its runs.
#include <string>

#include "rt/module_api.h"

namespace {

// Module-level values: set up when the module loads, before its initialisation procedures.
std::string moduleValue = "ready";
int runs = 0;

void log(const rt::Value& v) {
    rt::Value& logv = rt::publicVar("probeLog");
    if (logv.isArray()) logv.array()->add(v);
}

rt::Value init1(rt::Args&) {
    log("init1:" + moduleValue);
    return {};
}
rt::Value init2(rt::Args&) {
    log(rt::Value("init2"));
    return {};
}
rt::Value exit1(rt::Args&) {
    log(rt::Value("exit1"));
    return {};
}
rt::Value exit2(rt::Args&) {
    log(rt::Value("exit2"));
    return {};
}

// The start function: keeps its argument, marks it (arrays arrive by reference), echoes a
// public variable through the host, makes an object of a host class, and marks the settings
// table. Given "quit", it ends the program.
rt::Value start(rt::Args& args) {
    ++runs;
    log(rt::Value("start"));
    rt::Value arg = args.empty() ? rt::Value() : args[0];
    rt::publicVar("probeStart") = arg;
    if (arg.isText() && arg.text() == "quit") rt::quit(3);
    if (arg.isArray()) arg.array()->add("touched");
    rt::publicVar("probeOut") = rt::call("Host_Echo", {rt::readPublic("ProbeIn")});
    // A host class by its class function, then a message and a member by name.
    rt::Value box = rt::send(rt::call("host_Box"), "New", {rt::Value("from probe")});
    rt::publicVar("probeBox") = rt::send(box, "cLabel");
    rt::Value main = rt::readPublic("oMain");
    if (main.isHash()) main.hash()->set("probe", "seen");
    return runs;
}

rt::Value count(rt::Args&) { return runs; }

// A recover point of the module's own: an error block that breaks with the error object, a
// call of a name nothing offers, and the break caught here. Gives the error's description.
rt::Value recover(rt::Args&) {
    rt::Value before = rt::setErrorBlock(rt::newBlock([](rt::Args& a) -> rt::Value { rt::doBreak(a.at(0)); }));
    rt::Value got = "no break";
    try {
        rt::call("PROBE_NOTHING_OFFERS_THIS");
    } catch (const rt::Break& b) {
        got = b.value.isObject() ? b.value.object()->get("DESCRIPTION") : rt::Value("no error object");
    }
    rt::setErrorBlock(before);
    return got;
}

}  // namespace

TARVELINO_MODULE_DEFINITIONS(
    {"PROBE_INIT1", TARVELINO_INIT, &init1},
    {"PROBE", TARVELINO_START, &start},
    {"PROBE_COUNT", TARVELINO_PUBLIC, &count},
    {"PROBE_RECOVER", TARVELINO_PUBLIC, &recover},
    {"PROBE_EXIT1", TARVELINO_EXIT, &exit1},
    {"PROBE_INIT2", TARVELINO_INIT, &init2},
    {"PROBE_EXIT2", TARVELINO_EXIT, &exit2})
