#include "shell/program.h"

#include <cstdio>

#include "kit/kit.h"
#include "rt/error.h"

namespace shell {

int programMain(int argc, char** argv) {
    if (!kit::start(argc, argv)) {
        std::fputs("No a sido posible inicializar GTK+\n", stderr);
        return 1;
    }
    return rt::runProgram([&] {});
}

}  // namespace shell
