#include "shell/program.h"

#include <cstdio>

#include "kit/kit.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace shell {

int programMain(int argc, char** argv) {
    if (!kit::start(argc, argv)) {
        std::fputs("No a sido posible inicializar GTK+\n", stderr);
        return 1;
    }
    rt::registerSurface();
    return rt::runProgram([&] {});
}

}  // namespace shell
