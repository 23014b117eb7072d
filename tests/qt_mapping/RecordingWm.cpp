/*
 * Runs a small X11 window manager on a thread of its own and keeps a history for each window that
 * a test can read meanwhile. The constructor connects, claims the root window and starts run(); if
 * either of the first two fails, no thread is started. run() turns X events into changes of the
 * shared State under its lock, which of() and dropNextMapRequest() also take. An unmap opens a
 * withdrawal of a set length, and maps requested during it wait until it ends. The destructor
 * wakes the thread, joins it and only then closes the connection.
 */
#include "tests/qt_mapping/RecordingWm.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <deque>

using Clock = std::chrono::steady_clock;

// The lock guards windows, withdrawing, deferred and drop. The other fields are set before the
// thread starts and only read after that.
struct RecordingWm::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t wmState = 0;
    int stop = -1;
    std::chrono::milliseconds withdrawal{0};
    mutable std::mutex lock;
    // Entries stay after a window is destroyed, so its history can still be read.
    std::map<xcb_window_t, History> windows;
    // The time at which each running withdrawal ends.
    std::map<xcb_window_t, Clock::time_point> withdrawing;
    std::deque<xcb_window_t> deferred; // maps asked for during a withdrawal
    int drop = 0;

    // WM_STATE holds two 32-bit values, the state and an icon window, here none. State 1 is Normal
    // and 0 is Withdrawn.
    void setWmState(xcb_window_t w, uint32_t state) {
        const uint32_t value[2] = {state, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, value);
    }
    void map(xcb_window_t w) {
        setWmState(w, 1);
        xcb_map_window(c, w);
        windows[w].mapped = true;
    }
};

RecordingWm::RecordingWm(const std::string& display, int withdrawalMs) : s_(std::make_unique<State>()) {
    s_->withdrawal = std::chrono::milliseconds(withdrawalMs);
    int screen = 0;
    s_->c = xcb_connect(display.c_str(), &screen);
    if (xcb_connection_has_error(s_->c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(s_->c));
    for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
    s_->root = it.data->root;
    const char name[] = "WM_STATE";
    if (auto* r = xcb_intern_atom_reply(s_->c, xcb_intern_atom(s_->c, 0, sizeof name - 1, name), nullptr)) {
        s_->wmState = r->atom;
        std::free(r);
    }
    // Redirect turns the clients' map and configure calls into requests for this manager, and the
    // server grants it to one client at a time. Notify adds the unmap and destroy events.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (auto* e = xcb_request_check(s_->c, xcb_change_window_attributes_checked(s_->c, s_->root, XCB_CW_EVENT_MASK, &mask))) {
        std::free(e); // another manager holds the display
        return;
    }
    s_->stop = ::eventfd(0, EFD_CLOEXEC);
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

RecordingWm::~RecordingWm() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (::write(s_->stop, &one, sizeof one) < 0) {
        }
        thread_.join();
    }
    if (s_->stop >= 0) ::close(s_->stop);
    if (s_->c) xcb_disconnect(s_->c);
}

// Returns a copy, so the caller can examine it without the lock. An unknown window gives an empty
// history.
RecordingWm::History RecordingWm::of(unsigned long window) const {
    std::lock_guard<std::mutex> g(s_->lock);
    auto it = s_->windows.find(xcb_window_t(window));
    return it == s_->windows.end() ? History{} : it->second;
}

// Calls add up: two of them drop the next two map requests, whichever windows those are for.
void RecordingWm::dropNextMapRequest() {
    std::lock_guard<std::mutex> g(s_->lock);
    ++s_->drop;
}

