// The monitor's tick on the simulated desktop: the front-application rules,
// the keep-awake step, the breathing before 10.9, the CPU and idle report and
// the table of suspended applications.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>

#include "app/ProcessCommands.h"
#include "app/LibraryModule.h"
#include "authorize/Authorize.h"
#include "monitor/WindowMain.h"
#include "prefs/PrefKeys.h"
#include "tests/helpers/AuthorizeTestAccess.h"
#include "tests/unit/AppFixture.h"

namespace {

using Strings = std::vector<std::string>;
const std::string T = "3:07 PM"; // the simulated wall clock's short time

struct MonitorWorld : AppWorld {
    MonitorWorld() {
        world.system->setSystemVersion(10, 8, 5);
        world.desktop->addProcess("Safari", "", safari);
        world.desktop->addProcess("Mail", "", mail);
        world.desktop->setFront(safari);
        holdCredentials();
    }

    // The commands run as root, in order.
    Strings rootCommands() const {
        const std::string sudo = "/usr/bin/su -f -s /bin/sh -c '/usr/bin/sudo -S -k /bin/sh -c '\\''";
        Strings out;
        for (const auto& line : world.shell->commands)
            if (line.rfind(sudo, 0) == 0) out.push_back(line.substr(sudo.size(), line.find(" && echo") - sudo.size()));
        return out;
    }
    // The commands given to the shell, su's logins left out.
    Strings plainCommands() const {
        Strings out;
        for (const auto& c : world.shell->commands)
            if (c.rfind("/usr/bin/su ", 0) != 0) out.push_back(c);
        return out;
    }

    // Makes the main window (and starts its monitor), its greeting cleared;
    // its ticks are counted.
    WindowMain& open() {
        main = WindowMain::Instance();
        main->ClearMessages();
        main->TimerMain()->onAction = [this] {
            ++ticks;
            main->TimerMain_Action();
        };
        return *main;
    }
    // Lets the next n ticks run. Each comes 500 ms after the end of the one
    // before, and the waits inside a tick let simulated time pass.
    void tick(int n = 1) {
        const int target = ticks + n;
        for (int ms = 0; ticks < target && ms < 1000 * n; ++ms) world.loop->advanceMillis(1);
        ASSERT_EQ(ticks, target) << "the monitor stopped";
    }
    int ticks = 0;
    // The message log in the order the lines were written (oldest first).
    Strings written() const {
        Strings rows;
        auto list = main->ListboxMessages();
        for (int i = list->ListCount() - 1; i >= 0; --i) rows.push_back(list->List(i));
        return rows;
    }
    void clearAll() {
        clearCommands();
        world.shell->written.clear();
        main->ClearMessages();
    }
    int breaths() const {
        int n = 0;
        // Each breath resumes every process, the program's own first.
        for (const auto& c : world.shell->commands) n += c == "/bin/kill -CONT 100";
        return n;
    }

    // What happens while a privileged command runs, when set (the runner
    // lets events run while it waits).
    const int32_t safari = 501;
    const int32_t mail = 502;
    std::shared_ptr<WindowMain> main;
};

class MonitorTest : public ::testing::Test, public MonitorWorld {};

} // namespace

TEST_F(MonitorTest, FirstCheckRestoresTheFrontApplicationAndResumesItWhenConfigured) {
    app->suspendedApps = "Safari<|>";
    app->currentSuspendedApps = "Safari<|>";
    open();
    main->Hide();
    tick();
    EXPECT_EQ(main->LabelActivePID()->Text(), "(501)  Safari");
    // No lowering and no suspension: nothing was left behind yet.
    EXPECT_EQ(plainCommands(), Strings{"/bin/kill -CONT 501"});
    EXPECT_EQ(rootCommands(), Strings{"/usr/bin/renice 0 501"});
    EXPECT_EQ(written(), (Strings{T + " Resume Safari (501)", T + " Renice Safari (501) 0"}));
    EXPECT_EQ(app->currentSuspendedApps, "");
    EXPECT_EQ(app->lastPID, safari);
    EXPECT_EQ(app->lastName, "Safari");

    // Unchanged front application: no command, no line; the label is kept up.
    clearAll();
    world.desktop->process(safari).name = "Safari Renamed";
    tick(3);
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(world.shell->written.empty());
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(main->LabelActivePID()->Text(), "(501)  Safari Renamed") << "a change is told by the pid alone";
}

