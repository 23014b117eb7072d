#include "platform/linux/LinuxDesktop.h"

#include <cstdlib>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/ProcFs.h"
#include "platform/linux/StopGuard.h"

namespace fw::linux_backend {

namespace {

// A window that vanished between two requests is an everyday event here, not
// a reason to end the program (Xlib's default handler exits).
int ignoreXError(Display*, XErrorEvent*) { return 0; }
int ignoreXIOError(Display*) { return 0; }

constexpr long kWithdrawn = 0, kNormal = 1, kIconic = 3, kNoState = -1;

// A descriptor that stays bound to one process (not to its pid) and turns
// readable when that process has ended; -1 where the kernel has none
// (before 5.3) or the id is no process.
int openProcess(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by default
#else
    (void)pid;
    return -1;
#endif
}

// How many process descriptors the desktop keeps: a quarter of the
// descriptors the process may open, so that hundreds of windowed processes
// never starve its pipes, sockets and files; beyond it facts come from /proc.
size_t keptDescriptorLimit() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 4096;
    return std::min<size_t>(size_t(lim.rlim_cur) / 4, 4096);
}

std::string currentHost() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

} // namespace

struct LinuxDesktop::Impl {
    Display* dpy = nullptr;
    bool dead = false; // the connection broke: behave as without a display
    Window root = 0;
    int screen = 0;
    pid_t own = ::getpid();
    uid_t uid = ::getuid();
    std::string host = currentHost();
    Window marker = 0;
    std::string markerClass;
    pid_t lastFront = 0;
    bool saverExtension = false;
    XScreenSaverInfo* saverInfo = nullptr;

    // What does not change in a window's life (owner, class, type, machine,
    // protocols), read once; a PropertyNotify drops the entry. Its WM_STATE
    // and map state are kept up to date by the events selected on it.
    struct WinInfo {
        pid_t pid = 0;
        std::string cls;
        bool candidate = false; // may make its process an application, once managed
        bool marker = false;    // an application's marker window: counts unmanaged
        bool deletes = false;   // takes WM_DELETE_WINDOW
        bool stateKnown = false;
        long state = kNoState;  // WM_STATE; valid while stateKnown
        bool mapped = false;
    };
    std::unordered_map<Window, WinInfo> cache;

    // What a walk needs of a window's process, read once while the process
    // lives: a pidfd tells in one call whether it still runs, and turns
    // readable when it ends, so a pid taken over by another program never
    // inherits the facts. An exec changes the executable under the same pid:
    // it also closes the program's display connection, which destroys its
    // windows, and a window appearing or going drops its process's entry.
    struct ProcInfo {
        int pidfd = -1;
        uid_t uid = 0;
        std::string path; // the executable; empty when unreadable
    };
    std::unordered_map<pid_t, ProcInfo> procs;
    size_t maxKept = keptDescriptorLimit();
    bool xres = false; // the server tells which process owns a client
    int wmRuns = -1;   // per walk: whether a window manager runs; -1 until asked
    // The last walk's windows and the active window, kept while no event came:
    // the root's substructure and properties and every window met are
    // listened to, so whatever could change either brings an event first.
    std::vector<Window> walked;
    bool listStale = true;
    Window active = 0;
    bool activeKnown = false;

    enum AtomId {
        NetWmPid, NetClientList, NetActiveWindow, NetCloseWindow, NetWmWindowType, NetWmWindowTypeDock,
        NetWmWindowTypeDesktop, NetSupportingWmCheck, WmState, WmProtocols, WmDeleteWindow, Marker, AtomCount
    };
    Atom atom[AtomCount] = {};

    bool live() const { return dpy && !dead; }

    static void onIOExit(Display*, void* self) { static_cast<Impl*>(self)->dead = true; }