void RecordingWm::run() {
    State& s = *s_;
    // The poll below times out after 5 ms, so withdrawals come to their end even when no event
    // arrives.
    pollfd fds[2] = {{xcb_get_file_descriptor(s.c), POLLIN, 0}, {s.stop, POLLIN, 0}};
    for (;;) {
        ::poll(fds, 2, 5);
        if (fds[1].revents & POLLIN) return;
        std::lock_guard<std::mutex> g(s.lock);
        // Drains the queue completely, since xcb may already have read events from the socket that
        // poll() would no longer report.
        while (xcb_generic_event_t* e = xcb_poll_for_event(s.c)) {
            // The mask strips the bit that marks events sent by a client, so synthetic ones are
            // handled like the server's own.
            switch (e->response_type & 0x7f) {
            case XCB_MAP_REQUEST: {
                const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(e)->window;
                History& h = s.windows[w];
                ++h.mapRequests;
                // Dropping comes before the withdrawal check. A dropped request still counts in
                // mapRequests, but is neither mapped nor deferred.
                if (s.drop > 0) {
                    --s.drop;
                    ++h.dropped;
                    h.events += "drop ";
                } else if (s.withdrawing.count(w)) {
                    ++h.bursts;
                    h.events += "burst-map ";
                    s.deferred.push_back(w);
                } else {
                    h.events += "map ";
                    s.map(w);
                }
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                // The real one and the client's synthetic one: a withdrawal
                // of a window this manager mapped.
                const xcb_window_t w = reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window;
                auto it = s.windows.find(w);
                // The first of the two notifications clears mapped, so the second ends here and
                // one withdrawal is counted once.
                if (it == s.windows.end() || !it->second.mapped) break;
                it->second.mapped = false;
                ++it->second.withdrawals;
                it->second.events += "withdraw ";
                s.withdrawing[w] = Clock::now() + s.withdrawal;
                break;
            }
            case XCB_CONFIGURE_REQUEST: {
                auto* r = reinterpret_cast<xcb_configure_request_event_t*>(e);
                uint32_t values[7];
                int n = 0;
                // Stacking bits are left out. The values must follow in the order of their mask
                // bits, so a request for x and width alone sends exactly those two, in that order.
                const uint16_t mask = r->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                                       XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH);
                if (mask & XCB_CONFIG_WINDOW_X) values[n++] = uint32_t(r->x);
                if (mask & XCB_CONFIG_WINDOW_Y) values[n++] = uint32_t(r->y);
                if (mask & XCB_CONFIG_WINDOW_WIDTH) values[n++] = r->width;
                if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = r->height;
                if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[n++] = r->border_width;
                xcb_configure_window(s.c, r->window, mask, values);
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const xcb_window_t w = reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window;
                // Keeps the pass below from unmapping or writing to a window that no longer
                // exists.
                s.withdrawing.erase(w);
                if (auto it = s.windows.find(w); it != s.windows.end()) it->second.mapped = false;
                break;
            }
            default: break;
            }
            std::free(e);
        }
        // Withdrawals finished: the window's state says so, and a map asked
        // for meanwhile is done now.
        const auto now = Clock::now();
        for (auto it = s.withdrawing.begin(); it != s.withdrawing.end();) {
            if (it->second > now) {
                ++it;
                continue;
            }
            // A map of ours may have reached the server after the client's
            // unmap: the window is the client's to show, not ours.
            xcb_unmap_window(s.c, it->first);
            // Withdrawn is written before any deferred map sets the state back to Normal, so a
            // client watching the property sees both changes in order.
            s.setWmState(it->first, 0);
            // Copied because erasing the entry invalidates the iterator, while the id is still
            // needed to find the deferred maps.
            const xcb_window_t w = it->first;
            it = s.withdrawing.erase(it);
            for (auto d = s.deferred.begin(); d != s.deferred.end();)
                if (*d == w) {
                    s.map(w);
                    d = s.deferred.erase(d);
                } else {
                    ++d;
                }
        }
        // xcb buffers requests, so without a flush the maps and state changes of this pass could
        // sit unsent while the thread polls.
        xcb_flush(s.c);
        if (xcb_connection_has_error(s.c)) return;
    }
}
