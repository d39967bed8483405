#include "shell/program.h"

#include <cstdio>

#include "kit/kit.h"
#include "rt/crypt.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace shell {

int programMain(int argc, char** argv) {
    // Modules are deciphered with the installation's key: a key set wrongly stops the start.
    try {
        rt::moduleKey();
    } catch (const rt::ModuleKeyError& e) {
        std::fprintf(stderr, "tarvelino: %s\n", e.what());
        return 1;
    }
    if (!kit::start(argc, argv)) {
        std::fputs("No a sido posible inicializar GTK+\n", stderr);
        return 1;
    }
    rt::registerSurface();
    return rt::runProgram([&] {
        if (!rt::hasPublic("GetList")) rt::declarePublic("GetList", rt::newArray());
        // The global error handler first, so every later error reaches it. Without one the
        // runtime's own report ends the program on the first error.
        if (rt::hasFunction("ERRORSYS")) rt::call("ERRORSYS");
        // MAIN gets the first three arguments as texts; an absent one is no value.
        rt::Args args;
        for (int i = 1; i <= 3; ++i)
            args.push_back(i < argc ? rt::Value(argv[i]) : rt::Value());
        rt::call("MAIN", args);
    });
}

}  // namespace shell