    void open(const std::string& name) {
        static bool handlersSet = false;
        if (!handlersSet) {
            XSetErrorHandler(ignoreXError);
            XSetIOErrorHandler(ignoreXIOError);
            handlersSet = true;
        }
        dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        if (!dpy) return;
        XSetIOErrorExitHandler(dpy, &Impl::onIOExit, this);
        screen = DefaultScreen(dpy);
        root = RootWindow(dpy, screen);
        const char* names[AtomCount] = {"_NET_WM_PID", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW",
                                        "_NET_CLOSE_WINDOW", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
                                        "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_SUPPORTING_WM_CHECK", "WM_STATE",
                                        "WM_PROTOCOLS", "WM_DELETE_WINDOW", kApplicationMarkerProperty};
        XInternAtoms(dpy, const_cast<char**>(names), AtomCount, False, atom);
        XSelectInput(dpy, root, SubstructureNotifyMask | PropertyChangeMask);
        int ev = 0, err = 0;
        saverExtension = XScreenSaverQueryExtension(dpy, &ev, &err);
        if (saverExtension) saverInfo = XScreenSaverAllocInfo();
        // The server's pids are ours only when it runs in our pid namespace:
        // it must name this very process as the owner of our own connection.
        int major = 0, minor = 0;
        if (XResQueryExtension(dpy, &ev, &err) && XResQueryVersion(dpy, &major, &minor) &&
            (major > 1 || (major == 1 && minor >= 2)))
            xres = clientPid(XAllocID(dpy)) == own;
    }

