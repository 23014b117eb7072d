// Nothing is left stopped, end to end: the built Velloran from its bundle on
// the test's own display with openbox, a configured client (Sleeper) and
// another one, and whatever ends Velloran or its engine at a random moment:
// kill -9 of the engine, kill -9 of Velloran in the middle of Suspend Apps or
// Resume Apps (which hides and shows the client again), the X server killed,
// SIGTERM and SIGHUP. Each prints its seed; VELLORAN_STOPPED_SEED replays one.
// And the engine's planned replacement: a stuck engine, and a client that
// stays stopped through it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "prefs/PrefKeys.h"
#include "tests/helpers/e2e_processes.h"
#include "tests/helpers/velloran_app.h"
#include "tests/helpers/desktop_session.h"
#include "tests/helpers/spawn.h"

namespace {

using namespace std::chrono_literals;
using testhelp::engines;
using testhelp::stateOf;

unsigned seedOfRun() {
    const char* replay = std::getenv("VELLORAN_STOPPED_SEED");
    const unsigned seed = replay ? unsigned(std::strtoul(replay, nullptr, 10)) : std::random_device{}();
    std::printf("seed %u\n", seed);
    return seed;
}

bool stopped(pid_t pid) { return stateOf(pid) == 'T'; }

// The preferences window's content below its menu bar, as Velloran lays it
// out where it is not in full mode.
constexpr int kPreferencesContentHeight = 389;

class NothingLeftStopped : public ::testing::Test {
protected:
    void SetUp() override {
        home.writePreferences({{PrefKeys::version, "1111"},
                               {PrefKeys::suspendedApps, "Sleeper<|>"},
                               {PrefKeys::hideSuspendedApps, "true"},
                               {PrefKeys::WindowMainActive, "1"}});
    }
    void TearDown() override {
        for (pid_t pid : engines()) ::kill(pid, SIGKILL);
    }

    // The display with its two clients; false when it could not be made.
    bool startSession() {
        session = std::make_unique<testhelp::DesktopSession>();
        if (session->display().empty()) return false;
        x = std::make_unique<testhelp::XView>(session->display());
        sleeper = session->client("Sleeper");
        other = session->client("Other");
        return x->ok() && sleeper > 0 && other > 0;
    }
    void endSession() {
        x.reset();
        session.reset();
    }

    // What a start needs, on a loaded machine too.
    static constexpr std::chrono::seconds kStartLimit{20};
    // Velloran started, its questions answered, its main window up and an
    // engine running; else null, and startFailure says what was missing and
    // which of Velloran's windows the display holds.
    std::unique_ptr<testhelp::VelloranProcess> startVelloran() {
        auto app = std::make_unique<testhelp::VelloranProcess>(session->display());
        startFailure.clear();
        if (app->pid() <= 0) {
            startFailure = "Velloran could not be started";
        } else if (!app->answerStartUpQuestions(*x, true, kStartLimit)) {
            startFailure = "Velloran's main window did not come up within " + std::to_string(kStartLimit.count()) + " s";
        } else if (!testhelp::waitUntil([] { return !engines().empty(); }, 10s)) {
            startFailure = "no engine within 10 s of Velloran's main window";
        } else {
            return app;
        }
        if (app->pid() > 0) startFailure += "; its windows:\n" + x->describeWindowsOf(app->pid());
        return nullptr;
    }

    // Asks the window manager to bring pid's window to the front until pred
    // holds.
    bool inFront(pid_t pid, const std::function<bool()>& pred, std::chrono::milliseconds limit) {
        auto asked = std::chrono::steady_clock::now() - 1s;
        return testhelp::waitUntil(
            [&] {
                if (x->activePid() != pid) {
                    if (std::chrono::steady_clock::now() - asked >= 500ms) {
                        for (auto& c : x->clientsOf(pid))
                            if (!c.dialog) x->activate(c.window);
                        asked = std::chrono::steady_clock::now();
                    }
                    return false;
                }
                return pred();
            },
            limit);
    }

