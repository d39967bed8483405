// A timer over a GLib timeout source: its action runs from the GUI loop every interval. It can
// be disabled (the action is skipped) and ended (the source is removed); an action is never
// re-entered while it runs. The timer starts when it is made, enabled. The action runs through
// guard(), and may end or delete its own timer.
#pragma once

#include <functional>

namespace kit {

class Timer {
public:
    Timer(unsigned intervalMs, std::function<void()> action);
    ~Timer();  // ends the timer
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void enable();
    void disable();
    bool enabled() const;
    void end();
    bool running() const;  // the action is running now
    bool ended() const;

    struct State;  // shared with the timeout source

private:
    State* state_;
};

}  // namespace kit