TEST(MonitorRules, FrontApplicationChange) {
    struct Case {
        const char* what;
        std::function<void(MonitorWorld&)> setup;
        Strings commands;
        Strings root;  // run through the privileged runner
        Strings lines; // without the time, in the order written
        std::string record;
        int32_t from = 501;
    };
    const Strings restoreMail{"/usr/bin/renice 0 502"};
    const std::string hideSafari = ProcessCommands::SetVisibleCommand("Safari", false);
    const Case cases[] = {
        {"full mode: the one left is lowered, the new one restored", [](MonitorWorld&) {},
         {"/usr/bin/renice 16 501"},
         restoreMail,
         {" Renice Safari (501) 16", " Renice Mail (502) 0"},
         "Mail<|>Safari<|>X<|>"},
        {"suspend-only mode: no priority changes",
         [](MonitorWorld& t) { t.app->appStoreMode = App::SuspendOnlyMode; },
         {},
         {},
         {},
         "Mail<|>Safari<|>X<|>"},
        {"configured both ways, before 10.9, hiding on: the new one resumed, the one left hidden and stopped",
         [](MonitorWorld& t) {
             t.app->suspendedApps = "Safari<|>Mail<|>";
             t.app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
         },
         {"/usr/bin/renice 16 501", "/bin/kill -CONT 502", hideSafari, "/bin/kill -STOP 501"},
         restoreMail,
         {" Renice Safari (501) 16", " Resume Mail (502)", " Renice Mail (502) 0", " Suspend Safari (501)"},
         "X<|>Safari<|>"}, // recorded once, at the end
        {"from 10.9 the engine stops the one left: hidden and reported only",
         [](MonitorWorld& t) {
             t.app->suspendedApps = "Safari<|>";
             t.app->VelloranEngineIsNeeded = 1;
         },
         {"/usr/bin/renice 16 501"},
         restoreMail,
         {" Renice Safari (501) 16", " Renice Mail (502) 0", " Suspend Safari (501)"},
         "Mail<|>X<|>Safari<|>"},
        {"Shift held: the one left is neither lowered nor suspended; the new one still restored and resumed",
         [](MonitorWorld& t) {
             t.app->suspendedApps = "Safari<|>Mail<|>";
             t.world.desktop->keys.shift = true;
         },
         {"/bin/kill -CONT 502"},
         restoreMail,
         {" Resume Mail (502)", " Renice Mail (502) 0"},
         "Safari<|>X<|>"},
        {"excluded both ways: no priority change",
         [](MonitorWorld& t) { t.app->excludedApps = "safari<|>MAIL<|>"; },
         {},
         {},
         {},
         "Mail<|>Safari<|>X<|>"},
        {"excluded and configured: never reniced, still resumed and suspended",
         [](MonitorWorld& t) {
             t.app->excludedApps = "Safari<|>Mail<|>";
             t.app->suspendedApps = "Safari<|>Mail<|>";
         },
         {"/bin/kill -CONT 502", "/bin/kill -STOP 501"},
         {},
         {" Resume Mail (502)", " Suspend Safari (501)"},
         "X<|>Safari<|>"},
        {"a name that is part of a configured one is not configured",
         [](MonitorWorld& t) { t.app->suspendedApps = "Mailplane<|>Safari Technology Preview<|>"; },
         {"/usr/bin/renice 16 501"},
         restoreMail,
         {" Renice Safari (501) 16", " Renice Mail (502) 0"},
         "Mail<|>Safari<|>X<|>"},
        {"a nice value that is no number from 0 to 20: the line as stored, no command",
         [](MonitorWorld& t) { t.app->deniceValue = "21"; },
         {},
         restoreMail,
         {" Renice Safari (501) 21", " Renice Mail (502) 0"},
         "Mail<|>Safari<|>X<|>"},
        {"no front known for a moment as the one left is lowered (it reads as the program itself): "
         "the new one is still resumed",
         [](MonitorWorld& t) {
             t.app->suspendedApps = "Mail<|>";
             t.world.shell->onMatch([&t](const std::string& c) {
                 if (c.rfind("/usr/bin/renice 16 ", 0) == 0) t.world.desktop->setFront(t.own);
                 return false;
             });
         },
         {"/usr/bin/renice 16 501", "/bin/kill -CONT 502"},
         restoreMail,
         {" Renice Safari (501) 16", " Resume Mail (502)", " Renice Mail (502) 0"},
         "Safari<|>X<|>"},
        {"the program itself left behind is lowered but never stopped",
         [](MonitorWorld& t) { t.app->suspendedApps = "Velloran<|>"; },
         {"/usr/bin/renice 16 100"},
         restoreMail,
         {" Renice Velloran (100) 16", " Renice Mail (502) 0"},
         "Mail<|>Safari<|>X<|>",
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorWorld t; // a fresh world for each case
        t.world.desktop->setFront(c.from);
        c.setup(t);
        t.open();
        t.main->Hide(); // the record is rebuilt only while the window shows
        t.tick();
        t.app->currentSuspendedApps = "Mail<|>Safari<|>X<|>";
        t.clearAll();
        t.world.desktop->setFront(t.mail);
        t.tick();
        EXPECT_EQ(t.plainCommands(), c.commands);
        EXPECT_EQ(t.rootCommands(), c.root);
        Strings lines;
        for (const auto& l : c.lines) lines.push_back(T + l);
        EXPECT_EQ(t.written(), lines);
        EXPECT_EQ(t.app->currentSuspendedApps, c.record);
        EXPECT_EQ(t.app->lastPID, t.mail);
    }
}

// Safari and Mail configured, Safari in front and settled; each signal is
// noted with the front at that moment, and onCommand sees every command.
static void settleOnSafariNotingSignals(MonitorWorld& t, Strings& signals,
                                        std::function<void(const std::string&)> onCommand = {}) {
    t.app->suspendedApps = "Safari<|>Mail<|>";
    t.world.shell->onMatch([&t, &signals, onCommand](const std::string& c) {
        if (c.rfind("/bin/kill ", 0) == 0) signals.push_back(c + " @" + AppWorld::pid(t.world.desktop->front()));
        if (onCommand) onCommand(c);
        return false;
    });
    t.open();
    t.main->Hide();
    t.tick();
    t.clearAll();
    signals.clear();
}

// Under load the privileged renice takes longer than the user stays: the
// new front application is resumed before it, and what the rules do after it
// holds for the front as it is then. Before 10.9, so that the program stops
// the one left itself; each signal is noted with the front at that moment.
TEST(MonitorRules, ASlowPrivilegedCommandActsOnNoStaleFront) {
    MonitorWorld t;
    Strings signals;
    settleOnSafariNotingSignals(t, signals);

    // Mail comes to the front; while its renice runs the user goes back to Safari.
    t.world.desktop->setFront(t.mail);
    t.duringSudo = [&] { t.world.desktop->setFront(t.safari); };
    t.tick();
    t.duringSudo = nullptr;
    EXPECT_EQ(signals, Strings{"/bin/kill -CONT 502 @502"}) << "resumed while in front; Safari not stopped in front";
    EXPECT_EQ(t.rootCommands(), Strings{"/usr/bin/renice 0 502"});
    EXPECT_EQ(t.written(), (Strings{T + " Renice Safari (501) 16", T + " Resume Mail (502)", T + " Renice Mail (502) 0"}));
    EXPECT_EQ(t.app->lastPID, t.mail);
    EXPECT_EQ(t.app->currentSuspendedApps, "");

    // The next tick takes the return to Safari as a change of its own.
    signals.clear();
    t.tick();
    EXPECT_EQ(signals, (Strings{"/bin/kill -CONT 501 @501", "/bin/kill -STOP 502 @501"}));
    EXPECT_EQ(t.app->currentSuspendedApps, "Mail<|>");
    EXPECT_EQ(t.app->lastPID, t.safari);
}

// On a busy machine the user may leave the new front application while the
// lowering of the one before runs: it is not resumed behind the user (the
// engine has stopped it), and the next tick takes the change as its own.
TEST(MonitorRules, AnApplicationLeftWhileTheOneBeforeIsLoweredIsNotResumed) {
    MonitorWorld t;
    Strings signals;
    settleOnSafariNotingSignals(t, signals, [&](const std::string& c) {
        if (c.rfind("/usr/bin/renice 16 ", 0) == 0) t.world.desktop->setFront(t.safari);
    });

    t.world.desktop->setFront(t.mail);
    t.tick();
    EXPECT_EQ(signals, Strings{}) << "Mail, left already, resumed behind the user";
    EXPECT_EQ(t.app->lastPID, t.mail);

    signals.clear();
    t.tick();
    EXPECT_EQ(signals, (Strings{"/bin/kill -CONT 501 @501", "/bin/kill -STOP 502 @501"}));
}

// A check nested in the privileged command's wait (a tick driven from its
// pump) leaves the rules to the check already running them: the change is
// applied once, and the rules after the wait see the facts they began with.
TEST(MonitorRules, ACheckNestedInThePrivilegedWaitLeavesTheRulesToTheRunningOne) {
    MonitorWorld t;
    t.app->suspendedApps = "Safari<|>";
    t.open();
    t.main->Hide();
    t.tick();
    t.clearAll();
    t.world.desktop->setFront(t.mail);
    int nested = 0;
    t.duringSudo = [&] {
        if (nested++ == 0) t.main->TimerMain_Action();
    };
    t.tick();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(t.plainCommands(), (Strings{"/usr/bin/renice 16 501", "/bin/kill -STOP 501"}));
    EXPECT_EQ(t.rootCommands(), Strings{"/usr/bin/renice 0 502"});
    EXPECT_EQ(t.written(), (Strings{T + " Renice Safari (501) 16", T + " Renice Mail (502) 0", T + " Suspend Safari (501)"}));
    EXPECT_EQ(t.app->lastPID, t.mail);
    EXPECT_EQ(t.app->lastName, "Mail");
}

TEST_F(MonitorTest, AFailedCheckRestoresEveryApplicationAndQuits) {
    app->appStoreMode = App::SuspendOnlyMode;
    app->suspendedApps = "Safari<|>";
    open();
    tick();
    // The stop command fails (a command nothing answers raises).
    world.shell->strict = true;
    world.shell->on("/bin/kill -CONT");
    clearAll();
    world.desktop->setFront(mail);
    tick();
    // The stop, then every application restored; the quit's own clean-up follows.
    const Strings all = commands();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(Strings(all.begin(), all.begin() + 4), (Strings{"/bin/kill -STOP 501", "/bin/kill -CONT 100",
                                                              "/bin/kill -CONT 501", "/bin/kill -CONT 502"}));
    EXPECT_EQ(app->currentSuspendedApps, "");
    EXPECT_TRUE(app->hasQuit());
    EXPECT_EQ(written(), Strings{"Quitting Velloran"});
}

TEST_F(MonitorTest, AFailureOutsideTheCheckEndsTheMonitor) {
    app->appStoreMode = App::SuspendOnlyMode;
    app->currentSuspendedApps = "Mail<|>";
    open();
    // The walk of the suspended-list refresh fails.
    world.desktop->onCursorStep = [](int) { throw std::runtime_error("cursor failed"); };
    tick();
    EXPECT_EQ(main->TimerMain()->Mode(), fw::Timer::ModeOff);
    EXPECT_FALSE(app->quitPending());
    world.desktop->onCursorStep = nullptr;
    world.desktop->setFront(mail);
    world.loop->advanceMillis(2000);
    EXPECT_EQ(main->LabelActivePID()->Text(), "(501)  Safari") << "no tick after the failed one";
}

TEST_F(MonitorTest, CapsLockKeepsTheSystemAwakeAtEveryTick) {
    open();
    tick(2);
    EXPECT_EQ(world.desktop->keepAwakeCount(), 0);
    world.desktop->keys.capsLock = true;
    tick(3);
    EXPECT_EQ(world.desktop->keepAwakeCount(), 3);
}

TEST(MonitorRules, BreathingBefore109) {
    struct Case {
        const char* what;
        std::function<void(MonitorWorld&)> setup;
        int ticks;
        Strings breathAt; // the tick numbers (from 1) at which a breath came
    };
    auto version = [](int major, int minor) {
        return [major, minor](MonitorWorld& t) { t.world.system->setSystemVersion(major, minor, 0); };
    };
    const Case cases[] = {
        {"hiding off: at the 36th tick", [](MonitorWorld&) {}, 75, {"36", "72"}},
        {"hiding on: at the 21st tick", [](MonitorWorld& t) {
             t.app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
         }, 45, {"21", "42"}},
        {"10.9: never", version(10, 9), 80, {}},
        {"10.10: never", version(10, 10), 80, {}},
        {"an unreadable version breathes as an old one", [](MonitorWorld& t) {
             t.world.system->gestaltRaises = {"sysv", "sys1", "sys2", "sys3"};
         }, 40, {"36"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorWorld t;
        t.app->appStoreMode = App::SuspendOnlyMode;
        c.setup(t);
        t.open();
        Strings at;
        for (int i = 1; i <= c.ticks; ++i) {
            const int before = t.breaths();
            t.tick();
            if (t.breaths() > before) at.push_back(std::to_string(i));
        }
        EXPECT_EQ(at, c.breathAt);
        if (c.breathAt.empty()) {
            EXPECT_EQ(t.main->breatheCounter, 0);
        }
    }
}

TEST_F(MonitorTest, ABreathResumesEveryoneAndSuspendsTheRecordedOnesAgain) {
    app->appStoreMode = App::SuspendOnlyMode;
    open();
    main->Hide();
    tick(30);
    ASSERT_EQ(main->breatheCounter, 30);
    // Hiding switched on at 30: the threshold is 20 now, so the next tick breathes.
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    app->currentSuspendedApps = "Mail<|>";
    clearCommands();
    tick();
    EXPECT_EQ(main->breatheCounter, 0);
    // Nothing configured: resumed only.
    EXPECT_EQ(commands(), (Strings{"/bin/kill -CONT 100", "/bin/kill -CONT 501", "/bin/kill -CONT 502"}));

    app->suspendedApps = "Mail<|>";
    clearCommands();
    tick(21);
    EXPECT_EQ(commands(),
              (Strings{"/bin/kill -CONT 100", "/bin/kill -CONT 501", "/bin/kill -CONT 502",
                       ProcessCommands::SetVisibleCommand("Mail", false), "/bin/kill -STOP 502"}));
}

TEST(MonitorRules, CpuShares) {
    struct Case {
        const char* what;
        fw::CpuTicks before, after; // user, system, idle, nice
        std::string load, idle;
    };
    const uint64_t wrap = uint64_t(1) << 32;
    const Case cases[] = {
        {"plain", {100, 50, 800, 50}, {160, 90, 1700, 50}, "10%", "90%"},
        {"nice ticks count towards neither share", {0, 0, 0, 0}, {100, 100, 500, 300}, "20%", "50%"},
        {"a counter that wrapped gives its small step", {wrap - 16, 0, 0, 0}, {wrap + 16, 0, 96, 0}, "25%", "75%"},
        // 2^31 ticks each: in 32 bits the total would be 0 and the magnitude
        // of the smallest integer would overflow.
        {"steps at the 32-bit limits", {0, 0, 0, 0}, {wrap / 2, 0, wrap / 2, 0}, "50%", "50%"},
        {"no tick elapsed keeps the labels", {5, 5, 5, 5}, {5, 5, 5, 5}, "0 %", "0 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorWorld t;
        t.world.desktop->ticks = c.before;
        t.open();
        t.tick();
        EXPECT_EQ(t.main->LabelCPULoad()->Text(), "0 %") << "the first report only takes the snapshot";
        t.world.desktop->ticks = c.after;
        t.tick();
        EXPECT_EQ(t.main->LabelCPULoad()->Text(), c.load);
        EXPECT_EQ(t.main->LabelCPUIdle()->Text(), c.idle);
        ASSERT_TRUE(t.main->lastTicks);
        EXPECT_EQ(t.main->lastTicks->CPUTicksIdle(), int32_t(uint32_t(c.after.idle))) << "the snapshot is stored";
        EXPECT_FALSE(t.app->quitPending());
    }
}

TEST_F(MonitorTest, CpuLabelsKeepTheirFiguresWhenNothingMovedOrNothingCanBeRead) {
    world.desktop->ticks = fw::CpuTicks{0, 0, 0, 0};
    open();
    tick();
    world.desktop->ticks = fw::CpuTicks{30, 10, 60, 0};
    tick();
    ASSERT_EQ(main->LabelCPULoad()->Text(), "40%");
    tick(); // total 0
    EXPECT_EQ(main->LabelCPULoad()->Text(), "40%");
    EXPECT_EQ(main->LabelCPUIdle()->Text(), "60%");
    world.desktop->ticks.reset(); // the counters cannot be read
    tick();
    EXPECT_EQ(main->LabelCPULoad()->Text(), "40%");
    EXPECT_FALSE(app->quitPending());
    world.desktop->ticks = fw::CpuTicks{30, 10, 160, 0};
    tick();
    EXPECT_EQ(main->LabelCPUIdle()->Text(), "100%") << "measured from the last snapshot read";
}

TEST_F(MonitorTest, IdleTimeAndReportsOnlyWhileTheWindowShows) {
    world.desktop->idleNanos = 1234567890;
    open();
    tick();
    EXPECT_EQ(main->LabelUserIdleTime()->Text(), "User idle for 1.23 seconds.");
    world.desktop->idleNanos = 5000;
    tick();
    EXPECT_EQ(main->LabelUserIdleTime()->Text(), "User idle for 0.00 seconds.");

    main->Hide();
    world.desktop->idleNanos = 9000000000;
    world.desktop->ticks = fw::CpuTicks{100, 100, 0, 0};
    world.desktop->setFront(mail);
    tick(2);
    EXPECT_EQ(main->LabelUserIdleTime()->Text(), "User idle for 0.00 seconds.");
    EXPECT_EQ(main->LabelCPULoad()->Text(), "0 %");
    EXPECT_EQ(main->LabelActivePID()->Text(), "(502)  Mail") << "the front application is shown all the same";
}

TEST_F(MonitorTest, BusiestProcessesAtEverySecondReportWhileActive) {
    world.system->setSystemVersion(10, 9, 5);
    world.shell->on("/usr/bin/top").output("  42 burner          99.0\n");
    auto tops = [&] { return commands("/usr/bin/top").size(); };
    app->iAmActive = 1;
    open();
    tick();
    EXPECT_EQ(tops(), 1u) << "at once at the first report";
    EXPECT_EQ(main->TextAreaTop()->Text(), "PID    Process          CPU%" + LibraryModule::CR() + "  42 burner          99.0\n");
    tick(4);
    EXPECT_EQ(tops(), 3u);
    app->iAmActive = 0;
    main->TextAreaTop()->setText("kept");
    tick(4);
    EXPECT_EQ(tops(), 3u);
    EXPECT_EQ(main->TextAreaTop()->Text(), "kept");
}

TEST_F(MonitorTest, AFailedBusiestProcessQueryQuits) {
    world.shell->strict = true; // top is not answered
    app->iAmActive = 1;
    app->appStoreMode = App::SuspendOnlyMode;
    open();
    tick();
    EXPECT_TRUE(app->hasQuit());
}

TEST_F(MonitorTest, TheTableOfSuspendedApplicationsIsRebuiltFromThoseThatRun) {
    app->appStoreMode = App::SuspendOnlyMode;
    world.desktop->addProcess("Mail", "", 1234567);
    world.desktop->addProcess("Ünïcödé Äpplicätion Süite", "", 12345678);
    world.desktop->addProcess("TextEdit", "", 123);
    open();
    app->currentSuspendedApps = "Gone<|>MAIL<|>TextEdit<|>Ünïcödé Äpplicätion süite<|>";
    tick();
    const std::string cr = LibraryModule::CR();
    EXPECT_EQ(main->TextAreaSuspendedApplications()->Text(),
              "PID       Process" + cr + "502       Mail" + cr + "1234567   Mail" + cr + "12345678  Ünïcödé Äpplic" + cr +
                  "123       TextEdit" + cr);
    // In the cursor's order, once per process, as the cursor names them.
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>Mail<|>Ünïcödé Äpplicätion Süite<|>TextEdit<|>");

    // Hidden: neither the table nor the record changes.
    main->Hide();
    app->currentSuspendedApps = "Gone<|>";
    tick();
    EXPECT_EQ(app->currentSuspendedApps, "Gone<|>");
    EXPECT_NE(main->TextAreaSuspendedApplications()->Text().find("TextEdit"), std::string::npos);

    // Nothing recorded: the header alone, and no walk over the processes.
    main->Show();
    app->currentSuspendedApps = "";
    int steps = 0;
    world.desktop->onCursorStep = [&](int) { ++steps; };
    tick();
    EXPECT_EQ(main->TextAreaSuspendedApplications()->Text(), "PID       Process" + cr);
    EXPECT_EQ(steps, 0);
}

TEST_F(MonitorTest, TheDockBadgeFollowsTheRecordAtEveryTickAndTheDockMenuRunsFromTheStart) {
    app->appStoreMode = App::SuspendOnlyMode;
    open();
    tick();
    EXPECT_EQ(world.desktop->dockBadge, "");
    // Hidden, the record is not rebuilt, but the badge still counts it.
    main->Hide();
    app->currentSuspendedApps = "Mail<|>Safari<|>";
    tick();
    EXPECT_EQ(world.desktop->dockBadge, "2");
    // Shown, the record keeps only what runs: the badge goes with it.
    main->Show();
    app->currentSuspendedApps = "Gone<|>";
    tick();
    EXPECT_EQ(app->currentSuspendedApps, "");
    tick();
    EXPECT_EQ(world.desktop->dockBadge, "");

    // The window's listener answers the Dock from its open event on.
    const auto menu = world.desktop->openDockMenu();
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].text, "Suspend Applications");
    // Resume Applications pushes the window's button: its log line.
    clearAll();
    EXPECT_TRUE(world.desktop->chooseDockMenuItem("Resume Applications"));
    EXPECT_EQ(written(), Strings{T + " Resuming Applications"});
    // Closed, the window is only hidden: the listener still answers.
    main->userClose();
    EXPECT_FALSE(main->Visible());
    EXPECT_EQ(world.desktop->openDockMenu().size(), 4u);
}