    // The user goes to Sleeper, stays while the engine ticks (its ticks are
    // not seen from outside, and slow on a loaded machine), then leaves it
    // for Other, until the engine has stopped Sleeper; a few tries.
    bool leaveSleeper() {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!inFront(sleeper, [] { return true; }, 20s)) continue;
            std::this_thread::sleep_for(2s);
            if (inFront(other, [&] { return stopped(sleeper); }, 10s)) return true;
        }
        return false;
    }

    // Sleeper stopped by Velloran (Suspend Apps), or by the engine as the
    // user left it; whether it is stopped within 10 s.
    bool stopSleeper(testhelp::VelloranProcess& app, bool byVelloran) {
        if (byVelloran ? !command(app, XK_u) : !leaveSleeper()) return false;
        return testhelp::waitUntil([&] { return stopped(sleeper); }, 10s);
    }

    // Sleeper configured, hiding off.
    void writeUnhiddenPreferences() {
        home.writePreferences({{PrefKeys::version, "1111"},
                               {PrefKeys::suspendedApps, "Sleeper<|>"},
                               {PrefKeys::hideSuspendedApps, "false"},
                               {PrefKeys::WindowMainActive, "1"}});
    }

    // A menu command of Velloran's main window, typed with it in front.
    bool command(testhelp::VelloranProcess& app, unsigned long key) {
        if (!inFront(app.pid(), [] { return true; }, 20s)) return false;
        x->typeKey(key, XK_Control_L);
        return true;
    }

    // A key typed into Velloran's window until what it does shows: the
    // window in front may still be on its way after one closed.
    bool typeUntil(testhelp::VelloranProcess& app, unsigned long key, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!command(app, key)) return false;
            if (testhelp::waitUntil(done, 5s)) return true;
        }
        return false;
    }
    // Whether one engine runs, another than those before.
    static std::function<bool()> replacedFrom(const std::vector<pid_t>& before) {
        return [before] {
            const auto now = engines();
            return now.size() == 1 && now != before;
        };
    }

    // The preferences window opened: one of Velloran's windows mapped now
    // that was not before (a window shown again may keep its X window); 0
    // when none came.
    unsigned long openPreferences(testhelp::VelloranProcess& app) {
        const auto windowsBefore = x->clientsOf(app.pid());
        unsigned long prefs = 0;
        typeUntil(app, XK_comma, [&] {
            for (auto& c : x->clientsOf(app.pid())) {
                bool old = false;
                for (auto& b : windowsBefore) old = old || (b.window == c.window && b.mapped);
                if (!old && c.mapped) prefs = c.window;
            }
            return prefs != 0;
        });
        return prefs;
    }
    // Closed, asked again while nothing happens (a request to a window still
    // being mapped may go unheard), until the engine has been replaced.
    bool closeReplacing(unsigned long prefs) {
        const auto before = engines();
        for (int attempt = 0; attempt < 4; ++attempt) {
            x->close(prefs);
            if (testhelp::waitUntil(replacedFrom(before), 5s)) return true;
        }
        return false;
    }

    // Where the preferences window's content starts, below its menu bar.
    int contentTop(unsigned long prefs) { return x->heightOf(prefs) - kPreferencesContentHeight; }
    // A click on the hiding switch.
    void clickHidingSwitch(unsigned long prefs) { x->click(prefs, 60, contentTop(prefs) + 338); }
    // Other chosen from the Add menu of the applications to suspend: the
    // menu lists the applications on the display in the order of their pids.
    bool chooseOtherToAdd(testhelp::VelloranProcess& app, unsigned long prefs) {
        if (x->popupOf(app.pid())) { // left open by a try before
            x->typeKey(XK_Escape);
            testhelp::waitUntil([&] { return x->popupOf(app.pid()) == 0; }, 2s);
        }
        x->click(prefs, 275, contentTop(prefs) + 227);
        if (!testhelp::waitUntil([&] { return x->popupOf(app.pid()) != 0; }, 5s)) return false;
        for (int i = 0, row = other > sleeper ? 1 : 0; i <= row; ++i) x->typeKey(XK_Down);
        x->typeKey(XK_Return);
        return true;
    }
    // The second application of the list to suspend selected (a click on the
    // first, then the key down) and Delete clicked.
    void deleteSecondToSuspend(unsigned long prefs) {
        const int top = contentTop(prefs);
        x->click(prefs, 100, top + 216 + 8);
        std::this_thread::sleep_for(200ms);
        x->typeKey(XK_Down);
        std::this_thread::sleep_for(200ms);
        x->click(prefs, 275, top + 246 + 11);
    }
    // Tried again while nothing happens, until the stored list is listed.
    bool untilSuspendedList(const std::function<void()>& act, const std::string& list) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            act();
            if (testhelp::waitUntil([&] { return home.preference(PrefKeys::suspendedApps) == list; }, 5s)) return true;
        }
        return false;
    }

    // Whether within 2 s neither client is stopped.
    bool bothRunWithinTwoSeconds() {
        return testhelp::waitUntil([&] { return !stopped(sleeper) && !stopped(other); }, 2s);
    }

    testhelp::TempHome home;
    std::unique_ptr<testhelp::DesktopSession> session;
    std::unique_ptr<testhelp::XView> x;
    pid_t sleeper = -1, other = -1;
    std::string startFailure;
};

} // namespace

