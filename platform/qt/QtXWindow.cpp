/*
 * Asks the X server, over Qt's own xcb connection, how a window stands, and from that tells
 * whether it is lost or fully withdrawn. One snapshot of map state, parent and WM_STATE serves
 * both the single test and the polling wait. Without an X11 connection, or with window id 0,
 * nothing is sent and the answers are "not lost" and "withdrawn".
 */
#include "platform/qt/QtXWindow.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace fw::qt_backend {

namespace {

// A reply, or null; an error (the window gone meanwhile) is dropped here
// instead of reaching Qt's event queue as a warning.
template <class Reply, class Cookie>
Reply* answer(xcb_connection_t* c, Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply* r = reply(c, cookie, &error);
    std::free(error);
    return r;
}

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom is kept after the first good reply; a failed one leaves XCB_ATOM_NONE, so the next call
// asks again.
xcb_atom_t wmStateAtom(xcb_connection_t* c) {
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        const char name[] = "WM_STATE";
        if (auto* r = answer(c, xcb_intern_atom_reply, xcb_intern_atom(c, 0, sizeof name - 1, name))) {
            atom = r->atom;
            std::free(r);
        }
    }
    return atom;
}

enum { WithdrawnState = 0, NormalState = 1, IconicState = 3 };

// The window's WM_STATE; Withdrawn when it has none.
uint32_t wmState(xcb_connection_t* c, xcb_window_t w) {
    const xcb_atom_t atom = wmStateAtom(c);
    uint32_t state = WithdrawnState;
    if (auto* r = answer(c, xcb_get_property_reply, xcb_get_property(c, 0, w, atom, atom, 0, 2))) {
        // A window without the property answers with format 0, so the state stays Withdrawn and no
        // value is read.
        if (r->format == 32 && xcb_get_property_value_length(r) >= 4)
            state = *static_cast<const uint32_t*>(xcb_get_property_value(r));
        std::free(r);
    }
    return state;
}

struct Seen {
    bool exists = false;
    bool unmapped = true;
    bool childOfRoot = true;
    uint32_t state = WithdrawnState;
};

Seen look(xcb_connection_t* c, xcb_window_t w) {
    Seen s;
    // Both requests go out before any reply is awaited, which saves round trips; their replies are
    // collected below.
    auto attributes = xcb_get_window_attributes(c, w);
    auto tree = xcb_query_tree(c, w);
    const uint32_t state = wmState(c, w);
    if (auto* a = answer(c, xcb_get_window_attributes_reply, attributes)) {
        s.exists = true;
        s.unmapped = a->map_state == XCB_MAP_STATE_UNMAPPED;
        std::free(a);
    }
    if (auto* t = answer(c, xcb_query_tree_reply, tree)) {
        s.childOfRoot = t->parent == t->root;
        std::free(t);
    }
    s.state = state;
    return s;
}

} // namespace

bool lostByWindowManager(WId window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return false;
    const Seen s = look(c, xcb_window_t(window));
    return s.exists && s.unmapped && s.state != NormalState && s.state != IconicState;
}

void askToMap(WId window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return;
    xcb_map_window(c, xcb_window_t(window));
    xcb_flush(c);
}

bool waitUntilWithdrawn(WId window, int limitMs) {
    xcb_connection_t* c = connection();
    if (!c || !window) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const Seen s = look(c, xcb_window_t(window));
        // A parent other than the root means that a window manager's frame still holds the window,
        // even if it is unmapped.
        if (!s.exists || (s.unmapped && s.childOfRoot && s.state != NormalState && s.state != IconicState))
            return true;
        // Tested after the look, so a limit of 0 still looks once. The wait blocks the calling
        // thread.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void showAgain(QWidget* top, const std::function<void()>& whileHidden) {
    // Read before the hide; a widget with no native window yet gives 0, and the wait then ends at
    // once.
    const WId before = top->internalWinId();
    top->hide();
    if (whileHidden) whileHidden();
    // The result is ignored on purpose: after the limit the widget is shown anyway.
    waitUntilWithdrawn(before, kWithdrawalLimitMs);
    top->show();
}

} // namespace fw::qt_backend
