/*
 * Talks to the X server over a raw Xlib connection of its own, apart from Qt's, to drive the
 * window manager and to read back what the server holds on windows. waitForWindowManager comes
 * first and works on a connection it opens and closes itself; the other calls share one that
 * display() opens on first use and keeps. Requests without a reply are flushed and return before
 * they take effect, so a caller has to poll for the result. Property readers give an empty result
 * where the property is absent.
 */
#include "tests/qt_wm/XTestDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Opened once, from the DISPLAY variable as it stands at the first call, so DISPLAY must be set
// before that. A later change of the variable has no effect here.
Display* display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

// The message names the window but goes to the root with the substructure masks, which is where a
// window manager listens for such requests. No reply is awaited, so without the flush the event
// could stay in Xlib's buffer.
void sendToRoot(const char* message, unsigned long window, long source) {
    Display* d = display();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, message, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = source; // 2: a pager, speaking for the user
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

} // namespace

namespace {

// Reads a single item, enough to tell empty from non-empty. The count has to be checked too: Xlib
// returns Success for an absent property or one of another type, with a count of 0.
bool rootListNonEmpty(Display* d, const char* name, Atom kind) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, 1, False, kind, &type,
                                       &format, &count, &after, &data) == Success;
    if (data) XFree(data);
    return ok && count > 0;
}

// Sleeps 250 times 20 ms, so about 5 s plus the time pred itself takes. The last call catches what
// came true during the final sleep.
bool waitUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 250; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

} // namespace

bool waitForWindowManager(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return false;
    bool up = waitUntil([&] { return rootListNonEmpty(d, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW); });
    if (up) {
        // openbox may drop map requests made while it starts: wait until it
        // manages a window of our own before any of the tests' comes.
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        // Each round asks for the map again, since a dropped request is not repeated by the
        // server; for a window already mapped the request does nothing. Any entry in the client
        // list counts as ours, which holds only while no other client has windows on the display.
        up = waitUntil([&] {
            XMapWindow(d, w);
            XSync(d, False);
            return rootListNonEmpty(d, "_NET_CLIENT_LIST", XA_WINDOW);
        });
        XDestroyWindow(d, w);
        XSync(d, False);
        // The list must be empty again before the tests begin, or the probe window could be taken
        // for one of theirs. If the probe was never listed, this second wait is skipped.
        up = up && waitUntil([&] { return !rootListNonEmpty(d, "_NET_CLIENT_LIST", XA_WINDOW); });
    }
    XCloseDisplay(d);
    return up;
}

void askWindowManagerToClose(unsigned long window) { sendToRoot("_NET_CLOSE_WINDOW", window, 2); }

void askWindowManagerToActivate(unsigned long window) { sendToRoot("_NET_ACTIVE_WINDOW", window, 2); }

void askToMapAgain(unsigned long window) {
    XMapWindow(display(), window);
    XFlush(display());
}

// Gives one entry per matching window, so a class can occur several times. A window without
// WM_CLASS is left out, and one with a null class name adds an empty string.
std::vector<std::string> windowClassesOfProcess(long pid, const char* property) {
    Display* d = display();
    std::vector<std::string> out;
    const Atom pidAtom = XInternAtom(d, property, False);
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        // openbox reparents managed windows: look one level down as well.
        std::vector<Window> candidates{children[i]};
        Window r2, p2, *inner = nullptr;
        unsigned int m = 0;
        if (XQueryTree(d, children[i], &r2, &p2, &inner, &m)) {
            for (unsigned int j = 0; j < m; ++j) candidates.push_back(inner[j]);
            if (inner) XFree(inner);
        }
        for (Window w : candidates) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                    Success && count == 1 && *reinterpret_cast<long*>(data) == pid) {
                XClassHint hint{};
                if (XGetClassHint(d, w, &hint)) {
                    out.emplace_back(hint.res_class ? hint.res_class : "");
                    if (hint.res_name) XFree(hint.res_name);
                    if (hint.res_class) XFree(hint.res_class);
                }
            }
            if (data) XFree(data);
        }
    }
    if (children) XFree(children);
    return out;
}

