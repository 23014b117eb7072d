// The Linux desktop backend and the host-tool stand-ins, for real: each test
// runs its own Xvfb (no TCP) with openbox, and acts only on the clients it
// started itself.
// gtest first: Xlib defines None, Bool, Status as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/helpers/x_requests.h"
#include "tests/helpers/xvfb.h"
#include "platform/FolderItem.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/linux/ProcFs.h"
#include "tests/helpers/accounts.h"
#include "tests/helpers/skip_or_fail.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using fw::linux_backend::LinuxDesktop;
namespace procfs = fw::linux_backend::procfs;

const std::string kParts = VELLORAN_PARTS_DIR;

// The bound holds on a loaded machine; a state that comes returns at once.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

struct Spawned {
    pid_t pid = -1;
    int out = -1; // the child's stdout, when captured
};

// A private X display with a window manager, and every process the test starts.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testhelp::Xvfb x = testhelp::startXvfb();
        if (x.pid > 0) started_.push_back(x.pid);
        xvfb_ = x.pid;
        ASSERT_FALSE(x.display.empty()) << "Xvfb gave no display";
        display_ = x.display;
        probe_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(probe_, nullptr);
        XSetIOErrorExitHandler(probe_, [](Display*, void*) {}, nullptr);
        if (windowManager_) startWindowManager();
        desktop_ = std::make_shared<LinuxDesktop>(display_);
        fw::Services s;
        s.desktop = desktop_;
        previous_ = fw::installServices(s);
    }

    void startWindowManager() {
        spawn({"/usr/bin/openbox", "--sm-disable"});
        Atom check = XInternAtom(probe_, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(waitFor([&] { return !windowList(DefaultRootWindow(probe_), check).empty(); }))
            << "openbox did not start";
        // openbox may drop map requests made while it starts: wait until it
        // manages a window of our own before any client comes.
        Atom clients = XInternAtom(probe_, "_NET_CLIENT_LIST", False);
        Window w = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 10, 10, 0, 0, 0);
        ASSERT_TRUE(waitFor([&] {
            XMapWindow(probe_, w);
            XSync(probe_, False);
            return !windowList(DefaultRootWindow(probe_), clients).empty();
        })) << "openbox manages no window";
        XDestroyWindow(probe_, w);
        XSync(probe_, False);
        ASSERT_TRUE(waitFor([&] { return windowList(DefaultRootWindow(probe_), clients).empty(); }));
    }

    void TearDown() override {
        fw::installServices(previous_);
        desktop_.reset();
        if (probe_) XCloseDisplay(probe_);
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
            ::kill(*it, SIGKILL);
            ::waitpid(*it, nullptr, 0);
        }
        for (pid_t pid : detached_) ::kill(pid, SIGKILL);
        if (!strangerDir_.empty()) sh("rm -rf " + fw::ShellQuote(strangerDir_));
    }

    std::vector<unsigned long> windowList(Window w, Atom prop) {
        std::vector<unsigned long> out;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(probe_, w, prop, 0, 1024, False, AnyPropertyType, &type, &format, &n, &after,
                               &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
        if (data) XFree(data);
        return out;
    }

    pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& = {}, bool capture = false,
                int keepFd = -1, int* outFd = nullptr) {
        (void)keepFd; // inherited: made without O_CLOEXEC
        int out = -1;
        const pid_t pid = testhelp::spawnOnDisplay(args, display_, capture ? &out : nullptr);
        EXPECT_GT(pid, 0) << args[0];
        if (capture && outFd) *outFd = out;
        if (pid > 0) started_.push_back(pid); // never kill(-1, ...) at the end
        return pid;
    }

    enum class As { Self, OwnPidNamespace, OtherUser };

    // Starts the test client and waits until it has made its window. The pid
    // is the client's own as this machine sees it, also when it runs in a
    // pid namespace of its own (as sandboxed programs do).
    pid_t startClient(const std::string& cls, std::vector<std::string> extra = {}, As as = As::Self) {
        std::vector<std::string> args;
        if (as == As::OwnPidNamespace) args = {"/usr/bin/unshare", "--pid", "--fork", "--kill-child"};
        if (as == As::OtherUser) {
            const passwd* nobody = ::getpwnam("nobody");
            const std::string uid = std::to_string(nobody ? nobody->pw_uid : 65534);
            const std::string gid = std::to_string(nobody ? nobody->pw_gid : 65534);
            args = {"/usr/bin/setpriv", "--reuid", uid, "--regid", gid, "--clear-groups"};
        }
        args.push_back(as == As::OtherUser ? strangerClient() : VELLORAN_TEST_CLIENT);
        args.insert(args.end(), {"--class", cls});
        args.insert(args.end(), extra.begin(), extra.end());
        int out = -1;
        pid_t pid = spawn(args, {}, true, -1, &out);
        std::string line;
        char c;
        pollfd p{out, POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0 && ::read(out, &c, 1) == 1 && c != '\n') line += c;
        ::close(out);
        int st = 0;
        EXPECT_EQ(line, "ready") << cls << " exited: " << (::waitpid(pid, &st, WNOHANG) == pid ? st : -1);
        if (as == As::OwnPidNamespace) {
            std::string children;
            std::ifstream(std::string("/proc/") + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children") >>
                children;
            pid = std::atoi(children.c_str());
            detached_.push_back(pid);
        }
        return pid;
    }

    // The same, and waits until the window manager took the window in.
    pid_t client(const std::string& cls, std::vector<std::string> extra = {}) {
        pid_t pid = startClient(cls, std::move(extra));
        waitFor([&] { return desktop_->application(pid).has_value() && desktop_->isVisible(pid); }, 2000ms);
        return pid;
    }

    // A copy of the client that any user may run: the build folder may be
    // closed to others.
    std::string strangerClient() {
        if (strangerDir_.empty()) {
            char dir[] = "/tmp/velloran-stranger-XXXXXX";
            if (!::mkdtemp(dir)) return {};
            strangerDir_ = dir;
            ::chmod(dir, 0755);
            sh("cp " + fw::ShellQuote(VELLORAN_TEST_CLIENT) + " " + fw::ShellQuote(strangerDir_ + "/client") +
               " && chmod 0755 " + fw::ShellQuote(strangerDir_ + "/client"));
        }
        return strangerDir_ + "/client";
    }

    // Makes a window the active one, as the window manager does when the
    // user clicks it.
    void activateWindow(Window w) { testhelp::requestActivation(probe_, w); }

    Window activeWindow() {
        auto a = windowList(DefaultRootWindow(probe_), XInternAtom(probe_, "_NET_ACTIVE_WINDOW", False));
        return a.empty() ? 0 : static_cast<Window>(a[0]);
    }

    // The client's one window, found by its class.
    Window windowOfClass(const std::string& cls) {
        Window r = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        std::vector<Window> all;
        std::function<void(Window)> walkTree = [&](Window w) {
            if (!XQueryTree(probe_, w, &r, &parent, &kids, &n)) return;
            std::vector<Window> children(kids, kids + n);
            if (kids) XFree(kids);
            for (Window c : children) {
                all.push_back(c);
                walkTree(c);
            }
        };
        walkTree(DefaultRootWindow(probe_));
        for (Window w : all) {
            XClassHint hint{};
            if (!XGetClassHint(probe_, w, &hint)) continue;
            const bool match = hint.res_class && cls == hint.res_class;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            if (match) return w;
        }
        return 0;
    }

    struct Result {
        int status = -1;
        std::string output;
    };
    // Runs a command line through /bin/sh, as the product's shell does.
    Result sh(const std::string& command) {
        int out = -1;
        std::vector<std::string> args{"/bin/sh", "-c", command + " 2>&1"};
        pid_t pid = spawn(args, {}, true, -1, &out);
        Result r;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out, buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
        ::close(out);
        int status = 0;
        ::waitpid(pid, &status, 0);
        started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    std::string osascriptVisible(const std::string& name, bool visible) {
        std::string literal;
        for (char c : name) {
            if (c == '\\' || c == '"') literal += '\\';
            literal += c;
        }
        std::string statement = "tell application \"System Events\" to set visible of application process \"" +
                                literal + "\" to " + (visible ? "true" : "false");
        return kParts + "/osascript -e " + fw::ShellQuote(statement);
    }

    bool exited(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
            return true;
        }
        return false;
    }

    std::string display_;
    Display* probe_ = nullptr;
    std::shared_ptr<LinuxDesktop> desktop_;
    fw::Services previous_;
    std::vector<pid_t> started_;
    std::vector<pid_t> detached_;
    pid_t xvfb_ = -1;
    bool windowManager_ = true;
    std::string strangerDir_;
};

