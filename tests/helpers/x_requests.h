#pragma once
// Requests a test makes of the window manager, as a user's pager or task bar
// makes them. Xlib defines None, Bool and Status as macros: include this after
// gtest and the product's headers.
#include <X11/Xlib.h>

namespace testhelp {

// A request about the window to the window manager, as a pager sends it.
inline void requestOfWindowManager(Display* d, unsigned long window, const char* type, long l0, long l1) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
}

// Asks the window manager to make the window the active one.
inline void requestActivation(Display* d, unsigned long window) {
    requestOfWindowManager(d, window, "_NET_ACTIVE_WINDOW", 2 /* a pager, speaking for the user */, CurrentTime);
}

// Asks the window manager to close the window, as a task bar's Close does.
inline void requestClose(Display* d, unsigned long window) {
    requestOfWindowManager(d, window, "_NET_CLOSE_WINDOW", CurrentTime, 2 /* a pager */);
}

} // namespace testhelp
