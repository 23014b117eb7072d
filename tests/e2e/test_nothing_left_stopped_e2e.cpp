// Nothing is left stopped, end to end: the built Velloran from its bundle on
// the test's own display with openbox, a configured client (Sleeper) and
// another one, and whatever ends Velloran or its engine at a random moment:
// kill -9 of the engine, kill -9 of Velloran in the middle of Suspend Apps or
// Resume Apps (which hides and shows the client again), the X server killed,
// SIGTERM and SIGHUP. Each prints its seed; VELLORAN_STOPPED_SEED replays one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "prefs/PrefKeys.h"
#include "tests/helpers/e2e_processes.h"
#include "tests/helpers/velloran_app.h"
#include "tests/helpers/desktop_session.h"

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

    // A menu command of Velloran's main window, typed with it in front.
    bool command(testhelp::VelloranProcess& app, unsigned long key) {
        if (!inFront(app.pid(), [] { return true; }, 20s)) return false;
        x->typeKey(key, XK_Control_L);
        return true;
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
        if (round == 0) {
            ASSERT_TRUE(command(*app, XK_u));
        } else {
            ASSERT_TRUE(leaveSleeper()) << round;
        }
        ASSERT_TRUE(testhelp::waitUntil([&] { return stopped(sleeper); }, 10s)) << round;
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
        if (round < 2) {
            ASSERT_TRUE(command(*app, XK_u));
        } else {
            ASSERT_TRUE(leaveSleeper()) << round;
        }
        ASSERT_TRUE(testhelp::waitUntil([&] { return stopped(sleeper); }, 10s)) << round;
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