// The same display with no window manager running.
class BareDesktopTest : public DesktopTest {
protected:
    BareDesktopTest() { windowManager_ = false; }
};

std::vector<std::pair<int32_t, std::string>> walk() {
    std::vector<std::pair<int32_t, std::string>> out;
    fw::ProcessMBS p;
    p.GetFirstProcess();
    do out.emplace_back(p.ProcessID(), p.Name());
    while (p.GetNextProcess());
    return out;
}

} // namespace

// Which clients make an application, and under which process: the one the X
// server names, not the pid a client writes (pid 1 from a pid namespace of
// its own would be the host's init; Tk and Xaw programs write none).
TEST_F(DesktopTest, CursorListsTheManagedWindowsOfThisUsersProcesses) {
    desktop_->createApplicationMarker("Velloran");
    struct Case {
        std::string cls;
        std::vector<std::string> extra;
        As as;
        bool listed;
    };
    const std::vector<Case> cases{
        {"Leader", {"--unmapped"}, As::Self, false},  // a toolkit's client leader: no managed window
        {"Panel", {"--dock"}, As::Self, false},
        {"Desktop", {"--desktop"}, As::Self, false},
        {"Menu", {"--override"}, As::Self, false},
        {"Stranger", {}, As::OtherUser, false},
        {"Alpha", {}, As::Self, true},
        {"Xaw", {"--no-pid"}, As::Self, true},
        {"Sandboxed", {}, As::OwnPidNamespace, true},
        {"Engine", {"--unmapped", "--marker", fw::linux_backend::kApplicationMarkerProperty}, As::Self, true},
    };
    // The clients that must stay unlisted start first: once the later ones
    // are managed, the window manager has dealt with them as well.
    std::vector<std::pair<int32_t, std::string>> expected{{::getpid(), "Velloran"}};
    pid_t alpha = 0;
    for (const Case& c : cases) {
        pid_t pid = startClient(c.cls, c.extra, c.as);
        ASSERT_GT(pid, 0) << c.cls;
        if (c.listed) expected.emplace_back(pid, c.cls);
        if (c.cls == "Alpha") alpha = pid;
    }
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_TRUE(waitFor([&] { return walk() == expected; })) << "listed: " << ::testing::PrintToString(walk());
    fw::ProcessMBS p;
    p.GetFirstProcess();
    while (p.ProcessID() != alpha && p.GetNextProcess()) {
    }
    EXPECT_EQ(p.Path(), VELLORAN_TEST_CLIENT);
    // A client that ended is no longer listed; nothing fails.
    ::kill(alpha, SIGKILL);
    exited(alpha);
    expected.erase(std::find(expected.begin(), expected.end(), std::make_pair(int32_t(alpha), std::string("Alpha"))));
    EXPECT_TRUE(waitFor([&] { return walk() == expected; }));
}