    // The process the server knows behind the client that made a resource;
    // 0 when it cannot tell (a remote client, an old server).
    pid_t clientPid(XID resource) {
        XResClientIdSpec spec{resource, XRES_CLIENT_ID_PID_MASK};
        long n = 0;
        XResClientIdValue* values = nullptr;
        pid_t pid = 0;
        if (XResQueryClientIds(dpy, 1, &spec, &n, &values) == Success)
            for (long k = 0; k < n && pid <= 0; ++k)
                if (XResGetClientIdType(&values[k]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&values[k]);
        if (values) XResClientIdsDestroy(n, values);
        return pid > 0 ? pid : 0;
    }

    void close() {
        for (auto& [pid, p] : procs)
            if (p.pidfd >= 0) ::close(p.pidfd);
        procs.clear();
        if (saverInfo) XFree(saverInfo);
        saverInfo = nullptr;
        // After an I/O error the connection is unusable: leave it as it is.
        if (dpy && !dead) XCloseDisplay(dpy);
        dpy = nullptr;
    }

    // Property of 32-bit items; empty when absent.
    std::vector<unsigned long> longs(Window w, Atom prop, Atom type, long max = 1) {
        std::vector<unsigned long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, prop, 0, max, False, type, &actual, &format, &n, &after, &data) == Success &&
            data && format == 32) {
            auto* v = reinterpret_cast<unsigned long*>(data); // Xlib hands 32-bit items as longs
            out.assign(v, v + n);
        }
        if (data) XFree(data);
        return out;
    }

    // Whether the process behind a pidfd has ended (a zombie has).
    static bool ended(int pidfd) {
        pollfd p{pidfd, POLLIN, 0};
        int n = 0;
        do n = ::poll(&p, 1, 0);
        while (n < 0 && errno == EINTR);
        return n > 0;
    }

    void forget(pid_t pid) {
        auto it = procs.find(pid);
        if (it == procs.end()) return;
        if (it->second.pidfd >= 0) ::close(it->second.pidfd);
        procs.erase(it);
    }

    // Drops, in one call for all, the entries of the processes that ended.
    void forgetEnded(const std::vector<pid_t>& pids) {
        std::vector<pollfd> fds;
        std::vector<pid_t> who;
        for (pid_t pid : pids)
            if (auto it = procs.find(pid); it != procs.end()) {
                fds.push_back({it->second.pidfd, POLLIN, 0});
                who.push_back(pid);
            }
        if (fds.empty()) return;
        int n = 0;
        do n = ::poll(fds.data(), fds.size(), 0);
        while (n < 0 && errno == EINTR);
        for (size_t k = 0; n > 0 && k < fds.size(); ++k)
            if (fds[k].revents) forget(who[k]);
    }

    // The facts of a process that runs or is stopped; nothing once it ended.
    // checked: forgetEnded has just looked at it. Where the kernel gives no
    // pidfd the facts are read afresh at every call.
    std::optional<ProcInfo> process(pid_t pid, bool checked = false) {
        if (pid <= 0) return std::nullopt;
        if (auto it = procs.find(pid); it != procs.end()) {
            if (checked || !ended(it->second.pidfd)) return it->second;
            forget(pid);
            return std::nullopt;
        }
        ProcInfo p;
        // The descriptor first: what is read after it is of this very process
        // unless the process ended in between, which the descriptor then tells.
        if (procs.size() < maxKept) p.pidfd = openProcess(pid);
        auto owner = procfs::ownerOf(pid);
        if (owner) {
            p.uid = *owner;
            p.path = procfs::exePath(pid);
        }
        const bool runs = owner && (p.pidfd >= 0 ? !ended(p.pidfd) : procfs::isAlive(pid));
        if (p.pidfd >= 0 && !runs) ::close(p.pidfd);
        if (!runs) return std::nullopt;
        if (p.pidfd >= 0) procs.emplace(pid, p);
        return p;
    }

    // Whether the process runs: from its pidfd when one is kept, else from /proc.
    bool running(pid_t pid) {
        auto it = procs.find(pid);
        if (it == procs.end()) return procfs::isAlive(pid);
        if (!ended(it->second.pidfd)) return true;
        forget(pid);
        return false;
    }

    // A window that goes takes the facts of its process along: the process
    // may have run another program (its display connection closed).
    void dropWindow(std::unordered_map<Window, WinInfo>::iterator it) {
        forget(it->second.pid);
        cache.erase(it);
    }
    void dropWindow(Window w) {
        if (auto it = cache.find(w); it != cache.end()) dropWindow(it);
    }

    void drainEvents() {
        while (XPending(dpy) > 0 && !dead) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            listStale = true;
            if (ev.type == PropertyNotify && ev.xproperty.window == root) {
                if (ev.xproperty.atom == atom[NetActiveWindow]) activeKnown = false;
            } else if (ev.type == PropertyNotify) {
                Atom a = ev.xproperty.atom;
                if (a == atom[NetWmPid] || a == XA_WM_CLASS || a == atom[NetWmWindowType] ||
                    a == XA_WM_CLIENT_MACHINE || a == atom[WmProtocols] || a == atom[Marker]) {
                    dropWindow(ev.xproperty.window);
                } else if (a == atom[WmState]) {
                    if (auto it = cache.find(ev.xproperty.window); it != cache.end()) it->second.stateKnown = false;
                }
            } else if (ev.type == MapNotify || ev.type == UnmapNotify) {
                Window w = ev.type == MapNotify ? ev.xmap.window : ev.xunmap.window;
                if (auto it = cache.find(w); it != cache.end()) it->second.mapped = ev.type == MapNotify;
            } else if (ev.type == DestroyNotify) {
                dropWindow(ev.xdestroywindow.window);
            } else if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
            }
        }
    }

    WinInfo& info(Window w) {
        auto it = cache.find(w);
        if (it != cache.end()) return it->second;
        WinInfo i;
        // Listen first, then read: a change after the read is never missed.
        if (w != marker) XSelectInput(dpy, w, PropertyChangeMask | StructureNotifyMask);
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy, w, &attrs) && !attrs.override_redirect) {
            i.mapped = attrs.map_state != IsUnmapped;
            // The server knows the owner of the client that made the window,
            // also for a program in a pid namespace of its own. The pid a
            // client writes itself serves only where the server cannot tell,
            // and only when it was written on this machine.
            i.pid = xres ? clientPid(w) : 0;
            if (i.pid == 0 && setOnThisMachine(w)) {
                auto pid = longs(w, atom[NetWmPid], XA_CARDINAL);
                if (!pid.empty()) i.pid = static_cast<pid_t>(pid[0]);
            }
            XClassHint hint{};
            if (XGetClassHint(dpy, w, &hint)) {
                if (hint.res_class) i.cls = hint.res_class;
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
            }
            bool dockOrDesktop = false;
            for (unsigned long t : longs(w, atom[NetWmWindowType], XA_ATOM, 16))
                if (t == atom[NetWmWindowTypeDock] || t == atom[NetWmWindowTypeDesktop]) dockOrDesktop = true;
            Atom* protocols = nullptr;
            int count = 0;
            if (XGetWMProtocols(dpy, w, &protocols, &count)) {
                for (int k = 0; k < count; ++k)
                    if (protocols[k] == atom[WmDeleteWindow]) i.deletes = true;
                XFree(protocols);
            }
            i.marker = !longs(w, atom[Marker], XA_CARDINAL).empty();
            i.candidate = i.pid > 0 && !dockOrDesktop;
            // A new window: its process may be a new program under an old pid.
            forget(i.pid);
        }
        return cache.emplace(w, std::move(i)).first->second;
    }

    bool setOnThisMachine(Window w) {
        bool local = true;
        XTextProperty machine{};
        if (XGetWMClientMachine(dpy, w, &machine)) {
            if (machine.value) {
                std::string m(reinterpret_cast<char*>(machine.value), machine.nitems);
                local = m == host || m == "localhost";
                XFree(machine.value);
            }
        }
        return local;
    }

    long wmState(Window w) {
        auto s = longs(w, atom[WmState], atom[WmState], 2);
        return s.empty() ? kNoState : static_cast<long>(s[0]);
    }

    long state(Window w, WinInfo& i) {
        if (!i.stateKnown) {
            i.state = wmState(w);
            i.stateKnown = true;
        }
        return i.state;
    }

    // ICCCM: the window manager is the one client that redirects the root's
    // substructure.
    bool wmRunning() {
        if (wmRuns < 0) {
            XWindowAttributes attrs;
            wmRuns = XGetWindowAttributes(dpy, root, &attrs) && (attrs.all_event_masks & SubstructureRedirectMask);
        }
        return wmRuns == 1;
    }

    // A window that makes its process an application: one the window manager
    // manages (shown or iconified), a marker window, or, with no window
    // manager, a mapped top-level one. Toolkits' unmapped leader windows and
    // the window manager's own frames count for nothing.
    bool eligible(Window w, bool topLevel) {
        WinInfo& i = info(w);
        if (!i.candidate) return false;
        if (i.marker) return true;
        const long s = state(w, i);
        if (s == kNormal || s == kIconic) return true;
        return s == kNoState && topLevel && i.mapped && !wmRunning();
    }

    // The windows that make their process an application, in a stable order:
    // the window manager's client list, then the root's own children.
    std::vector<Window> candidates() {
        drainEvents();
        if (!listStale) return walked;
        listStale = false; // an event from here on makes the next walk look again
        wmRuns = -1;
        std::vector<Window> order;
        for (unsigned long w : longs(root, atom[NetClientList], XA_WINDOW, 1 << 16))
            order.push_back(static_cast<Window>(w));
        const auto listed = static_cast<std::ptrdiff_t>(order.size());
        Window r = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (XQueryTree(dpy, root, &r, &parent, &kids, &n)) {
            order.insert(order.end(), kids, kids + n);
            if (kids) XFree(kids);
        }
        const std::unordered_set<Window> topLevel(order.begin() + listed, order.end());
        std::unordered_set<Window> seen;
        std::vector<Window> out;
        for (Window w : order) {
            if (!seen.insert(w).second) continue;
            if (eligible(w, topLevel.count(w) != 0)) out.push_back(w);
        }
        for (auto it = cache.begin(); it != cache.end();) { // windows that are gone
            auto next = std::next(it);
            if (!seen.count(it->first)) dropWindow(it);
            it = next;
        }
        // Only processes with a window keep their facts (and their pidfd).
        std::unordered_set<pid_t> withWindows{own};
        for (const auto& [w, i] : cache) withWindows.insert(i.pid);
        for (auto it = procs.begin(); it != procs.end();) {
            auto next = std::next(it);
            if (!withWindows.count(it->first)) forget(it->first);
            it = next;
        }
        walked = out;
        return out;
    }

    std::vector<Window> windowsOf(pid_t pid) {
        std::vector<Window> out;
        for (Window w : candidates())
            if (info(w).pid == pid) out.push_back(w);
        return out;
    }

    long stateOf(Window w) { return state(w, info(w)); }

    bool shown(Window w) {
        long s = stateOf(w);
        if (s != kNoState) return s == kNormal;
        return info(w).mapped; // no window manager: mapped means shown
    }

    Window activeWindow() {
        drainEvents();
        if (!activeKnown) {
            auto a = longs(root, atom[NetActiveWindow], XA_WINDOW);
            active = a.empty() ? 0 : static_cast<Window>(a[0]);
            activeKnown = true;
        }
        return active;
    }

    // A process of this user that still runs.
    std::optional<ProcInfo> ownedProcess(pid_t pid, bool checked = false) {
        auto p = process(pid, checked);
        if (p && pid != own && p->uid != uid) return std::nullopt;
        return p;
    }

    void rootMessage(Window w, Atom type, long l0, long l1, long l2) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = l0;
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }

    void activate(Window w) { rootMessage(w, atom[NetActiveWindow], 2 /* pager: honoured */, CurrentTime, 0); }

    std::string nameFor(pid_t pid, const std::string& cls, const std::string& path) {
        if (pid == own && marker) return markerClass;
        if (!cls.empty()) return cls;
        // The executable's file name; the kernel's short name (which the
        // program may change at any time) only when the executable is unknown.
        return path.empty() ? procfs::exeName(pid) : path.substr(path.rfind('/') + 1);
    }

    DesktopProcess entry(pid_t pid, const std::string& cls, const std::string& path) {
        return DesktopProcess{static_cast<int32_t>(pid), nameFor(pid, cls, path), path};
    }
};

