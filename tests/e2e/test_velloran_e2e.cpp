// Velloran end to end: the built program started from its bundle, as a user
// starts it, on the test's own display with openbox and two test clients, its
// preferences prepared in a home of the test's own. Everything is read back
// from the X server and /proc.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/linux/ProcFs.h"
#include "platform/sim/SimWorld.h"
#include "prefs/PrefKeys.h"

// Qt after the simulated shell ("forever"), Xlib after Qt ("Status").
#include <QImage>

#include "tests/helpers/accounts.h"
#include "tests/helpers/e2e_processes.h"
#include "tests/helpers/velloran_app.h"
#include <X11/Xutil.h>
#include "tests/helpers/desktop_session.h"
#include "tests/helpers/skip_or_fail.h"
#include "tests/helpers/full_mode.h"

namespace {

namespace procfs = fw::linux_backend::procfs;
using namespace std::chrono_literals;
using testhelp::engines;
using testhelp::niceOf;
using testhelp::stateOf;

// The whole screen as a PNG in the build's screenshots folder.
void screenshot(const std::string& display, const std::string& name) {
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.setPixel(x, y, uint(XGetPixel(image, x, y)) | 0xff000000u);
    XDestroyImage(image);
    XCloseDisplay(d);
    std::filesystem::create_directories(VELLORAN_BINARY_DIR "/screenshots");
    EXPECT_TRUE(out.save(QString::fromStdString(VELLORAN_BINARY_DIR "/screenshots/" + name)));
}

// The nice values of every thread of the process, as one text ("16,16").
std::string threadNices(pid_t pid) {
    std::string out;
    for (pid_t tid : procfs::listTasks(pid))
        if (auto s = procfs::readTaskStat(pid, tid)) out += (out.empty() ? "" : ",") + std::to_string(s->nice);
    return out;
}

// Whether the engine waits for its next tick: in poll(2) with the timer's
// time-out (at most the tick's 500 ms), not in a tick or a wait for a reply.
bool engineBetweenTicks() {
    const auto pids = engines();
    if (pids.empty()) return false;
    for (pid_t pid : pids) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
        std::string nr, fds, count, timeout;
        if (!(in >> nr >> fds >> count >> timeout) || nr != "7") return false;
        const unsigned long ms = std::stoul(timeout, nullptr, 16);
        if (ms == 0 || ms > 1000) return false;
    }
    return true;
}

// The user brings pid's window to the front and keeps it there until what
// should follow is seen; with seenByEngine, also until the engine has had
// ticks with it in front. The engine is not seen from outside, and it may run
// at the lowered priority it was started with: on a loaded machine a tick
// can take many seconds, and a window in front for less than a tick passes
// it by. Ticks are counted as returns to the wait between them, or, while
// it is seen waiting, as the time it waits. A window manager may still focus
// a window mapped a moment ago, or fall back to another one, after the
// request: it is asked again.
bool bringToFront(testhelp::XView& x, pid_t pid, const std::function<bool()>& followed, std::chrono::seconds limit,
                  bool seenByEngine = false) {
    using clock = std::chrono::steady_clock;
    auto asked = clock::now() - 1s;
    bool inFront = false, waiting = true;
    int returns = 0;
    clock::duration waited{};
    auto last = clock::now();
    return testhelp::waitUntil(
        [&] {
            const auto now = clock::now();
            if (x.activePid() != pid) {
                inFront = false;
                if (now - asked >= 1s) {
                    for (auto& c : x.clientsOf(pid))
                        if (c.mapped) x.activate(c.window);
                    asked = now;
                }
                return false;
            }
            if (!inFront) {
                inFront = true;
                returns = 0;
                waited = {};
                waiting = true; // a wait already going on when it came does not count
                last = now;
            }
            const bool between = engineBetweenTicks();
            if (between && !waiting) ++returns;
            if (between) waited += now - last;
            waiting = between;
            last = now;
            if (seenByEngine && returns < 2 && waited < 1500ms) return false;
            return followed();
        },
        limit);
}

class VelloranEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(session.display().empty()) << "no private display with a window manager"; }
    // Engines the program left (a failed test) go with the test.
    void TearDown() override {
        for (pid_t pid : engines()) ::kill(pid, SIGKILL);
    }

    testhelp::DesktopSession session;
    testhelp::TempHome home;
};

} // namespace

TEST_F(VelloranEndToEnd, StartsFromItsBundleAndQuitsLeavingEveryClientRunning) {
    home.writePreferences({{PrefKeys::version, "1111"},
                           {PrefKeys::suspendedApps, "Beta<|>"},
                           {PrefKeys::WindowMainActive, "1"}});
    const pid_t alpha = session.client("Alpha");
    const pid_t beta = session.client("Beta");
    ASSERT_GT(alpha, 0);
    ASSERT_GT(beta, 0);
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());

    testhelp::VelloranProcess app(session.display());
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.answerStartUpQuestions(x)) << "the main window did not come up";
    std::vector<testhelp::XView::Client> windows = x.clientsOf(app.pid());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].title, "Velloran");

    // Without administrator rights (the authorisation was cancelled) only
    // the engine works: Beta, configured, is stopped when left and runs
    // again in front.
    // A few of the engine's ticks, lowered and on a loaded machine, take
    // seconds: a limit of many seconds more would hide an engine that hangs.
    auto seen = [&] {
        return testhelp::statesOf({{"Alpha", alpha}, {"Beta", beta}, {"Velloran", app.pid()}}) + "; " + x.describe();
    };
    EXPECT_TRUE(bringToFront(x, alpha, [] { return true; }, 20s)) << seen();
    EXPECT_TRUE(bringToFront(x, beta, [&] { return stateOf(beta) != 'T'; }, 30s, true)) << seen();
    EXPECT_TRUE(bringToFront(x, alpha, [&] { return stateOf(beta) == 'T'; }, 20s)) << "Beta was not suspended: " << seen();
    EXPECT_TRUE(bringToFront(x, beta, [&] { return stateOf(beta) != 'T'; }, 30s, true))
        << "Beta was not resumed: " << seen();
    EXPECT_TRUE(bringToFront(x, alpha, [&] { return stateOf(beta) == 'T'; }, 30s, true))
        << "Beta was not suspended: " << seen();
    screenshot(session.display(), "e2e-main-window.png");
    EXPECT_EQ(niceOf(alpha), 0);
    EXPECT_EQ(niceOf(beta), 0);

    // Quit from the main window's menu, as the user does, while Beta is
    // stopped: Control-Q.
    ASSERT_TRUE(bringToFront(x, app.pid(), [] { return true; }, 20s));
    x.typeKey(XK_q, XK_Control_L);
    int status = -1;
    ASSERT_TRUE(testhelp::waitUntil([&] { return app.exited(&status); }, 20s)) << "Velloran did not quit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (pid_t client : {alpha, beta}) {
        EXPECT_TRUE(procfs::isAlive(client)) << client;
        EXPECT_NE(stateOf(client), 'T') << client;
        EXPECT_EQ(niceOf(client), 0) << client;
    }
    // The engine quits by itself once Velloran has gone (at its next tick).
    EXPECT_TRUE(testhelp::waitUntil([] { return engines().empty(); }, 5s)) << "an engine was left behind";
}

