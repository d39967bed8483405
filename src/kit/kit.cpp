// Start of the toolkit, nested loops, event dispatch and the exception boundary of callbacks.
//
// The kit keeps a stack of frames: one per running loop (runLoop), one per pending-event
// dispatch (sysRefresh) and one per call of a module into the kit (carrying). When a callback
// body throws, guard() holds the exception and leaves the innermost frame: a loop is told to
// quit, a dispatch stops, a call finishes its GTK work with further callbacks skipped. The frame
// rethrows the exception in the C++ code that entered it, so it climbs out of every nested frame
// in turn.
#include "kit/kit.h"

#include <gtk/gtk.h>

#include <exception>
#include <vector>

#include "kit/tree_change.h"
#include "rt/event_dispatch.h"
#include "rt/gc.h"

namespace kit {

namespace {

enum class FrameKind { Loop, Refresh, Call };

struct Frame {
    FrameKind kind;
    bool quitPending = false;  // a loop asked to end while loops above it were running
};

bool gStarted = false;
std::vector<Frame> gFrames;
std::exception_ptr gHeld;

// A dispatch never runs more rounds than this, so that a source that is always ready (an idle
// that keeps itself, a zero-interval timer) cannot hold it forever.
constexpr int kMaxRefreshRounds = 200;

void rethrowHeld() {
    if (gHeld) {
        std::exception_ptr e = gHeld;
        gHeld = nullptr;
        std::rethrow_exception(e);
    }
}

// Index in gFrames of the loop at `level` (1-based), or -1.
int loopIndex(int level) {
    int seen = 0;
    for (size_t i = 0; i < gFrames.size(); ++i) {
        if (gFrames[i].kind == FrameKind::Loop && ++seen == level) return static_cast<int>(i);
    }
    return -1;
}

void leaveInnermostFrame() {
    // A dispatch notices the held exception itself, and a call rethrows it once GTK returns to
    // it; a loop must be told.
    if (!gFrames.empty() && gFrames.back().kind == FrameKind::Loop) gtk_main_quit();
}

}  // namespace

bool start(int& argc, char**& argv) {
    if (!gStarted) {
        gStarted = gtk_init_check(&argc, &argv) != FALSE;
        // The runtime's cycle collection, when due, runs from a loop's idle dispatch (never from
        // SYSREFRESH or from within a call into the kit, which runtime code makes half-way
        // through its work).
        if (gStarted) {
            // No X error ends the program: GDK's handler exits on an error outside a trap (a
            // widget larger than X can draw, ...), so one trap stays pushed for the program's
            // life. Traps GDK pushes and pops inside it still report their own errors.
            gdk_error_trap_push();
            g_timeout_add_seconds(1, [](gpointer) -> gboolean {
                const bool midWork = !gFrames.empty() && gFrames.back().kind != FrameKind::Loop;
                if (!midWork && rt::collectionDue()) rt::collectGarbage();
                return G_SOURCE_CONTINUE;
            }, nullptr);
            // The runtime's network waits dispatch events between their slices.
            rt::setEventDispatch(sysRefresh);
        }
    }
    return gStarted;
}

bool started() { return gStarted; }

void guard(const std::function<void()>& body) noexcept {
    // While an exception is on its way out, further callbacks are skipped: the loops are being
    // left and the first exception is the one that counts.
    if (gHeld) return;
    try {
        body();
    } catch (...) {
        gHeld = std::current_exception();
        leaveInnermostFrame();
    }
}

void guardAlways(const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (...) {
        if (gHeld) return;
        gHeld = std::current_exception();
        leaveInnermostFrame();
    }
}

int loopLevel() {
    int n = 0;
    for (const Frame& f : gFrames) n += f.kind == FrameKind::Loop;
    return n;
}

void carrying(const std::function<void()>& body) {
    gFrames.push_back({FrameKind::Call});
    const size_t depth = gFrames.size();
    try {
        body();
    } catch (...) {
        gFrames.resize(depth - 1);
        // The first exception is the one that counts: one a handler threw before this one.
        rethrowHeld();
        throw;
    }
    gFrames.resize(depth - 1);
    rethrowHeld();
}

bool inDestruction(GtkWidget* w) { return GTK_OBJECT_FLAGS(w) & GTK_IN_DESTRUCTION; }

void runLoop() {
    rethrowHeld();
    gFrames.push_back({FrameKind::Loop});
    gtk_main();
    gFrames.pop_back();
    // The loop below may have been asked to end while this one ran.
    for (auto it = gFrames.rbegin(); it != gFrames.rend(); ++it) {
        if (it->kind != FrameKind::Loop) continue;
        if (it->quitPending) {
            it->quitPending = false;
            gtk_main_quit();
        }
        break;
    }
    rethrowHeld();
}

int dispatchDepth() {
    int n = 0;
    for (const Frame& f : gFrames) n += f.kind != FrameKind::Call;
    return n;
}

void quitLoop() { quitLoop(loopLevel()); }

void quitLoop(int level) {
    int index = loopIndex(level);
    if (index < 0) return;
    if (level == loopLevel()) {
        gtk_main_quit();
    } else {
        gFrames[index].quitPending = true;
    }
}

void sysRefresh() {
    rethrowHeld();
    if (!gStarted || insideTreeChange()) return;
    gFrames.push_back({FrameKind::Refresh});
    for (int round = 0; round < kMaxRefreshRounds && !gHeld && g_main_context_pending(nullptr);
         ++round) {
        g_main_context_iteration(nullptr, FALSE);
    }
    gFrames.pop_back();
    rethrowHeld();
}

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(text);
    }
    return latin1ToUtf8(text);
}

}  // namespace kit