TEST_F(BareDesktopTest, WithoutAWindowManagerMappedTopLevelWindowsCount) {
    pid_t leader = startClient("Leader", {"--unmapped"});
    pid_t plain = startClient("Plain");
    pid_t xaw = startClient("Xaw", {"--no-pid"});
    std::vector<std::pair<int32_t, std::string>> expected{{::getpid(), procfs::exeName(::getpid())},
                                                           {plain, "Plain"},
                                                           {xaw, "Xaw"}};
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(walk(), expected);
    EXPECT_FALSE(desktop_->application(leader).has_value());
    EXPECT_TRUE(desktop_->isVisible(plain));
    // Unmapped by its program, a window no longer counts.
    XUnmapWindow(probe_, windowOfClass("Plain"));
    XSync(probe_, False);
    EXPECT_TRUE(waitFor([&] { return !desktop_->application(plain).has_value(); }));
}

// The desktop or a panel taking the focus is no change of application: the
// last front application stays in front.
// What the desktop keeps between walks of a window and of its process goes
// as soon as it may be wrong: a window withdrawn and given back, another
// program run under the same pid (exec), a process ended but not reaped.
TEST_F(DesktopTest, KeptFactsFollowTheWindowsAndTheProcesses) {
    const std::string other = strangerClient(); // the same program under another path
    pid_t a = client("Alpha", {"--exec-on-close", other, "Reborn"});
    auto listedAs = [&](pid_t pid) {
        for (const auto& p : desktop_->applications())
            if (p.pid == pid) return p.name + " " + p.path;
        return std::string();
    };
    EXPECT_EQ(listedAs(a), std::string("Alpha ") + VELLORAN_TEST_CLIENT);

    // Withdrawn by another client, the window manager lets go of it.
    const Window w = windowOfClass("Alpha");
    XUnmapWindow(probe_, w);
    XSync(probe_, False);
    EXPECT_TRUE(waitFor([&] { return listedAs(a).empty() && !desktop_->application(a); }));
    EXPECT_TRUE(desktop_->isRunning(a));
    XMapWindow(probe_, w);
    XSync(probe_, False);
    EXPECT_TRUE(waitFor([&] { return !listedAs(a).empty() && desktop_->application(a); }));

    ASSERT_TRUE(desktop_->requestQuit(a)); // the client closes its display and runs the copy
    EXPECT_TRUE(waitFor([&] { return listedAs(a) == "Reborn " + other; })) << listedAs(a);
    const auto reborn = desktop_->application(a);
    ASSERT_TRUE(reborn);
    EXPECT_EQ(reborn->path, other);
    EXPECT_TRUE(desktop_->isRunning(a));

    ::kill(a, SIGKILL); // a zombie until reaped
    EXPECT_TRUE(waitFor([&] { return !desktop_->isRunning(a); }));
    EXPECT_TRUE(waitFor([&] { return listedAs(a).empty() && !desktop_->application(a); }));
}