// With administrator rights, as an unprivileged user would run it: the user's
// own clients, an administrator's credentials typed into the authorisation
// window, the real su and sudo, the real engine from the bundle.
TEST_F(VelloranEndToEnd, PrioritiesFollowTheFrontWindowTheEngineSuspendsAndQuitRestoresEverything) {
    testhelp::FullModeVelloran v(session);
    const std::string failed = v.start({{PrefKeys::version, "1111"},
                                        {PrefKeys::suspendedApps, "Beta<|>"},
                                        {PrefKeys::WindowMainActive, "1"}},
                                       {"Alpha", "Beta"});
    if (failed == "making the accounts needs root") VELLORAN_SKIP_OR_FAIL("making the test's accounts needs root (as CI runs)");
    ASSERT_EQ(failed, "");
    const pid_t alpha = v.clients["Alpha"], beta = v.clients["Beta"], app = v.app;
    testhelp::XView& x = v.x();
    ASSERT_TRUE(testhelp::waitUntil(
        [&] {
            for (auto& c : x.clientsOf(app))
                if (c.mapped && !c.dialog && c.title == "Velloran") return true;
            return false;
        },
        30s))
        << "no main window";

    // Lowered at start: every application of the user, every thread.
    EXPECT_TRUE(testhelp::waitUntil([&] { return threadNices(alpha) == "16" && niceOf(beta) == 16; }, 10s))
        << threadNices(alpha) << " " << niceOf(beta);
    auto inFront = [&](pid_t pid, const std::function<bool()>& followed, std::chrono::seconds limit,
                       bool seenByEngine = false) { return bringToFront(x, pid, followed, limit, seenByEngine); };
    // In front: normal priority through sudo; left: lowered again.
    auto seen = [&] {
        return "Alpha's threads " + threadNices(alpha) + ", " +
               testhelp::statesOf({{"Alpha", alpha}, {"Beta", beta}, {"Velloran", app}}) + "; " + x.describe();
    };
    EXPECT_TRUE(inFront(alpha, [&] { return threadNices(alpha) == "0"; }, 20s)) << seen();
    EXPECT_TRUE(inFront(beta, [&] { return niceOf(beta) == 0 && threadNices(alpha) == "16"; }, 30s, true)) << seen();
    EXPECT_NE(stateOf(beta), 'T');
    // Beta is configured: left, the engine stops it; back in front, it runs.
    EXPECT_TRUE(inFront(alpha, [&] { return stateOf(beta) == 'T'; }, 20s)) << "Beta was not suspended: " << seen();
    EXPECT_NE(stateOf(alpha), 'T');
    EXPECT_TRUE(inFront(beta, [&] { return stateOf(beta) != 'T'; }, 30s, true)) << "Beta was not resumed: " << seen();
    EXPECT_TRUE(inFront(alpha, [&] { return stateOf(beta) == 'T'; }, 30s, true))
        << "Beta was not suspended again: " << seen();
    screenshot(session.display(), "e2e-full-mode.png");

    // Quit with Control-Q from the main window: every application back at
    // priority 0 and running, the engine gone.
    ASSERT_TRUE(inFront(app, [] { return true; }, 20s));
    x.typeKey(XK_q, XK_Control_L);
    EXPECT_TRUE(testhelp::waitUntil([&] { return !procfs::isAlive(app); }, 20s)) << "Velloran did not quit: " << seen();
    for (pid_t client : {alpha, beta}) {
        EXPECT_TRUE(procfs::isAlive(client)) << client;
        EXPECT_NE(stateOf(client), 'T') << client;
    }
    EXPECT_EQ(threadNices(alpha), "0");
    EXPECT_EQ(niceOf(beta), 0);
    EXPECT_TRUE(testhelp::waitUntil([] { return engines().empty(); }, 5s)) << "an engine was left behind";
}

