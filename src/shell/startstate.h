// Process-wide values that the start-up owns and other parts of the program read.
#pragma once

#include <string>

namespace shell {

struct StartState {
    // The keep-alive switch: false for the whole run (nothing sets it); the keep-alive is inert
    // while it is false, and it is item 2 of every module's start array.
    bool keepAlive = false;
    // Seconds since midnight (with milliseconds) of the last keep-alive; set by MAIN.
    double lastPing = 0;
    // Directory separator for paths the start-up builds.
    std::string pathSeparator = "/";
    // Name suffix of the downloaded executable on this system; MAIN sets it to empty text.
    std::string linuxSuffix;
};

StartState& startState();

// Seconds since local midnight, with milliseconds.
double secondsSinceMidnight();

}  // namespace shell
