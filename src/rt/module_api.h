// What a run-time module's shared object provides, and what it may use.
//
// A module is C++ built as a shared object against the rt/ headers (never linked with the rt
// library itself: it resolves the runtime's functions against the host executable, which
// exports them). It exports one C function, tarvelino_module_definitions(), that returns its
// table of definitions, ended by an entry whose name is null:
//
//     namespace {
//     rt::Value start(rt::Args& args) { ... }
//     rt::Value setUp(rt::Args&) { ... }
//     }
//     TARVELINO_MODULE_DEFINITIONS(
//         {"MYMODULE", TARVELINO_START, &start},
//         {"SETUP", TARVELINO_INIT, &setUp})
//
// The names a module calls by name (rt::call, rt::send to a class function) must be listed as
// imports in its manifest; the packing tool puts the manifest's imports and definitions in the
// image, and the loader refuses an image whose definitions do not match the table.
#pragma once

#include "rt/error.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "rt/value.h"

extern "C" {

// Kinds of definitions. Start and public functions are registered by name; the loader runs
// initialisation procedures at load and exit procedures after the start function.
enum tarvelino_kind {
    TARVELINO_START = 1,
    TARVELINO_INIT = 2,
    TARVELINO_EXIT = 3,
    TARVELINO_PUBLIC = 4,
};

typedef rt::Value (*tarvelino_function)(rt::Args& args);

struct tarvelino_definition {
    const char* name;
    int kind;
    tarvelino_function fn;
};

typedef const tarvelino_definition* (*tarvelino_definitions_fn)(void);
}

namespace rt {
inline constexpr const char* kModuleDefinitionsSymbol = "tarvelino_module_definitions";
}

#define TARVELINO_MODULE_DEFINITIONS(...)                                                       \
    extern "C" __attribute__((visibility("default"))) const tarvelino_definition*             \
    tarvelino_module_definitions(void) {                                                       \
        static const tarvelino_definition defs[] = {__VA_ARGS__, {nullptr, 0, nullptr}};       \
        return defs;                                                                           \
    }