LinuxDesktop::LinuxDesktop(const std::string& displayName) : d_(std::make_unique<Impl>()) {
    d_->open(displayName);
    const char* env = std::getenv("DISPLAY");
    ownDisplay_ = !displayName.empty() ? displayName : env ? env : "";
}

LinuxDesktop::~LinuxDesktop() { d_->close(); }

bool LinuxDesktop::hasDisplay() const { return d_->live(); }

std::vector<DesktopProcess> LinuxDesktop::applications() {
    std::string ownClass;
    std::map<pid_t, std::string> others; // ascending pid: a stable order
    if (d_->live()) {
        for (Window w : d_->candidates()) {
            const auto& i = d_->info(w);
            std::string& cls = i.pid == d_->own ? ownClass : others[i.pid];
            if (cls.empty()) cls = i.cls;
        }
    }
    std::vector<pid_t> pids;
    for (const auto& [pid, cls] : others) pids.push_back(pid);
    d_->forgetEnded(pids);
    std::vector<DesktopProcess> out;
    auto self = d_->process(d_->own, true);
    out.push_back(d_->entry(d_->own, ownClass, self ? self->path : procfs::exePath(d_->own)));
    for (auto& [pid, cls] : others)
        if (pid != d_->own)
            if (auto p = d_->ownedProcess(pid, true)) out.push_back(d_->entry(pid, cls, p->path));
    return out;
}