// The engine killed: Velloran sees it go, the client it stopped runs again
// at once, and the new engine stops it again once the user leaves it.
TEST_F(NothingLeftStopped, AKilledEngineIsReplacedAndWhatItStoppedRunsAgain) {
    ASSERT_TRUE(startSession());
    std::mt19937 rng(seedOfRun());
    auto app = startVelloran();
    ASSERT_TRUE(app) << startFailure;
    for (int round = 0; round < 3; ++round) {
        // Left by the user: the engine stops it.
        ASSERT_TRUE(leaveSleeper()) << round << ": Sleeper was not stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 700)(rng)));
        const auto killed = engines();
        ASSERT_FALSE(killed.empty());
        for (pid_t pid : killed) ::kill(pid, SIGKILL);
        EXPECT_TRUE(testhelp::waitUntil([&] { return !stopped(sleeper); }, 2s))
            << round << ": Sleeper still stopped after the engine was killed";
        ASSERT_TRUE(testhelp::waitUntil(
            [&] {
                const auto now = engines();
                return !now.empty() && std::find(killed.begin(), killed.end(), now[0]) == killed.end();
            },
            10s))
            << round << ": no new engine";
    }
    EXPECT_TRUE(leaveSleeper()) << "the new engine did not stop Sleeper";
    EXPECT_FALSE(app->exited());
}

// kill -9 of Velloran at a random moment of Suspend Apps (Control-U: hides
// and stops Sleeper) or Resume Apps (Control-R: shows it again, stopped,
// then resumes everyone): after 2 s no client is stopped, and the engine
// has gone with Velloran.
TEST_F(NothingLeftStopped, VelloranKilledInTheMiddleOfABulkOperationLeavesNothingStopped) {
    ASSERT_TRUE(startSession());
    const unsigned seed = seedOfRun();
    std::mt19937 rng(seed);
    for (int round = 0; round < 6; ++round) {
        const bool resume = round % 2 == 1;
        auto app = startVelloran();
        ASSERT_TRUE(app) << round << ": " << startFailure;
        if (resume) {
            ASSERT_TRUE(command(*app, XK_u));
            ASSERT_TRUE(testhelp::waitUntil([&] { return stopped(sleeper); }, 10s))
                << round << ": Suspend Apps did not stop Sleeper; Velloran's windows:\n"
                << x->describeWindowsOf(app->pid());
        }
        const int after = std::uniform_int_distribution<int>(0, 800)(rng);
        ASSERT_TRUE(command(*app, resume ? XK_r : XK_u));
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(testhelp::waitUntil([&] { return app->exited(); }, 2s));
        EXPECT_TRUE(bothRunWithinTwoSeconds()) << "round " << round << " (seed " << seed << "): killed " << after
                                               << " ms into " << (resume ? "Resume" : "Suspend") << " Apps";
        EXPECT_TRUE(testhelp::waitUntil([] { return engines().empty(); }, 5s)) << round << ": an engine was left";
        for (pid_t c : {sleeper, other}) ::kill(c, SIGCONT); // the next round starts clean
    }
}