// A pidfd is kept for at most a quarter of the open-file limit's processes:
// the others' facts come from /proc, and the program's own files still open.
TEST_F(DesktopTest, KeptProcessDescriptorsStayWithinAQuarterOfTheOpenFileLimit) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 40; // 10 kept
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    auto capped = std::make_shared<LinuxDesktop>(display_);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < 12; ++i) pids.push_back(client("Kept" + std::to_string(i)));
    auto pidfds = [] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec))
            if (std::filesystem::read_symlink(e.path(), ec).string() == "anon_inode:[pidfd]") ++n;
        return n;
    };
    const int before = pidfds();
    size_t listed = 0;
    for (const auto& p : capped->applications())
        listed += size_t(std::count(pids.begin(), pids.end(), p.pid));
    EXPECT_EQ(listed, pids.size());
    EXPECT_LE(pidfds() - before, 10);
}

// A pid the kernel gives to another program right after its first owner
// ended (forced through ns_last_pid, which needs root) names the new program.
TEST_F(DesktopTest, APidTakenOverByAnotherProgramNamesTheNewOne) {
    if (::access("/proc/sys/kernel/ns_last_pid", W_OK) != 0) VELLORAN_SKIP_OR_FAIL("ns_last_pid is not writable");
    const pid_t a = client("First");
    ASSERT_TRUE(desktop_->application(a));
    EXPECT_EQ(desktop_->application(a)->name, "First");
    ASSERT_TRUE(desktop_->isRunning(a));
    ::kill(a, SIGKILL);
    ::waitpid(a, nullptr, 0);
    started_.erase(std::remove(started_.begin(), started_.end(), a), started_.end());
    const std::string other = strangerClient();
    pid_t b = 0;
    int out = -1; // open while the client runs: it writes "ready"
    for (int attempt = 0; attempt < 20 && b != a; ++attempt) {
        if (b > 0) { // another process of the machine took the pid first
            ::kill(b, SIGKILL);
            ::waitpid(b, nullptr, 0);
            ::close(out);
        }
        std::ofstream("/proc/sys/kernel/ns_last_pid") << a - 1;
        b = spawn({other, "--class", "Second"}, {}, true, -1, &out);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{out};
    if (b != a) VELLORAN_SKIP_OR_FAIL("the pid went elsewhere every time");
    EXPECT_TRUE(waitFor([&] { return desktop_->application(a) && desktop_->application(a)->name == "Second"; }));
    const auto second = desktop_->application(a);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, other);
    EXPECT_TRUE(desktop_->isRunning(a));
}

