// The demo main module's window on an X display of the test's own: finding it, its row of
// service buttons, and pressing one with the pointer (XTest).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "spawned.h"

// Xlib's macros come last: they clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace e2e {

// An Xvfb of the test's own at the demo's design size: its pointer is not shared. `name` is
// its display name (":N"), empty when it did not start.
struct PrivateDisplay {
    std::string name, number;
    Spawned xvfb;

    PrivateDisplay() : PrivateDisplay(pipeFds()) {}

private:
    struct Fds {
        int read = -1, write = -1;
    };
    static Fds pipeFds() {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) == 0) ::fcntl(fds[1], F_SETFD, 0);  // Xvfb writes its number there
        return {fds[0], fds[1]};
    }
    explicit PrivateDisplay(Fds fds)
        : xvfb({"Xvfb", "-displayfd", std::to_string(fds.write), "-screen", "0", "1024x768x24", "-nolisten",
                "tcp", "-noreset"},
               "/dev/null") {
        if (fds.write >= 0) ::close(fds.write);
        for (char c; fds.read >= 0 && ::read(fds.read, &c, 1) == 1 && c != '\n';) number += c;
        if (fds.read >= 0) ::close(fds.read);
        if (xvfb.running() && !number.empty()) name = ":" + number;
    }
};

struct Box {
    Window window = 0;
    int x = 0, y = 0;  // on the root window
    unsigned width = 0, height = 0;
    bool viewable = false;
};

inline Box boxOf(Display* d, Window w) {
    Box b;
    b.window = w;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return b;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &b.x, &b.y, &child);
    b.width = unsigned(a.width);
    b.height = unsigned(a.height);
    b.viewable = a.map_state == IsViewable;
    return b;
}

inline std::vector<Window> childrenOf(Display* d, Window w) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

// The front screen's window, once it is viewable.
inline Box mainWindow(Display* d) {
    for (Window w : childrenOf(d, DefaultRootWindow(d))) {
        char* name = nullptr;
        bool ours = XFetchName(d, w, &name) && name && std::string(name) == "Tarvelino";
        if (name) XFree(name);
        Box b = boxOf(d, w);
        if (ours && b.viewable) return b;
    }
    return {};
}

// The row of the station's services (a sample ticket, a sample report, the printer dialog,
// the login, the information): with a native window per widget, five button windows of one
// size side by side, in that order from the left.
inline std::vector<Box> serviceButtons(Display* d, Window main) {
    std::vector<Box> kids;
    for (Window w : childrenOf(d, main)) kids.push_back(boxOf(d, w));
    for (const Box& k : kids) {
        std::vector<Box> row;
        for (const Box& o : kids)
            if (o.viewable && o.y == k.y && o.width == k.width && o.height == k.height) row.push_back(o);
        if (row.size() == 5) {
            std::sort(row.begin(), row.end(), [](const Box& a, const Box& b) { return a.x < b.x; });
            return row;
        }
    }
    return {};
}

// Waits (bounded) for the service buttons to be found twice in the same place: the window is
// laid out. Empty when they did not settle in time.
inline std::vector<Box> settledServiceButtons(Display* d, Box& main, int seconds) {
    std::vector<Box> services;
    int lastX = -1, lastY = -1;
    bool settled = waitUntil(
        [&] {
            main = mainWindow(d);
            services = main.window ? serviceButtons(d, main.window) : std::vector<Box>{};
            if (services.empty()) return false;
            bool same = services[1].x == lastX && services[1].y == lastY;
            lastX = services[1].x;
            lastY = services[1].y;
            return same;
        },
        seconds);
    return settled ? services : std::vector<Box>{};
}

inline void click(Display* d, const Box& b) {
    XTestFakeMotionEvent(d, DefaultScreen(d), b.x + int(b.width / 2), b.y + int(b.height / 2), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

}  // namespace e2e
