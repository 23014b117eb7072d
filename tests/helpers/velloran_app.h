#pragma once
// The built application run for real, as a user starts it: its preferences
// prepared in a folder of the test's own (XDG_CONFIG_HOME, HOME), started
// from the bundle on a private display, its questions answered with keys, its
// windows found on the X server.
// Xlib defines None, Bool and Status as macros: include this after gtest and
// the product's headers (it brings the ones it needs first).
#include "platform/sim/SimWorld.h"
#include "prefs/PreferencesItem.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/helpers/x_requests.h"
#include "tests/helpers/xvfb.h"

namespace testhelp {

inline std::string velloranExecutable() { return VELLORAN_BINARY_DIR "/Velloran.app/Contents/MacOS/Velloran"; }

// A home of the test's own: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point
// into it for this process and the programs it starts; removed at the end.
class TempHome {
public:
    TempHome() {
        char templ[] = "/tmp/velloran-home-XXXXXX";
        if (::mkdtemp(templ)) dir_ = templ;
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            if (const char* v = ::getenv(var)) saved_[var] = v;
        ::setenv("HOME", dir_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ + "/.local/share").c_str(), 1);
    }
    ~TempHome() {
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            auto it = saved_.find(var);
            if (it == saved_.end()) ::unsetenv(var);
            else ::setenv(var, it->second.c_str(), 1);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& dir() const { return dir_; }

    // Writes the application's preferences file with these settings, through
    // the application's own store (scrambled, where the program reads it).
    void writePreferences(const std::map<std::string, std::string>& values) const {
        writePreferencesIn(dir_ + "/.config", values);
    }
    // The same in another configuration folder (XDG_CONFIG_HOME).
    static void writePreferencesIn(const std::string& configHome, const std::map<std::string, std::string>& values) {
        fw::sim::SimWorld world;
        world.system->setSpecialFolder(fw::SpecialFolderKind::ApplicationData, configHome);
        PreferencesItem p;
        p.initApplicationSupportPrefFile("Velloran");
        for (const auto& [key, value] : values) p.SetPrefString(key, value);
        p.WritePrefFile();
    }
    // A setting as the file holds it now.
    std::string preference(const std::string& key) const {
        fw::sim::SimWorld world;
        world.system->setSpecialFolder(fw::SpecialFolderKind::ApplicationData, dir_ + "/.config");
        PreferencesItem p;
        p.initApplicationSupportPrefFile("Velloran");
        return p.GetPrefString(key, "<absent>");
    }

private:
    std::string dir_;
    std::map<std::string, std::string> saved_;
};

// The X server as the test sees it: the window manager's client list and
// what it says of each client, and keys typed as a user types them.
class XView {
public:
    explicit XView(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~XView() {
        if (d_) XCloseDisplay(d_);
    }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;
    bool ok() const { return d_ != nullptr; }

    struct Client {
        unsigned long window = 0;
        long pid = 0;
        std::string title;
        bool dialog = false;
        bool mapped = false;
    };
    // The managed windows, oldest first.
    std::vector<Client> clients() {
        std::vector<Client> out;
        // A window may go between the list and the questions about it: no
        // answer then, rather than Xlib ending the test.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        struct Restore {
            XErrorHandler previous;
            Display* d;
            ~Restore() {
                XSync(d, False);
                XSetErrorHandler(previous);
            }
        } restore{previous, d_};
        for (unsigned long w : cardinals(DefaultRootWindow(d_), "_NET_CLIENT_LIST", XA_WINDOW)) {
            Client c;
            c.window = w;
            const auto pids = cardinals(w, "_NET_WM_PID", XA_CARDINAL);
            c.pid = pids.empty() ? 0 : long(pids[0]);
            c.title = text(w, "_NET_WM_NAME");
            for (unsigned long type : cardinals(w, "_NET_WM_WINDOW_TYPE", XA_ATOM))
                if (type == XInternAtom(d_, "_NET_WM_WINDOW_TYPE_DIALOG", False)) c.dialog = true;
            // The window may be gone since the list was read.
            XWindowAttributes a{};
            XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            c.mapped = XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
            XSync(d_, False);
            XSetErrorHandler(previous);
            out.push_back(c);
        }
        return out;
    }
    std::vector<Client> clientsOf(long pid) {
        std::vector<Client> out;
        for (auto& c : clients())
            if (c.pid == pid) out.push_back(c);
        return out;
    }
    // Every window of pid on the display, managed or not, mapped or not: one
    // line each with its title, class, map state, WM_STATE and whether the
    // window manager lists it. For a failure's message.
    std::string describeWindowsOf(long pid) {
        const auto listed = cardinals(DefaultRootWindow(d_), "_NET_CLIENT_LIST", XA_WINDOW);
        const Atom wmState = XInternAtom(d_, "WM_STATE", False);
        std::string out;
        std::vector<::Window> pending{DefaultRootWindow(d_)};
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        while (!pending.empty()) {
            const ::Window w = pending.back();
            pending.pop_back();
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(d_, w, &root, &parent, &children, &n)) continue;
            pending.insert(pending.end(), children, children + n);
            if (children) XFree(children);
            const auto pids = cardinals(w, "_NET_WM_PID", XA_CARDINAL);
            if (pids.empty() || long(pids[0]) != pid) continue;
            XWindowAttributes a{};
            const int map = XGetWindowAttributes(d_, w, &a) ? a.map_state : -1;
            const auto state = cardinals(w, "WM_STATE", wmState);
            std::string wmClass = text(w, "WM_CLASS");
            std::replace(wmClass.begin(), wmClass.end(), '\0', ' ');
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", w);
            out += std::string("  ") + id + " \"" + text(w, "_NET_WM_NAME") + "\" class \"" + wmClass + "\" " +
                   (map == IsViewable ? "viewable" : map == IsUnviewable ? "unviewable" : map == IsUnmapped ? "unmapped" : "gone") +
                   ", WM_STATE " +
                   (state.empty() ? "none" : state[0] == 1 ? "Normal" : state[0] == 3 ? "Iconic" : state[0] == 0 ? "Withdrawn" : "?") +
                   (parent == root ? ", child of the root" : ", framed") +
                   (std::find(listed.begin(), listed.end(), w) != listed.end() ? ", listed" : ", not listed") + "\n";
        }
        XSync(d_, False);
        XSetErrorHandler(previous);
        return out.empty() ? "  none\n" : out;
    }
    // A pop-up (a menu: a viewable window the window manager does not manage)
    // of pid's on the screen; 0 when none.
    unsigned long popupOf(long pid) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &n)) return 0;
        const std::vector<::Window> top(children, children + n);
        if (children) XFree(children);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        unsigned long found = 0;
        for (::Window w : top) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d_, w, &a) || !a.override_redirect || a.map_state != IsViewable) continue;
            const auto pids = cardinals(w, "_NET_WM_PID", XA_CARDINAL);
            if (!pids.empty() && long(pids[0]) == pid) found = w;
        }
        XSync(d_, False);
        XSetErrorHandler(previous);
        return found;
    }
    // The process of the active window; 0 when none.
    long activePid() {
        const auto active = cardinals(DefaultRootWindow(d_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (active.empty() || active[0] == 0) return 0;
        const auto pids = cardinals(active[0], "_NET_WM_PID", XA_CARDINAL);
        return pids.empty() ? 0 : long(pids[0]);
    }
    // What the display shows, for a failing wait to say what it saw: the
    // active window's process and every managed window.
    std::string describe() {
        std::string out = "active pid " + std::to_string(activePid()) + "; windows:";
        for (auto& c : clients())
            out += " [pid " + std::to_string(c.pid) + " \"" + c.title + "\"" + (c.dialog ? " dialog" : "") +
                   (c.mapped ? "" : " unmapped") + "]";
        return out;
    }
    // Asks the window manager to activate the window, as a task bar does.
    void activate(unsigned long window) { requestActivation(d_, window); }
    // Asks the window manager to close the window, as a task bar does.
    void close(unsigned long window) { requestClose(d_, window); }
    // Text typed into the focused window, key by key (ASCII letters, digits,
    // blanks and the punctuation of the US layout's unshifted keys).
    void typeText(const std::string& text) {
        for (char c : text) {
            if (c >= 'A' && c <= 'Z') typeKey(static_cast<unsigned long>(c - 'A' + 'a'), XK_Shift_L);
            else typeKey(c == ' ' ? XK_space : static_cast<unsigned long>(static_cast<unsigned char>(c)));
        }
    }
    // The window's height on the server; 0 when it is gone.
    int heightOf(unsigned long window) {
        XWindowAttributes a{};
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const int height = XGetWindowAttributes(d_, window, &a) ? a.height : 0;
        XSync(d_, False);
        XSetErrorHandler(previous);
        return height;
    }
    // A click of the first mouse button at a position inside the window, as a
    // user makes it.
    void click(unsigned long window, int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const bool on = XTranslateCoordinates(d_, window, DefaultRootWindow(d_), x, y, &rootX, &rootY, &child);
        XSync(d_, False);
        XSetErrorHandler(previous);
        if (!on) return;
        XTestFakeMotionEvent(d_, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(d_, 1, True, CurrentTime);
        XTestFakeButtonEvent(d_, 1, False, CurrentTime);
        XFlush(d_);
    }
    // A key typed into the focused window; modifier: a keysym held meanwhile (0: none).
    void typeKey(unsigned long keysym, unsigned long modifier = 0) {
        const KeyCode mod = modifier ? XKeysymToKeycode(d_, modifier) : 0;
        const KeyCode key = XKeysymToKeycode(d_, keysym);
        if (mod) XTestFakeKeyEvent(d_, mod, True, CurrentTime);
        XTestFakeKeyEvent(d_, key, True, CurrentTime);
        XTestFakeKeyEvent(d_, key, False, CurrentTime);
        if (mod) XTestFakeKeyEvent(d_, mod, False, CurrentTime);
        XFlush(d_);
    }

private:
    std::vector<unsigned long> cardinals(unsigned long window, const char* name, Atom type) {
        std::vector<unsigned long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (XGetWindowProperty(d_, window, XInternAtom(d_, name, False), 0, 1024, False, type, &actual, &format, &n,
                               &after, &data) == Success &&
            data && format == 32) {
            auto* values = reinterpret_cast<unsigned long*>(data);
            out.assign(values, values + n);
        }
        if (data) XFree(data);
        XSync(d_, False);
        XSetErrorHandler(previous);
        return out;
    }
    std::string text(unsigned long window, const char* name) {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (XGetWindowProperty(d_, window, XInternAtom(d_, name, False), 0, 1024, False, AnyPropertyType, &actual,
                               &format, &n, &after, &data) == Success &&
            data && format == 8)
            out.assign(reinterpret_cast<char*>(data), n);
        if (data) XFree(data);
        XSync(d_, False);
        XSetErrorHandler(previous);
        return out;
    }

    Display* d_;
};

// Waits (polling every 50 ms) until pred holds or limit passes.
template <class Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The running application: started from its bundle on display with the
// current environment, killed (with what it started) when this goes.
class VelloranProcess {
public:
    // limits: shell commands run first in the process that then becomes
    // Velloran (its ulimit settings); none when empty.
    explicit VelloranProcess(const std::string& display, const std::string& limits = {}) : display_(display) {
        pid_ = limits.empty()
                   ? spawnOnDisplay({velloranExecutable()}, display)
                   : spawnOnDisplay({"/bin/sh", "-c", limits + " && exec \"$0\"", velloranExecutable()}, display);
    }
    ~VelloranProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VelloranProcess(const VelloranProcess&) = delete;
    VelloranProcess& operator=(const VelloranProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Answers the start-up's questions (the authorisation window, the notice
    // that follows, the configure question) with Escape, each as it comes.
    // Done once the main window shows with no question over it, or, when it
    // starts hidden, once a question was answered and a second passed quietly.
    bool answerStartUpQuestions(XView& x, bool mainWindowShown = true,
                                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        int quiet = 0;
        bool answered = false;
        return waitUntil(
            [&] {
                if (answerQuestion(x)) {
                    answered = true;
                    quiet = 0;
                    return false;
                }
                bool main = false;
                for (auto& c : x.clientsOf(pid_)) main = main || (c.mapped && !c.dialog && c.title == "Velloran");
                ++quiet;
                return mainWindowShown ? main && quiet >= 10 : answered && quiet >= 20;
            },
            limit);
    }

    // Answers the questions that come (Escape, each as it comes) until done
    // holds or limit passes.
    template <class Pred>
    bool answerQuestionsUntil(XView& x, Pred done, std::chrono::milliseconds limit) {
        return waitUntil(
            [&] {
                answerQuestion(x);
                return done();
            },
            limit);
    }

    // Escape for a question shown, asked to the front first when another
    // program's window is there (the key goes where the focus is; one that
    // went elsewhere is typed again at the next look). Whether one was shown.
    bool answerQuestion(XView& x) {
        for (auto& c : x.clientsOf(pid_)) {
            if (!c.mapped || !c.dialog) continue;
            if (x.activePid() != pid_) x.activate(c.window);
            x.typeKey(XK_Escape);
            return true;
        }
        return false;
    }

    // Whether it has ended; its exit status then.
    bool exited(int* status = nullptr) {
        if (!exited_) {
            int s = 0;
            if (::waitpid(pid_, &s, WNOHANG) == pid_) {
                exited_ = true;
                status_ = s;
            }
        }
        if (status) *status = status_;
        return exited_;
    }

private:
    std::string display_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

} // namespace testhelp