unsigned long trayOwner() {
    Display* d = display();
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False));
}

// The root itself is not included: for root > frame > window the result is {frame}, and a direct
// child of the root gives an empty list.
std::vector<unsigned long> ancestorsOf(unsigned long window) {
    Display* d = display();
    std::vector<unsigned long> out;
    Window w = window;
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) return out;
        if (children) XFree(children);
        if (parent == root || parent == 0) return out;
        out.push_back(parent);
        w = parent;
    }
}

namespace {
// A window's property of 32-bit items (at most max of them); empty when absent.
std::vector<unsigned long> itemsOf(unsigned long window, const char* name, Atom kind, long max) {
    Display* d = display();
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, max, False, kind, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        // Xlib hands out 32-bit items as an array of long, also where long has 64 bits, so a cast
        // to a 32-bit type would misread them.
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}
} // namespace

long windowPid(unsigned long window) {
    const auto pids = itemsOf(window, "_NET_WM_PID", XA_CARDINAL, 1);
    return pids.size() == 1 ? long(pids[0]) : 0;
}

namespace {
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
} // namespace

// Asking about a destroyed window raises BadWindow, and Xlib's default handler would end the
// process. The handler is process-wide: the first sync lets errors of earlier requests reach the
// previous one, the second brings in ours before it is restored.
bool windowExists(unsigned long window) {
    Display* d = display();
    XSync(d, False);
    auto previous = XSetErrorHandler(ignoreErrors);
    XWindowAttributes a;
    const bool ok = XGetWindowAttributes(d, window, &a) != 0;
    XSync(d, False);
    XSetErrorHandler(previous);
    return ok;
}

void centreOf(unsigned long window, int& x, int& y) {
    Display* d = display();
    XWindowAttributes a{};
    XGetWindowAttributes(d, window, &a);
    Window child;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
}

void clickAt(int x, int y, int button) {
    Display* d = display();
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
    // The server holds the release back 30 ms after the press; the other two events go without
    // delay, the motion first so that the press lands at x, y.
    XTestFakeButtonEvent(d, unsigned(button), False, 30);
    XFlush(d);
}

NormalHints normalHintsOf(unsigned long window) {
    NormalHints out;
    XSizeHints* h = XAllocSizeHints();
    long supplied = 0;
    if (h && XGetWMNormalHints(display(), window, h, &supplied)) {
        if (h->flags & PMinSize) {
            out.minWidth = h->min_width;
            out.minHeight = h->min_height;
        }
        if (h->flags & PMaxSize) {
            out.maxWidth = h->max_width;
            out.maxHeight = h->max_height;
        }
    }
    if (h) XFree(h);
    return out;
}

namespace {
std::vector<unsigned long> longsOf(unsigned long window, const char* name, Atom kind) {
    Display* d = display();
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 64, False, kind, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        auto* v = reinterpret_cast<unsigned long*>(data);
        out.assign(v, v + count);
    }
    if (data) XFree(data);
    return out;
}
} // namespace

// Accepts whatever type the property was stored with, as it need not be CARDINAL.
std::vector<unsigned long> motifHintsOf(unsigned long window) {
    return longsOf(window, "_MOTIF_WM_HINTS", AnyPropertyType);
}

std::vector<std::string> allowedActionsOf(unsigned long window) {
    std::vector<std::string> out;
    for (unsigned long atom : longsOf(window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM))
        if (char* name = XGetAtomName(display(), Atom(atom))) {
            out.emplace_back(name);
            XFree(name);
        }
    return out;
}

bool listedByWindowManager(unsigned long window) {
    const auto listed = itemsOf(DefaultRootWindow(display()), "_NET_CLIENT_LIST", XA_WINDOW, 4096);
    return std::find(listed.begin(), listed.end(), window) != listed.end();
}