std::optional<DesktopProcess> LinuxDesktop::application(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    std::string cls;
    bool found = pid == d_->own;
    if (d_->live()) {
        for (Window w : d_->windowsOf(pid)) {
            found = true;
            if (cls.empty()) cls = d_->info(w).cls;
        }
    }
    if (!found) return std::nullopt;
    auto p = d_->ownedProcess(pid);
    if (!p) return std::nullopt;
    return d_->entry(pid, cls, p->path);
}

bool LinuxDesktop::isRunning(int32_t pid) { return pid > 0 && d_->running(pid); }

std::vector<int32_t> LinuxDesktop::userProcessesNamed(const std::string& name) {
    const auto pids = procfs::processesNamed(name, ::getuid());
    return {pids.begin(), pids.end()};
}

std::optional<std::string> LinuxDesktop::processDisplay(int32_t pid) {
    return procfs::environValue(pid, "DISPLAY");
}

std::optional<int32_t> LinuxDesktop::handOverOwner(int32_t pid) {
    // What the program was started with: its own dropping of the variable
    // later leaves the environment it was given as it was.
    const auto value = procfs::environValue(pid, kHandOverOwnerVariable);
    if (!value || value->empty() || value->size() > 10 || (*value)[0] == '0') return std::nullopt;
    int64_t owner = 0;
    for (char c : *value) {
        if (c < '0' || c > '9') return std::nullopt;
        owner = owner * 10 + (c - '0');
    }
    if (owner > INT32_MAX) return std::nullopt;
    return int32_t(owner);
}