// The X server killed while Velloran keeps Sleeper stopped: it runs again
// within 2 s (and then ends, its display gone), and neither Velloran nor its
// engine is left.
TEST_F(NothingLeftStopped, WhenTheXServerGoesTheStoppedClientRunsAgainAndNothingOfOursIsLeft) {
    const unsigned seed = seedOfRun();
    std::mt19937 rng(seed);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(startSession()) << round;
        auto app = startVelloran();
        ASSERT_TRUE(app) << round << ": " << startFailure;
        // Stopped by Velloran itself (Suspend Apps), or by the engine as the
        // user left it.
        ASSERT_TRUE(stopSleeper(*app, round == 0)) << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 700)(rng)));
        x.reset(); // Xlib would end this test with its connection
        ::kill(session->xServer(), SIGKILL);
        EXPECT_TRUE(testhelp::waitUntil([&] { return !stopped(sleeper); }, 2s))
            << "round " << round << " (seed " << seed << "): Sleeper still stopped after the X server went";
        EXPECT_TRUE(testhelp::waitUntil([&] { return app->exited(); }, 5s)) << round << ": Velloran was left";
        EXPECT_TRUE(testhelp::waitUntil([] { return engines().empty(); }, 5s)) << round << ": an engine was left";
        ::kill(sleeper, SIGCONT);
        endSession();
    }
}

// SIGTERM and SIGHUP of Velloran while Sleeper is stopped: the same.
TEST_F(NothingLeftStopped, TerminateAndHangUpOfVelloranLeaveNothingStopped) {
    ASSERT_TRUE(startSession());
    const unsigned seed = seedOfRun();
    std::mt19937 rng(seed);
    int round = 0;
    for (int sig : {SIGTERM, SIGHUP, SIGTERM, SIGHUP}) {
        auto app = startVelloran();
        ASSERT_TRUE(app) << round << ": " << startFailure;
        // Velloran stops it (Suspend Apps) in the first two rounds, the
        // engine in the others.
        ASSERT_TRUE(stopSleeper(*app, round < 2)) << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 700)(rng)));
        ::kill(app->pid(), sig);
        int status = 0;
        ASSERT_TRUE(testhelp::waitUntil([&] { return app->exited(&status); }, 5s)) << round;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << round << ": " << status;
        EXPECT_TRUE(bothRunWithinTwoSeconds()) << "round " << round << " (seed " << seed << "), signal " << sig;
        EXPECT_TRUE(testhelp::waitUntil([] { return engines().empty(); }, 5s)) << round << ": an engine was left";
        for (pid_t c : {sleeper, other}) ::kill(c, SIGCONT);
        ++round;
    }
}

// An engine that cannot act (stopped with SIGSTOP) at a planned stop: after
// the stop's 2 s it is continued and killed, and one new engine runs in its
// place; after that no engine is started or ended for 20 s (it held the
// engine's name, and every engine started after it ended at once).
TEST_F(NothingLeftStopped, AnEngineStoppedWithSigstopIsReplacedOnceThenLeftAlone) {
    ASSERT_TRUE(startSession());
    auto app = startVelloran();
    ASSERT_TRUE(app) << "Velloran did not come up with an engine";
    const auto first = engines();
    ASSERT_EQ(first.size(), 1u);
    ::kill(first[0], SIGSTOP);
    ASSERT_TRUE(command(*app, XK_u)); // Suspend Apps: the engine is replaced
    pid_t second = 0;
    ASSERT_TRUE(testhelp::waitUntil(
        [&] {
            const auto now = engines();
            second = now.size() == 1 && now[0] != first[0] ? now[0] : 0;
            return second != 0;
        },
        15s))
        << "engines now: " << engines().size();
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        const auto now = engines();
        ASSERT_EQ(now, std::vector<pid_t>{second}) << "an engine was started or ended again";
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(app->exited());
    EXPECT_TRUE(stopped(sleeper)) << "Suspend Apps left Sleeper running";
}

