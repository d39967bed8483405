// The station program: starts the toolkit and the runtime, installs the error handler and runs
// the start-up of the station shell.
#include "shell/program.h"

int main(int argc, char** argv) { return shell::programMain(argc, argv); }