TEST_F(DesktopTest, DesktopOrPanelBecomingActiveKeepsTheFrontApplication) {
    pid_t alpha = client("Alpha");
    startClient("Desktop", {"--desktop"});
    startClient("Panel", {"--dock"});
    pid_t beta = client("Beta"); // managed last: the two above are too
    for (const std::string cls : {"Desktop", "Panel"}) {
        SCOPED_TRACE(cls);
        activateWindow(windowOfClass("Alpha"));
        ASSERT_TRUE(waitFor([&] { return desktop_->frontProcess() == alpha; }));
        Window w = windowOfClass(cls);
        activateWindow(w);
        ASSERT_TRUE(waitFor([&] { return activeWindow() == w; }));
        EXPECT_EQ(desktop_->frontProcess(), alpha);
    }
    activateWindow(windowOfClass("Beta"));
    EXPECT_TRUE(waitFor([&] { return desktop_->frontProcess() == beta; }));
}

TEST_F(DesktopTest, FrontFollowsActivationAndHideShowChangeTheWindowState) {
    pid_t a = client("Alpha");
    pid_t b = client("Beta");
    fw::ProcessMBS p;
    auto front = [&] {
        p.GetFrontProcess();
        return p.ProcessID();
    };
    desktop_->showProcess(a, true);
    EXPECT_TRUE(waitFor([&] { return front() == a; }));
    desktop_->showProcess(b, true);
    EXPECT_TRUE(waitFor([&] { return front() == b; }));
    EXPECT_EQ(p.Name(), "Beta");

    desktop_->hideProcess(a);
    EXPECT_TRUE(waitFor([&] { return !desktop_->isVisible(a); }));
    desktop_->showProcess(a, true);
    EXPECT_TRUE(waitFor([&] { return desktop_->isVisible(a) && front() == a; }));
}