namespace {

// A busy loop on every core at nice 0, ended with the object, and on its
// own should the test process end first.
struct CpuBurners {
    CpuBurners() {
        const std::string loop = "while kill -0 " + std::to_string(::getpid()) + " 2>/dev/null; do :; done";
        for (long i = 0, n = ::sysconf(_SC_NPROCESSORS_ONLN); i < n; ++i)
            pids.push_back(testhelp::spawnQuiet({"/bin/sh", "-c", loop}));
    }
    ~CpuBurners() {
        for (pid_t pid : pids)
            if (pid > 0) ::kill(pid, SIGKILL);
        for (pid_t pid : pids)
            if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    std::vector<pid_t> pids;
};

// Reads the client's state every 5 ms until stopped; seen: the moments it ran.
struct RunWatch {
    explicit RunWatch(pid_t pid)
        : thread([this, pid] {
              while (!done) {
                  if (stateOf(pid) != 'T') ++seen;
                  std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~RunWatch() { stop(); }
    void stop() {
        done = true;
        if (thread.joinable()) thread.join();
    }
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread thread;
};

// Every engine seen while it lives (read every 5 ms): how many times one
// was replaced.
struct EnginesSeen {
    EnginesSeen()
        : thread([this] {
              while (!done) {
                  for (pid_t pid : engines()) {
                      std::lock_guard<std::mutex> lock(mutex);
                      if (std::find(seen.begin(), seen.end(), pid) == seen.end()) seen.push_back(pid);
                  }
                  std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~EnginesSeen() {
        done = true;
        thread.join();
    }
    std::vector<pid_t> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<pid_t> seen;
    std::atomic<bool> done{false};
    std::thread thread;
};

} // namespace

// Sleeper, configured, stopped and in the background: five closes of the
// preferences window (a new window each time it is opened again), Other added
// to the applications to suspend, hiding switched on, and Suspend Apps twice
// each replace the engine, and each engine hands over what it kept, so
// Sleeper is never seen running, on a quiet machine and beside a busy loop
// on every core. Removing Other resumes everyone and stops Sleeper again, as
// it is meant to. Hiding starts off and is switched on late, so that no
// engine breathes (resumes everyone) during the test; switching it off would
// show the hidden applications, which resumes them.
TEST_F(NothingLeftStopped, SuspendAppsNeverLetsTheStoppedClientRun) {
    ASSERT_TRUE(startSession());
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "beside a busy loop on every core" : "quiet");
        writeUnhiddenPreferences();
        auto app = startVelloran();
        ASSERT_TRUE(app) << "Velloran did not come up with an engine";
        ASSERT_TRUE(command(*app, XK_u));
        ASSERT_TRUE(testhelp::waitUntil([&] { return stopped(sleeper); }, 10s));
        std::optional<CpuBurners> burners;
        if (busy) burners.emplace();
        RunWatch watch(sleeper);
        // Opened and closed again and again: each close restarts the engine.
        for (int i = 0; i < 5; ++i) {
            const unsigned long prefs = openPreferences(*app);
            ASSERT_NE(prefs, 0u) << i << ": no preferences window; Velloran's windows:\n"
                                 << x->describeWindowsOf(app->pid());
            ASSERT_TRUE(closeReplacing(prefs))
                << i << ": the engine was not restarted as the preferences window closed; Velloran's windows:\n"
                << x->describeWindowsOf(app->pid());
        }
        // Other added to the applications to suspend: stopped with Sleeper,
        // by an engine that replaces the one before.
        const unsigned long prefs = openPreferences(*app);
        ASSERT_NE(prefs, 0u) << "no preferences window to add an application";
        {
            const auto before = engines();
            ASSERT_TRUE(untilSuspendedList([&] { chooseOtherToAdd(*app, prefs); }, "Sleeper<|>Other<|>"))
                << "Other was not added: the list is \"" << home.preference(PrefKeys::suspendedApps) << "\"";
            EXPECT_TRUE(testhelp::waitUntil([&] { return stopped(other) && replacedFrom(before)(); }, 10s))
                << "Other is " << (stopped(other) ? "stopped" : "running") << ", the engine "
                << (replacedFrom(before)() ? "replaced" : "not replaced");
        }
        // And removed: by design that resumes everyone and stops the
        // configured ones again, so the watch rests meanwhile.
        watch.stop();
        const int seenBeforeRemoval = watch.seen.load();
        ASSERT_TRUE(untilSuspendedList([&] { deleteSecondToSuspend(prefs); }, "Sleeper<|>"))
            << "Other was not removed: the list is \"" << home.preference(PrefKeys::suspendedApps) << "\"";
        EXPECT_TRUE(testhelp::waitUntil([&] { return !stopped(other) && stopped(sleeper); }, 10s))
            << "after the removal Other is " << (stopped(other) ? "stopped" : "running") << ", Sleeper "
            << (stopped(sleeper) ? "stopped" : "running");
        RunWatch watchAgain(sleeper);
        ASSERT_TRUE(closeReplacing(prefs)) << "the engine was not restarted as the preferences window closed";
        // Hiding switched on: the switch replaces the engine once, the close
        // once more.
        {
            const unsigned long prefs = openPreferences(*app);
            ASSERT_NE(prefs, 0u) << "no preferences window for the hiding switch";
            const auto before = engines();
            EnginesSeen seen;
            const auto switchedOn = [&] {
                return home.preference(PrefKeys::hideSuspendedApps) == "true" && replacedFrom(before)();
            };
            // Clicked again only while nothing happens: a click may come
            // before the window takes input.
            bool on = false;
            for (int attempt = 0; attempt < 4 && !on; ++attempt) {
                if (home.preference(PrefKeys::hideSuspendedApps) != "true") clickHidingSwitch(prefs);
                on = testhelp::waitUntil(switchedOn, 5s);
            }
            ASSERT_TRUE(on) << "the hiding switch: \"hideSuspendedApps\" is " << home.preference(PrefKeys::hideSuspendedApps)
                            << ", the engine " << (replacedFrom(before)() ? "replaced" : "not replaced");
            std::this_thread::sleep_for(1s);
            EXPECT_EQ(seen.all().size(), before.size() + 1) << "the hiding switch replaced the engine more than once";
            ASSERT_TRUE(closeReplacing(prefs)) << "the engine was not restarted as the preferences window closed";
        }
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(typeUntil(*app, XK_u, replacedFrom(engines()))) << i << ": Suspend Apps did not replace the engine";
        watchAgain.stop();
        EXPECT_EQ(seenBeforeRemoval, 0) << "Sleeper was seen running before Other was removed";
        EXPECT_EQ(watchAgain.seen.load(), 0) << "Sleeper was seen running after Other was removed";
        burners.reset();
        app.reset();
        for (pid_t c : {sleeper, other}) ::kill(c, SIGCONT);
        EXPECT_TRUE(testhelp::waitUntil([] { return engines().empty(); }, 5s));
    }
}

// Two copies of Velloran on one display, each with an engine of its own:
// the second is started with a runtime folder of its own, where its
// single-instance claims never meet the first's. For
// 30 s, with Suspend Apps twice in the first copy, the second's engine is
// never ended and the first's is replaced only by those two: each copy stops
// and watches only the engine it started.
TEST_F(NothingLeftStopped, TwoCopiesOnOneDisplayKeepOneEngineEachWithoutRestarts) {
    ASSERT_TRUE(startSession());
    auto first = startVelloran();
    ASSERT_TRUE(first) << "the first copy did not come up with an engine";
    const auto before = engines();
    ASSERT_EQ(before.size(), 1u);
    char runtime[] = "/tmp/velloran-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    struct RemoveRuntime {
        std::string dir;
        ~RemoveRuntime() { std::filesystem::remove_all(dir); }
    } removeRuntime{runtime};
    auto second = std::make_unique<testhelp::VelloranProcess>(
        session->display(), std::string("export XDG_RUNTIME_DIR=") + runtime);
    ASSERT_GT(second->pid(), 0);
    ASSERT_TRUE(second->answerStartUpQuestions(*x, true, 90s)) << "the second copy did not come up";
    pid_t secondsEngine = 0;
    ASSERT_TRUE(testhelp::waitUntil(
        [&] {
            const auto now = engines();
            for (pid_t pid : now)
                if (pid != before[0]) secondsEngine = pid;
            return now.size() == 2 && secondsEngine != 0;
        },
        20s))
        << "engines: " << engines().size();
    std::vector<pid_t> firstsEngines{before[0]};
    const auto start = std::chrono::steady_clock::now();
    int suspends = 0;
    while (std::chrono::steady_clock::now() - start < 30s) {
        if (suspends < 2 && std::chrono::steady_clock::now() - start > (suspends == 0 ? 5s : 15s)) {
            ASSERT_TRUE(command(*first, XK_u));
            ++suspends;
        }
        const auto now = engines();
        ASSERT_LE(now.size(), 2u);
        ASSERT_NE(std::find(now.begin(), now.end(), secondsEngine), now.end()) << "the second copy's engine was ended";
        for (pid_t pid : now)
            if (std::find(firstsEngines.begin(), firstsEngines.end(), pid) == firstsEngines.end() && pid != secondsEngine)
                firstsEngines.push_back(pid);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(firstsEngines.size(), 3u) << "the first copy's engine: one at its start and one per Suspend Apps";
    EXPECT_EQ(engines().size(), 2u);
    EXPECT_FALSE(first->exited());
    EXPECT_FALSE(second->exited());
}

// kill -9 of Velloran at a random moment of what the preferences window does
// to the engine and the applications: its close, the hiding switch, an
// application added to the applications to suspend and one removed. Sleeper
// is stopped before each; after 2 s no client is stopped and the engine has
// gone with Velloran.
TEST_F(NothingLeftStopped, VelloranKilledInTheMiddleOfAPreferencesChangeLeavesNothingStopped) {
    ASSERT_TRUE(startSession());
    const unsigned seed = seedOfRun();
    std::mt19937 rng(seed);
    const char* const names[] = {"close", "hiding switch", "addition", "removal"};
    for (int round = 0; round < 12; ++round) {
        const int operation = round % 4;
        writeUnhiddenPreferences();
        auto app = startVelloran();
        ASSERT_TRUE(app) << round << ": " << startFailure;
        // Stopped by Velloran (Suspend Apps) in the first four rounds, by the
        // engine as the user left it in the others: only the engine holds it
        // then, until Velloran takes it over to replace the engine, and the
        // next engine takes it from Velloran.
        ASSERT_TRUE(stopSleeper(*app, round < 4)) << round << ": Sleeper not stopped";
        const unsigned long prefs = openPreferences(*app);
        ASSERT_NE(prefs, 0u) << round << ": no preferences window; Velloran's windows:\n"
                             << x->describeWindowsOf(app->pid());
        if (operation == 3) {
            ASSERT_TRUE(untilSuspendedList([&] { chooseOtherToAdd(*app, prefs); }, "Sleeper<|>Other<|>"))
                << round << ": Other was not added";
        }
        // Up to 500 ms, most of them early: the engine is replaced within the
        // first hundred.
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        const int after = int(500 * u * u);
        switch (operation) {
        case 0: x->close(prefs); break;
        case 1: clickHidingSwitch(prefs); break;
        case 2: ASSERT_TRUE(chooseOtherToAdd(*app, prefs)) << round << ": no Add menu"; break;
        default: deleteSecondToSuspend(prefs); break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(testhelp::waitUntil([&] { return app->exited(); }, 2s));
        EXPECT_TRUE(bothRunWithinTwoSeconds()) << "round " << round << " (seed " << seed << "): killed " << after
                                               << " ms into the " << names[operation] << "; Sleeper "
                                               << (stopped(sleeper) ? "stopped" : "running") << ", Other "
                                               << (stopped(other) ? "stopped" : "running");
        EXPECT_TRUE(testhelp::waitUntil([] { return engines().empty(); }, 5s)) << round << ": an engine was left";
        for (pid_t c : {sleeper, other}) ::kill(c, SIGCONT); // the next round starts clean
    }
}
