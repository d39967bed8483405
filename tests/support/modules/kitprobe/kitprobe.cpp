// The kit probe: a run-time module that imports every name the kit lists (its manifest is made
// from src/kit/surface_names.h) and builds a working window from the kit's classes by name. It
// checks each class function, builds the window, and from a timer on the GUI loop drives the
// widgets and reads their state back into the public hash "kitProbe". When the host offers
// KITPROBE_SHOT it hands it the window (the tests take a screenshot there), then it ends the
// window and returns.
#include <string>

#include "kit/surface_names.h"
#include "rt/module_api.h"

namespace {

using rt::Value;

// Calls the class function by name and sends New to the object it returns, as modules build kit
// objects.
Value make(const char* cls, rt::Args args = {}) { return rt::send(rt::call(cls), "New", std::move(args)); }

// Own arguments padded to `own`, then the placement arguments.
rt::Args placed(size_t own, rt::Args ownArgs, rt::Args placement) {
    // resize pads missing own arguments with empty values. For example, placed(5, {"Dos"}, {row,
    // true, true}) gives "Dos", four empty values, then row, true, true.
    ownArgs.resize(own);
    for (auto& v : placement) ownArgs.push_back(v);
    return ownArgs;
}

// Writes nothing when the host has not made "kitProbe" a hash, so the host must create it before
// the module runs.
void record(const char* key, const Value& v) {
    Value& h = rt::publicVar("kitProbe");
    if (h.isHash()) h.hash()->set(key, v);
}

Value block(std::function<Value(rt::Args&)> fn) { return rt::newBlock(std::move(fn)); }

// Holds the built objects and the counters that the blocks increment. The blocks capture the Probe
// by reference, so the values that drive records are the ones those blocks changed.
struct Probe {
    Value win, vbox, button, other, entry, combo, check, book, store, tree, text, spin, bar, glade, timer;
    int clicks = 0, blockRuns = 0, comboChanges = 0, ticks = 0;
    std::string name = "Juan";
};

// With the blocks set up in build, two clicks on the first button should give clicks 2, and one
// click on the second should give blockRuns 1. The screenshot hook, when offered, runs before End
// so the window is still shown.
void drive(Probe& p) {
    rt::send(p.button, "Click");
    rt::send(p.button, "Click");
    rt::send(p.other, "Click");
    record("clicks", p.clicks);
    record("blockRuns", p.blockRuns);
    record("entry", rt::send(p.entry, "GetText"));
    rt::send(p.combo, "SetActive", {2});
    record("comboText", rt::send(p.combo, "GetActiveText"));
    record("comboActive", rt::send(p.combo, "GetActive"));
    record("comboChanges", p.comboChanges);
    record("comboCount", rt::send(p.combo, "Count"));
    rt::send(p.check, "SetActive", {true});
    record("check", rt::send(p.check, "GetActive"));
    rt::send(p.book, "SetPage", {1});
    record("page", rt::send(p.book, "GetPage"));
    record("pages", rt::send(p.book, "PageCount"));
    rt::send(p.tree, "Select", {1});
    record("treeSelected", rt::send(p.tree, "GetSelected"));
    record("treeValue", rt::send(p.tree, "GetValue", {0}));
    record("storeValue", rt::send(p.store, "Get", {0, 1}));
    record("text", rt::send(p.text, "GetText"));
    rt::send(p.spin, "SetValue", {7});
    record("spin", rt::send(p.spin, "GetValue"));
    rt::send(p.bar, "SetFraction", {0.75});
    record("bar", rt::send(p.bar, "GetFraction"));
    record("gladeButton", rt::send(p.glade, "GetWidget", {"boton"}));
    record("ticks", p.ticks);
    if (rt::hasFunction("KITPROBE_SHOT")) rt::call("KITPROBE_SHOT", {p.win});
    rt::send(p.win, "End");
}

void build(Probe& p, const std::string& gladeFile) {
    p.win = make("GWINDOW", {"Sonda del kit", 640, 480});
    p.vbox = make("GBOXVH", placed(3, {true, false, 4}, {p.win}));
    make("GLABEL", placed(2, {"<b>Sonda del kit</b>", true}, {p.vbox}));
    Value row = make("GBOXVH", placed(3, {false, true, 4}, {p.vbox}));
    p.button = make("GBUTTON", placed(5, {"Uno", block([&p](rt::Args&) { ++p.clicks; return Value(); })}, {row, true, true}));
    p.other = make("GBUTTON", placed(5, {"Dos"}, {row, true, true}));
    rt::send(p.other, "Connect", {"clicked", block([&p](rt::Args&) { ++p.blockRuns; return Value(); })});
    // With an argument the block stores its text as the name, and with none it only returns the
    // current name, so it works as both getter and setter.
    p.entry = make("GGET", placed(4, {block([&p](rt::Args& a) {
                                          if (!a.empty()) p.name = std::string(a[0].text());
                                          return Value(p.name);
                                      })},
                                  {p.vbox}));
    p.combo = make("GCOMBOBOX", placed(3, {rt::newArray({"Uno", "Dos", "Tres"}), 0,
                                           block([&p](rt::Args&) { ++p.comboChanges; return Value(); })},
                                       {p.vbox}));
    p.check = make("GCHECKBOX", placed(6, {"Activo"}, {p.vbox}));
    p.book = make("GNOTEBOOK", placed(1, {}, {p.vbox, true, true}));
    p.store = make("GLISTSTORE", {rt::newArray({"C", "N"})});
    rt::send(p.store, "Append", {rt::newArray({"Ana", 1})});
    rt::send(p.store, "Append", {rt::newArray({"Luis", 2})});
    // Six empty values stand in the placement slots between the notebook and the string.
    p.tree = make("GTREEVIEW", placed(2, {p.store}, {p.book, {}, {}, {}, {}, {}, {}, "Lista"}));
    make("GTREEVIEWCOLUMN", {"Nombre", 0, "text", p.tree});
    make("GTREEVIEWCOLUMN", {"Numero", 1, "text", p.tree});
    p.text = make("GTEXTVIEW", placed(2, {"Hola\nmundo", true}, {p.book, {}, {}, {}, {}, {}, {}, "Texto"}));
    p.spin = make("GSPINBUTTON", placed(7, {5, 0, 10, 1, 0}, {p.vbox}));
    p.bar = make("GPROGRESSBAR", placed(2, {0.25, "Progreso"}, {p.vbox}));
    p.glade = make("GGLADE", {gladeFile});
    // Each tick raises the counter. On the third the timer is ended first and then drive runs, so
    // drive runs once and records ticks as 3.
    p.timer = make("GTIMER", {50, block([&p](rt::Args& a) {
                                  if (++p.ticks == 3) {
                                      rt::send(a.at(0), "End");
                                      drive(p);
                                  }
                                  return Value();
                              })});
}

Value start(rt::Args& args) {
    // Every class function gives an object of its class.
    int classes = 0;
    // A class counts only when its class function returns an object whose class name equals the
    // listed name exactly.
    for (auto name : kit::names::kClasses) {
        Value o = rt::call(std::string(name));
        if (o.isObject() && o.object()->className() == name) ++classes;
    }
    record("classes", classes);
    Value a = args.empty() ? Value() : args[0];
    std::string gladeFile = a.isArray() && a.array()->size() > 0 ? std::string(a.array()->items[0].text()) : "";
    // Without a glade file only the class check runs, and the count is still returned.
    if (gladeFile.empty()) return classes;
    Probe p;
    build(p, gladeFile);
    rt::send(p.win, "Run");
    // Recorded only after Run returns.
    record("ended", true);
    return classes;
}

}  // namespace

TARVELINO_MODULE_DEFINITIONS({"KITPROBE", TARVELINO_START, &start})
