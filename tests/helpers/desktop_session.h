#pragma once
// A private X display with a window manager for one test, and the programs
// the test starts in it: Xvfb (no TCP) with openbox, and the small test
// client. Everything started here is killed when the session goes; a test
// acts only on these processes.
// Xlib defines None, Bool and Status as macros: include this after gtest and
// the product's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/helpers/xvfb.h"

namespace testhelp {

inline bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

class DesktopSession {
public:
    // Starts Xvfb and openbox and waits until openbox manages windows;
    // display() is empty when that failed.
    DesktopSession() {
        const Xvfb x = startXvfb();
        if (x.pid > 0) started_.push_back(x.pid);
        xServer_ = x.pid;
        if (x.display.empty()) return;
        display_ = x.display;
        spawn({"/usr/bin/openbox", "--sm-disable"});
        if (!windowManagerReady()) display_.clear();
    }
    ~DesktopSession() {
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
            ::kill(*it, SIGKILL);
            ::waitpid(*it, nullptr, 0);
        }
    }
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& display() const { return display_; }
    // The session's X server (a test may kill it).
    pid_t xServer() const { return xServer_; }

    // Starts a program in the session (DISPLAY set); its stdout is returned
    // in *out when asked for, else it goes to /dev/null like its stderr.
    pid_t spawn(const std::vector<std::string>& args, int* out = nullptr, const RunAs* as = nullptr) {
        const pid_t pid = as ? spawnOnDisplayAs(args, display_, *as, out) : spawnOnDisplay(args, display_, out);
        if (pid > 0) started_.push_back(pid);
        return pid;
    }

    // Starts the test client with that window class (and extra options), as
    // another user when one is given, and waits until its window is mapped;
    // -1 when it never was.
    pid_t client(const std::string& cls, const std::vector<std::string>& extra = {}, const RunAs* as = nullptr) {
        std::vector<std::string> args{VELLORAN_TEST_CLIENT, "--class", cls};
        args.insert(args.end(), extra.begin(), extra.end());
        int out = -1;
        const pid_t pid = spawn(args, &out, as);
        std::string line;
        char c;
        pollfd p{out, POLLIN, 0};
        while (out >= 0 && ::poll(&p, 1, 5000) > 0 && ::read(out, &c, 1) == 1 && c != '\n') line += c;
        if (out >= 0) ::close(out);
        return line == "ready" ? pid : -1;
    }

private:
    // openbox may drop map requests made while it starts: ready once it has
    // managed (given WM_STATE to) a window of ours.
    bool windowManagerReady() {
        Display* dpy = XOpenDisplay(display_.c_str());
        if (!dpy) return false;
        const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
        const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
        const bool ready = waitFor([&] {
            XMapWindow(dpy, w);
            XSync(dpy, False);
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            const bool managed = XGetWindowProperty(dpy, w, wmState, 0, 2, False, AnyPropertyType, &type, &format,
                                                    &n, &after, &data) == Success &&
                                 n > 0;
            if (data) XFree(data);
            return managed;
        });
        XDestroyWindow(dpy, w);
        XCloseDisplay(dpy);
        return ready;
    }

    std::string display_;
    pid_t xServer_ = -1;
    std::vector<pid_t> started_;
};

} // namespace testhelp