// kill -9 of Velloran at a random moment of a busy run: the front moves
// between three clients every 100 ms, one of them configured to be
// suspended, so the engine keeps stopping and resuming it. Within two
// seconds of each kill every engine has quit with status 0 and no client is
// left stopped. Velloran replaces its engine as it goes (killall, then a new
// one): the engines judged are those alive at the kill and any started
// after it. The test is the subreaper of what it starts, so the detached
// engines' exit statuses reach it. VELLORAN_CRASH_SEED replays a run whose
// seed was printed.
TEST_F(VelloranEndToEnd, AfterVelloranIsKilledAtAnyMomentOfABusyRunNoClientStaysStopped) {
    home.writePreferences({{PrefKeys::version, "1111"},
                           {PrefKeys::suspendedApps, "Sleeper<|>"},
                           {PrefKeys::WindowMainActive, "0"}});
    testhelp::XView x(session.display());
    ASSERT_TRUE(x.ok());
    std::vector<pid_t> clients;
    std::vector<unsigned long> windows;
    for (const char* cls : {"Sleeper", "Other", "Third"}) {
        const pid_t pid = session.client(cls);
        ASSERT_GT(pid, 0) << cls;
        unsigned long window = 0;
        ASSERT_TRUE(testhelp::waitUntil(
            [&] {
                for (auto& c : x.clientsOf(pid))
                    if (c.mapped) window = c.window;
                return window != 0;
            },
            5s))
            << cls << " has no managed window";
        clients.push_back(pid);
        windows.push_back(window);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct NoSubreaper {
        ~NoSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } noSubreaper;

    const char* replay = std::getenv("VELLORAN_CRASH_SEED");
    const unsigned seed = replay ? unsigned(std::strtoul(replay, nullptr, 10)) : std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> runMillis(0, 2500);
    size_t next = 0;
    const auto switchFront = [&] {
        x.activate(windows[next++ % windows.size()]);
        std::this_thread::sleep_for(100ms);
    };
    // The engines running, and the wait status of those that ended.
    std::set<pid_t> running;
    std::map<pid_t, int> ended;
    const auto watchEngines = [&] {
        for (pid_t pid : engines()) running.insert(pid);
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            const pid_t w = ::waitpid(*it, &status, WNOHANG);
            if (w == *it) ended[*it] = status;
            const bool gone = w == *it || (w < 0 && !procfs::isAlive(*it));
            it = gone ? running.erase(it) : std::next(it);
        }
    };
    int stoppedAtKill = 0, rounds = 0, endedByOthers = 0, replaced = 0;
    for (int round = 0; rounds < 20 && round < 30; ++round) {
        testhelp::VelloranProcess app(session.display());
        ASSERT_GT(app.pid(), 0);
        running.clear();
        ended.clear();
        // The authorisation window and the notice that follows it, cancelled;
        // then it starts the engine.
        ASSERT_TRUE(app.answerQuestionsUntil(
            x,
            [&] {
                watchEngines();
                return !running.empty() || app.exited();
            },
            30s))
            << "round " << round << ": Velloran started no engine";
        const int runFor = runMillis(rng);
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(runFor);
        while (std::chrono::steady_clock::now() < killAt && !app.exited()) {
            switchFront();
            watchEngines();
        }
        const bool stopped = stateOf(clients[0]) == 'T';
        watchEngines();
        replaced += int(ended.size());
        ended.clear();
        const bool killedByUs = !app.exited() && ::kill(app.pid(), SIGKILL) == 0;
        const auto killed = std::chrono::steady_clock::now();
        ASSERT_TRUE(testhelp::waitUntil([&] { return app.exited(); }, 2s));
        // The switching goes on while the engines notice; one Velloran was
        // starting at the kill may come a moment later.
        while (std::chrono::steady_clock::now() < killed + 2000ms &&
               (!running.empty() || std::chrono::steady_clock::now() < killed + 300ms)) {
            switchFront();
            watchEngines();
        }
        ASSERT_TRUE(running.empty()) << "round " << round << " (seed " << seed << "), killed after " << runFor
                                     << " ms: the engine outlived Velloran";
        // "killall VelloranEngine" of another Velloran or test of this user
        // (other builds on the same machine) ends an engine where it stands:
        // that round proves nothing, and its clients are ours to resume.
        bool others = !killedByUs;
        for (const auto& [pid, status] : ended) others = others || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        if (others) {
            ++endedByOthers;
            for (pid_t c : clients) ::kill(c, SIGCONT);
            continue;
        }
        for (const auto& [pid, status] : ended)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << status;
        for (pid_t c : clients)
            ASSERT_NE(stateOf(c), 'T') << "round " << round << " (seed " << seed << "): client " << c << " left stopped";
        stoppedAtKill += stopped;
        ++rounds;
    }
    EXPECT_EQ(rounds, 20) << endedByOthers << " rounds ended by another program's killall";
    std::printf("the configured client was stopped at %d of %d kills; %d engines replaced before a kill; %d rounds "
                "ended by another killall\n",
                stoppedAtKill, rounds, replaced, endedByOthers);
}