std::string LinuxDesktop::ownDisplay() const { return ownDisplay_; }

int32_t LinuxDesktop::ownProcess() { return d_->own; }

int32_t LinuxDesktop::activeWindowProcess() {
    if (!d_->live()) return 0;
    d_->drainEvents();
    Window w = d_->activeWindow();
    if (!w) return 0;
    return d_->eligible(w, false) && d_->ownedProcess(d_->info(w).pid) ? d_->info(w).pid : 0;
}

int32_t LinuxDesktop::frontProcess() {
    // While no application's window is active (the desktop, a panel), the
    // last front application stays in front, as long as it runs.
    if (pid_t active = activeWindowProcess()) d_->lastFront = active;
    if (d_->lastFront && d_->lastFront != d_->own && !d_->running(d_->lastFront)) d_->lastFront = 0;
    return d_->lastFront ? d_->lastFront : d_->own;
}

bool LinuxDesktop::isVisible(int32_t pid) {
    if (!d_->live()) return false;
    for (Window w : d_->windowsOf(pid))
        if (d_->shown(w)) return true;
    return false;
}

void LinuxDesktop::hideProcess(int32_t pid) {
    if (!d_->live()) return;
    for (Window w : d_->windowsOf(pid))
        if (d_->shown(w)) XIconifyWindow(d_->dpy, w, d_->screen);
    XFlush(d_->dpy);
}

void LinuxDesktop::showProcess(int32_t pid, bool activate) {
    if (!d_->live()) return;
    Window before = activate ? 0 : d_->activeWindow();
    Window first = 0;
    bool mapped = false;
    for (Window w : d_->windowsOf(pid)) {
        // Windows the program withdrew itself (never shown, or closed) stay as they are.
        long s = d_->stateOf(w);
        if (s == kIconic) {
            XMapWindow(d_->dpy, w);
            mapped = true;
        }
        if ((s == kIconic || s == kNormal) && !first) first = w;
    }
    if (activate && first)
        d_->activate(first);
    else if (!activate && mapped && before)
        d_->activate(before); // a window manager may focus what was mapped: give the front back
    XFlush(d_->dpy);
}

bool LinuxDesktop::requestQuit(int32_t pid) {
    if (!d_->live() || pid == d_->own) return false;
    std::vector<Window> all = d_->windowsOf(pid), managed;
    for (Window w : all)
        if (long s = d_->stateOf(w); s == kNormal || s == kIconic) managed.push_back(w);
    const bool haveWm = !d_->longs(d_->root, d_->atom[Impl::NetSupportingWmCheck], XA_WINDOW).empty();
    bool asked = false;
    for (Window w : managed.empty() ? all : managed) {
        if (d_->info(w).deletes) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = d_->atom[Impl::WmProtocols];
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = static_cast<long>(d_->atom[Impl::WmDeleteWindow]);
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(d_->dpy, w, False, NoEventMask, &ev);
            asked = true;
        } else if (haveWm && !managed.empty()) {
            d_->rootMessage(w, d_->atom[Impl::NetCloseWindow], CurrentTime, 2, 0);
            asked = true;
        }
    }
    XFlush(d_->dpy);
    return asked;
}

bool LinuxDesktop::ownFrontmost() { return d_->live() && activeWindowProcess() == d_->own; }

void LinuxDesktop::setOwnFrontmost(bool front) {
    if (front) showProcess(d_->own, true);
}

