// A timer over a GLib timeout source.
//
// The state is shared by the Timer object and the source (a reference each, plus one held while
// the action runs), so the action may end or even delete its own timer.
#include "kit/timer.h"

#include <glib.h>

#include "kit/kit.h"

namespace kit {

struct Timer::State {
    int refs = 1;
    guint source = 0;  // 0 once ended
    bool enabled = true;
    bool running = false;
    std::function<void()> action;
};

namespace {

void unref(gpointer p) {
    auto* s = static_cast<Timer::State*>(p);
    if (--s->refs == 0) delete s;
}

}  // namespace

static gboolean onTimeout(gpointer p) {
    auto* s = static_cast<Timer::State*>(p);
    if (s->source == 0) return G_SOURCE_REMOVE;
    // GLib does not dispatch a source again while its callback runs; the flag says so too.
    if (!s->enabled || s->running) return G_SOURCE_CONTINUE;
    ++s->refs;
    s->running = true;
    guard(s->action);
    s->running = false;
    bool keep = s->source != 0;
    unref(s);
    return keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

Timer::Timer(unsigned intervalMs, std::function<void()> action) : state_(new State) {
    state_->action = std::move(action);
    ++state_->refs;  // the source's reference, dropped when the source goes
    state_->source = g_timeout_add_full(G_PRIORITY_DEFAULT, intervalMs, onTimeout, state_, unref);
}

Timer::~Timer() {
    end();
    unref(state_);
}

void Timer::enable() { state_->enabled = true; }
void Timer::disable() { state_->enabled = false; }
bool Timer::enabled() const { return state_->enabled; }
bool Timer::running() const { return state_->running; }
bool Timer::ended() const { return state_->source == 0; }

void Timer::end() {
    if (state_->source != 0) {
        guint id = state_->source;
        state_->source = 0;
        g_source_remove(id);
    }
}

}  // namespace kit
