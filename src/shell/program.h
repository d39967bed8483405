// The program's entry: toolkit start, runtime start, error handler, then MAIN.
#pragma once

namespace shell {

// Runs the whole program and returns its exit code.
int programMain(int argc, char** argv);

}  // namespace shell
