// A run-time module that imports every kit function the host offers by name (its manifest
// lists them). Its start function converts its argument with UTF_8 and back with _UTF_8, and
// asks for the screen's width, through the host, by name.
#include "rt/module_api.h"

namespace {

rt::Value start(rt::Args& args) {
    rt::Value text = args.empty() ? rt::Value("") : args[0];
    rt::Value there = rt::call("utf_8", {text});
    rt::Value back = rt::call("_Utf_8", {there});
    return rt::Value(rt::newArray({there, back, rt::call("gdk_screen_width")}));
}

}  // namespace

TARVELINO_MODULE_DEFINITIONS({"KITFN", TARVELINO_START, &start})