KeyboardState LinuxDesktop::keyboard() {
    KeyboardState k;
    if (!d_->live()) return k;
    d_->drainEvents();
    // Keys held set the base modifiers; Caps Lock is a locked one.
    XkbStateRec state{};
    if (XkbGetState(d_->dpy, XkbUseCoreKbd, &state) != Success) return k;
    k.shift = (state.base_mods & ShiftMask) != 0;
    k.command = (state.base_mods & ControlMask) != 0;
    k.capsLock = (state.locked_mods & LockMask) != 0;
    return k;
}

bool LinuxDesktop::periodKeyDown() {
    if (!d_->live()) return false;
    d_->drainEvents();
    char keys[32] = {};
    XQueryKeymap(d_->dpy, keys);
    KeyCode c = XKeysymToKeycode(d_->dpy, XK_period);
    return c != 0 && (keys[c / 8] & (1 << (c % 8))) != 0;
}

uint64_t LinuxDesktop::idleNanoseconds() {
    if (!d_->live() || !d_->saverInfo) return 0;
    if (!XScreenSaverQueryInfo(d_->dpy, d_->root, d_->saverInfo)) return 0;
    return static_cast<uint64_t>(d_->saverInfo->idle) * 1000000ull;
}

void LinuxDesktop::keepAwake() {
    if (!d_->live()) return;
    XResetScreenSaver(d_->dpy);
    XFlush(d_->dpy);
}

std::optional<CpuTicks> LinuxDesktop::cpuTicks() { return procfs::readCpuTicks(); }

namespace {
std::optional<passwd> ownAccount(std::vector<char>& buf) {
    buf.resize(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    return pw;
}
} // namespace

std::string LinuxDesktop::userShortName() {
    std::vector<char> buf;
    auto pw = ownAccount(buf);
    return pw && pw->pw_name ? pw->pw_name : "";
}

std::string LinuxDesktop::userLongName() {
    std::vector<char> buf;
    auto pw = ownAccount(buf);
    if (!pw) return {};
    std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
    gecos = gecos.substr(0, gecos.find(',')); // the full name is the first GECOS field
    return gecos.empty() ? std::string(pw->pw_name ? pw->pw_name : "") : gecos;
}

void LinuxDesktop::createApplicationMarker(const std::string& windowClass) {
    if (!d_->live() || d_->marker) return;
    Display* dpy = d_->dpy;
    Window w = XCreateSimpleWindow(dpy, d_->root, 0, 0, 1, 1, 0, 0, 0);
    long pid = d_->own;
    XChangeProperty(dpy, w, d_->atom[Impl::NetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XChangeProperty(dpy, w, d_->atom[Impl::Marker], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    std::string instance = windowClass;
    std::transform(instance.begin(), instance.end(), instance.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    XClassHint hint;
    hint.res_name = instance.data();
    hint.res_class = const_cast<char*>(windowClass.c_str());
    XSetClassHint(dpy, w, &hint);
    XStoreName(dpy, w, windowClass.c_str());
    char* host = d_->host.data();
    XTextProperty machine{};
    if (XStringListToTextProperty(&host, 1, &machine)) {
        XSetWMClientMachine(dpy, w, &machine);
        XFree(machine.value);
    }
    XFlush(dpy);
    d_->marker = w;
    d_->markerClass = windowClass;
}

StopMemory LinuxDesktop::rememberStopped(int32_t pid) {
    switch (tryGuardStopped(pid)) {
    case GuardOutcome::Guarded: return StopMemory::Kept;
    case GuardOutcome::NoRoom: return StopMemory::NoRoom;
    case GuardOutcome::Gone: break;
    }
    return StopMemory::Gone;
}
void LinuxDesktop::forgetStopped(int32_t pid) { unguardStopped(pid); }
std::vector<int32_t> LinuxDesktop::rememberedStopped() {
    const auto pids = guardedStopped();
    return {pids.begin(), pids.end()};
}
void LinuxDesktop::resumeRemembered() { resumeGuardedStopped(); }

} // namespace fw::linux_backend