TEST_F(DesktopTest, QuitRequestEndsAClientThatAcceptsIt) {
    pid_t yes = client("Yes");
    pid_t no = client("No", {"--refuse-close"});
    EXPECT_TRUE(desktop_->requestQuit(yes));
    EXPECT_TRUE(desktop_->requestQuit(no));
    EXPECT_TRUE(waitFor([&] { return exited(yes); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(exited(no));
    // To its own process a quit request is the framework's Quit.
    int quits = 0;
    desktop_->setOwnQuitHandler([&] { ++quits; });
    fw::ProcessMBS self;
    self.GetCurrentProcess();
    EXPECT_EQ(self.QuitProcess(), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(DesktopTest, KeyboardAndIdleTimeFollowSyntheticInput) {
    auto key = [&](KeySym sym, bool down) {
        XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, sym), down, CurrentTime);
        XSync(probe_, False);
    };
    key(XK_Shift_L, true);
    EXPECT_TRUE(desktop_->keyboard().shift);
    key(XK_Shift_L, false);
    EXPECT_FALSE(desktop_->keyboard().shift);
    key(XK_Control_L, true);
    key(XK_period, true);
    EXPECT_TRUE(desktop_->keyboard().command);
    EXPECT_TRUE(desktop_->periodKeyDown());
    key(XK_period, false);
    key(XK_Control_L, false);
    key(XK_Caps_Lock, true);
    key(XK_Caps_Lock, false);
    EXPECT_TRUE(desktop_->keyboard().capsLock);
    key(XK_Caps_Lock, true);
    key(XK_Caps_Lock, false);
    EXPECT_FALSE(desktop_->keyboard().capsLock);

    std::this_thread::sleep_for(600ms);
    EXPECT_GE(desktop_->idleNanoseconds(), 400'000'000u);
    XTestFakeMotionEvent(probe_, -1, 100, 100, CurrentTime);
    XSync(probe_, False);
    EXPECT_LT(desktop_->idleNanoseconds(), 300'000'000u);
}

TEST_F(DesktopTest, WithoutADisplayOnlyItselfAndNoError) {
    LinuxDesktop none(":4999");
    EXPECT_FALSE(none.hasDisplay());
    auto apps = none.applications();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].pid, ::getpid());
    EXPECT_EQ(none.frontProcess(), ::getpid());
    none.hideProcess(::getpid());
    EXPECT_FALSE(none.requestQuit(1));
    EXPECT_EQ(none.idleNanoseconds(), 0u);
}

// Whether a process id still runs, as the process manager asks it after a kill.
TEST(LinuxProcesses, WhetherAProcessIdStillRuns) {
    fw::Services s;
    s.desktop = std::make_shared<LinuxDesktop>(":4999"); // no display needed
    fw::Services previous = fw::installServices(s);
    pid_t stopped = ::fork();
    if (stopped == 0) {
        ::pause();
        ::_exit(0);
    }
    ::kill(stopped, SIGSTOP);
    pid_t zombie = ::fork();
    if (zombie == 0) ::_exit(0);
    ASSERT_TRUE(waitFor([&] { return procfs::readStat(zombie) && procfs::readStat(zombie)->state == 'Z'; }));
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::thread thread([&] {
        tid = ::gettid();
        while (!done) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(waitFor([&] { return tid != 0; }));

    EXPECT_TRUE(fw::ProcessIsRunning(::getpid()));
    EXPECT_TRUE(fw::ProcessIsRunning(stopped)); // stopped is not ended
    EXPECT_TRUE(fw::ProcessIsRunning(1));       // another user's process runs too
    EXPECT_FALSE(fw::ProcessIsRunning(zombie)); // ended, only not reaped yet
    EXPECT_FALSE(fw::ProcessIsRunning(tid));    // /proc answers for a thread's id as well
    for (int32_t pid : {0, -1, 4194304, 9999999, INT32_MAX}) EXPECT_FALSE(fw::ProcessIsRunning(pid)) << pid;

    done = true;
    thread.join();
    ::kill(stopped, SIGKILL);
    ::waitpid(stopped, nullptr, 0);
    ::waitpid(zombie, nullptr, 0);
    EXPECT_FALSE(fw::ProcessIsRunning(stopped));
    fw::installServices(previous);
}

TEST_F(DesktopTest, ALostDisplayConnectionDoesNotEndTheProgram) {
    pid_t a = client("Alpha");
    ASSERT_EQ(walk().size(), 2u);
    ::kill(xvfb_, SIGKILL);
    ::waitpid(xvfb_, nullptr, 0);
    started_.erase(std::remove(started_.begin(), started_.end(), xvfb_), started_.end());
    // The next calls meet the broken connection and carry on as without a display.
    for (int i = 0; i < 3; ++i) {
        walk();
        desktop_->keyboard();
        desktop_->hideProcess(a);
    }
    EXPECT_FALSE(desktop_->hasDisplay());
    EXPECT_EQ(walk().size(), 1u);
    // Broken too: closing it only frees what it holds.
    XCloseDisplay(probe_);
    probe_ = nullptr;
}

TEST_F(DesktopTest, TopListsTheBurningClientFirst) {
    // Four burning threads: busier than any single-threaded process (a
    // compiler, say) or two-threaded one that shares the machine with the test.
    pid_t burner = client("Burner", {"--burn", "4"});
    auto r = sh(kParts + "/top -l 2 -n 11 -o cpu -stats pid,command,cpu -user `/usr/bin/whoami`");
    ASSERT_EQ(r.status, 0) << r.output;
    // The second sample: after its column header, the busiest process first.
    // Columns: pid (8), command (17), CPU share.
    size_t header = r.output.rfind("PID     COMMAND          %CPU\n");
    ASSERT_NE(header, std::string::npos) << r.output;
    std::istringstream rows(r.output.substr(header));
    std::string line;
    std::getline(rows, line);
    std::vector<std::pair<int, double>> ranked;
    while (std::getline(rows, line) && line.size() > 25)
        ranked.emplace_back(std::atoi(line.substr(0, 8).c_str()), std::atof(line.substr(25).c_str()));
    ASSERT_GE(ranked.size(), 2u) << r.output;
    // By rank, not by a fixed share a loaded machine may not give it.
    EXPECT_EQ(ranked[0].first, burner) << r.output;
    EXPECT_GT(ranked[0].second, ranked[1].second) << r.output;
    EXPECT_LT(ranked[0].second, 450.0) << r.output;

    auto bad = sh(kParts + "/top -user");
    EXPECT_NE(bad.output.find("/usr/bin/top usage:"), std::string::npos);
}

TEST_F(DesktopTest, OsascriptHidesAndShowsWithoutChangingTheFront) {
    pid_t gamma = client("Gamma");
    pid_t other = client("Other");
    desktop_->showProcess(other, true);
    ASSERT_TRUE(waitFor([&] { return desktop_->frontProcess() == other; }));

    EXPECT_EQ(sh(osascriptVisible("Gamma", false)).status, 0);
    EXPECT_TRUE(waitFor([&] { return !desktop_->isVisible(gamma); }));
    EXPECT_EQ(sh(osascriptVisible("gamma", true)).status, 0);
    EXPECT_TRUE(waitFor([&] { return desktop_->isVisible(gamma); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(desktop_->frontProcess(), other);

    // The process holding the active window is never hidden.
    EXPECT_EQ(sh(osascriptVisible("Other", false)).status, 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(desktop_->isVisible(other));

    auto bad = sh(kParts + "/osascript -e 'do shell script \"true\"'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.output.empty());
}

TEST_F(DesktopTest, OsascriptPassesAHostileNameThroughWithoutRunningIt) {
    char dir[] = "/tmp/velloran-osa-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string marker = std::string(dir) + "/ran";
    const std::string name = "It's \"odd\" \\ $(touch " + marker + ") `touch " + marker + "`";
    pid_t odd = client(name);
    ASSERT_EQ(desktop_->application(odd)->name, name);
    pid_t other = client("Other"); // holds the active window: odd may be hidden
    desktop_->showProcess(other, true);
    ASSERT_TRUE(waitFor([&] { return desktop_->activeWindowProcess() == other; }));
    auto r = sh(osascriptVisible(name, false));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(waitFor([&] { return !desktop_->isVisible(odd); }));
    struct stat st {};
    EXPECT_NE(::stat(marker.c_str(), &st), 0) << "a name ran a command";
    ::rmdir(dir);
}

TEST_F(DesktopTest, ReniceReachesEveryThreadAndKillStopsAndContinues) {
    pid_t burner = client("Burner", {"--burn", "3"});
    ASSERT_TRUE(waitFor([&] { return procfs::listTasks(burner).size() >= 4; }));
    auto r = sh(kParts + "/renice 7 " + std::to_string(burner));
    EXPECT_EQ(r.status, 0) << r.output;
    for (pid_t tid : procfs::listTasks(burner)) {
        auto s = procfs::readTaskStat(burner, tid);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->nice, 7) << "thread " << tid;
    }
    EXPECT_EQ(sh("/bin/kill -STOP " + std::to_string(burner)).status, 0);
    EXPECT_TRUE(waitFor([&] { return procfs::readStat(burner)->state == 'T'; }));
    EXPECT_EQ(sh("/bin/kill -CONT " + std::to_string(burner)).status, 0);
    EXPECT_TRUE(waitFor([&] { return procfs::readStat(burner)->state != 'T'; }));
}

TEST_F(DesktopTest, OpenStartsABundleDetachedWithoutArguments) {
    char dir[] = "/tmp/velloran-open-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string bundle = std::string(dir) + "/Some Tool.app";
    const std::string macos = bundle + "/Contents/MacOS";
    ASSERT_EQ(sh("mkdir -p " + fw::ShellQuote(macos)).status, 0);
    const std::string report = std::string(dir) + "/started";
    {
        std::ofstream script(macos + "/Some Tool");
        script << "#!/bin/sh\necho \"$$ $#\" > " << fw::ShellQuote(report) << ".tmp\nmv " << fw::ShellQuote(report)
               << ".tmp " << fw::ShellQuote(report) << "\nexec sleep 30\n";
    }
    ::chmod((macos + "/Some Tool").c_str(), 0755);
    // By its full path, and by a path relative to the working folder.
    for (const std::string& command : {kParts + "/open " + fw::ShellQuote(bundle),
                                       "cd " + fw::ShellQuote(dir) + " && " + kParts + "/open 'Some Tool.app'"}) {
        SCOPED_TRACE(command);
        ::unlink(report.c_str());
        // open returns once the program runs, not when it ends (in 30 s); a
        // program holding open's output would keep sh() reading until then.
        const auto t0 = std::chrono::steady_clock::now();
        auto r = sh(command);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(waitFor([&] { return std::ifstream(report).good(); }));
        int pid = 0, args = -1;
        std::ifstream(report) >> pid >> args;
        if (pid > 0) detached_.push_back(pid);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(args, 0);
        // Detached: a session of its own without a terminal, nothing on its
        // standard descriptors but /dev/null and no other descriptor of
        // open's. (Looked at once the script has become sleep.)
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        ASSERT_TRUE(waitFor([&] {
            std::error_code ec;
            return std::filesystem::read_symlink(exe, ec).filename() == "sleep";
        }));
        EXPECT_NE(::getsid(pid), ::getsid(0));
        std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
        std::string statLine;
        std::getline(statFile, statLine);
        std::istringstream fields(statLine.substr(statLine.rfind(')') + 2));
        std::string state;
        long ppid = 0, pgrp = 0, session = 0, ttyNr = -1;
        fields >> state >> ppid >> pgrp >> session >> ttyNr;
        EXPECT_EQ(ttyNr, 0) << "a controlling terminal";
        auto descriptors = [&] {
            std::vector<std::string> fds;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
                fds.push_back(e.path().filename().string() + " " + std::filesystem::read_symlink(e.path(), ec).string());
            std::sort(fds.begin(), fds.end());
            return fds;
        };
        const std::vector<std::string> standard{"0 /dev/null", "1 /dev/null", "2 /dev/null"};
        // sleep's start-up (the loader) opens files for a moment, longer on a
        // loaded machine: looked at once it sleeps.
        waitFor([&] {
            auto s = procfs::readStat(pid);
            return s && s->state == 'S' && descriptors() == standard;
        }, 30000ms);
        EXPECT_EQ(descriptors(), standard);
    }
    EXPECT_EQ(sh(kParts + "/open " + fw::ShellQuote(std::string(dir) + "/missing.app")).status, 1);
    sh("rm -rf " + fw::ShellQuote(dir));
}

TEST(HostTools, IdAndDsclAnswerFromThePasswdDatabase) {
    const auto run = testhelp::outputOf;
    // root belongs to no administrators' group here: exactly what id prints.
    EXPECT_EQ(run(kParts + "/id root"), run("/usr/bin/id root"));
    EXPECT_NE(run(kParts + "/dscl . -list /Users").find("root\n"), std::string::npos);
    EXPECT_EQ(run(kParts + "/dscl . -read /Users/root RealName"), "RealName: root\n");
    EXPECT_NE(run(kParts + "/dscl . -read /Users/no-such-user RealName 2>&1").find("<dscl_cmd> DS Error:"),
              std::string::npos);
}

TEST(HostTools, ReniceFailsForAProcessWhoseThreadsTookNoValue) {
    auto exitStatus = [](const std::string& cmd) {
        const int status = std::system((cmd + " 2>/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // A process that has gone: no thread to take the value.
    const pid_t gone = ::fork();
    if (gone == 0) _exit(0);
    ::waitpid(gone, nullptr, 0);
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        _exit(0);
    }
    EXPECT_EQ(exitStatus(kParts + "/renice 5 " + std::to_string(gone)), 1);
    // One of two: the live one takes it, the run still fails.
    EXPECT_EQ(exitStatus(kParts + "/renice 6 " + std::to_string(live) + " " + std::to_string(gone)), 1);
    EXPECT_EQ(procfs::readStat(live)->nice, 6);
    EXPECT_EQ(exitStatus(kParts + "/renice 0 " + std::to_string(live)), 0);
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

TEST(HostTools, TheShellMapsTheProductsToolPathsToTheStandIns) {
    fw::Services s;
    s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
    s.shell = std::make_shared<fw::linux_backend::LinuxShell>(kParts);
    fw::Services previous = fw::installServices(s);
    fw::Shell shell;
    shell.Execute("/usr/bin/dscl . -read /Users/root RealName");
    EXPECT_EQ(shell.Result(), "RealName: root\n");
    // As the privileged runner hands a command to sudo: inside double quotes.
    shell.Execute("/bin/sh -c \"/usr/bin/dscl . -read /Users/root RealName\"");
    EXPECT_EQ(shell.Result(), "RealName: root\n");
    shell.Execute("/usr/bin/top -l 1 -n 1 -o cpu -stats pid,command,cpu | /usr/bin/tail -n 2");
    EXPECT_EQ(shell.Result().rfind("PID     COMMAND          %CPU\n", 0), 0u) << shell.Result();
    fw::installServices(previous);
}
