// A tiny X11 client for the desktop integration tests: one top-level window
// carrying _NET_WM_PID and the WM_CLASS given on the command line.
//   --class NAME     the class name (default: the program's file name, as
//                    when a bundle's executable is started without arguments)
//   --burn N         N extra threads that burn CPU
//   --threads N      N extra threads that only wait
//   --refuse-close   ignore WM_DELETE_WINDOW (default: exit on it)
//   --dock           mark the window as a dock (panels are no applications)
//   --desktop        mark the window as the desktop
//   --no-pid         set no _NET_WM_PID (as Tk and Xaw programs)
//   --unmapped       never map the window: a toolkit's client-leader window
//   --marker ATOM    carry the application marker property ATOM
//   --override       an override-redirect window (menus, tooltips)
//   --exec-on-close PROGRAM CLASS
//                    on WM_DELETE_WINDOW, close the display and become
//                    PROGRAM --class CLASS under the same pid
// Prints "ready" on stdout once the window is mapped, or made when unmapped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    std::string cls;
    int burn = 0, idleThreads = 0;
    bool refuse = false, noPid = false, unmapped = false, override = false;
    std::string type, marker, execProgram, execClass;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--class" && i + 1 < argc) cls = argv[++i];
        else if (a == "--burn" && i + 1 < argc) burn = std::atoi(argv[++i]);
        else if (a == "--threads" && i + 1 < argc) idleThreads = std::atoi(argv[++i]);
        else if (a == "--refuse-close") refuse = true;
        else if (a == "--dock") type = "_NET_WM_WINDOW_TYPE_DOCK";
        else if (a == "--desktop") type = "_NET_WM_WINDOW_TYPE_DESKTOP";
        else if (a == "--no-pid") noPid = true;
        else if (a == "--unmapped") unmapped = true;
        else if (a == "--marker" && i + 1 < argc) marker = argv[++i];
        else if (a == "--override") override = true;
        else if (a == "--exec-on-close" && i + 2 < argc) {
            execProgram = argv[++i];
            execClass = argv[++i];
        }
    }
    if (cls.empty()) {
        cls = argv[0];
        cls = cls.substr(cls.rfind('/') + 1);
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy || cls.empty()) return 2;
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 200, 100, 0, 0, 0xffffff);
    long pid = getpid();
    if (!noPid)
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
    if (!marker.empty())
        XChangeProperty(dpy, w, XInternAtom(dpy, marker.c_str(), False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
    if (override) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        XChangeWindowAttributes(dpy, w, CWOverrideRedirect, &attrs);
    }
    std::string instance = "client";
    XClassHint hint{instance.data(), cls.data()};
    XSetClassHint(dpy, w, &hint);
    XStoreName(dpy, w, cls.c_str());
    Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, w, &del, 1);
    if (!type.empty()) {
        Atom value = XInternAtom(dpy, type.c_str(), False);
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    }
    XSelectInput(dpy, w, StructureNotifyMask);
    if (unmapped) {
        XSync(dpy, False);
        std::printf("ready\n");
        std::fflush(stdout);
    } else {
        XMapWindow(dpy, w);
    }
    std::vector<std::thread> burners;
    std::atomic<bool> stop{false};
    for (int i = 0; i < burn; ++i)
        burners.emplace_back([&] {
            volatile unsigned long x = 0;
            while (!stop) x = x + 1;
        });
    for (int i = 0; i < idleThreads; ++i)
        burners.emplace_back([&] {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    bool announced = false;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify && !announced) {
            std::printf("ready\n");
            std::fflush(stdout);
            announced = true;
        } else if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == del && !refuse) {
            stop = true;
            for (auto& t : burners) t.join();
            XCloseDisplay(dpy);
            if (!execProgram.empty()) {
                // The test stopped reading: "ready" must not meet a closed pipe.
                const int null = ::open("/dev/null", O_WRONLY);
                if (null >= 0) ::dup2(null, 1);
                char* args[] = {execProgram.data(), const_cast<char*>("--class"), execClass.data(), nullptr};
                ::execv(args[0], args);
                return 3;
            }
            return 0;
        }
    }
}
