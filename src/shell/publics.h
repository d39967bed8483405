// The public variables that the start-up creates for the run-time modules.
#pragma once

namespace shell {

// Creates the public variables with their initial values, then sets aMain to an empty array.
void declareStartPublics();

}  // namespace shell
