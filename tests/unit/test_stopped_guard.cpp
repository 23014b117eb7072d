// Nothing is left stopped: the processes the shell stopped are remembered
// (and a reused pid is not), the engine is watched and replaced when it ends
// unasked, the bulk operations start the next engine before they stop
// anything, and the quit resumes everyone before one privileged run restores
// the priorities.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <regex>

#include "app/ProcessCommands.h"
#include "authorize/Authorize.h"
#include "monitor/WindowMain.h"
#include "platform/Shell.h"
#include "platform/StoppedProcesses.h"
#include "platform/Timer.h"
#include "prefs/PrefKeys.h"
#include "tests/helpers/AuthorizeTestAccess.h"
#include "tests/unit/AppFixture.h"
#include "windows/WindowPreferences.h"

namespace {

using Strings = std::vector<std::string>;
using Pids = std::vector<int32_t>;
const std::string T = "3:07 PM"; // the simulated wall clock's short time

class StoppedGuard : public AppFixture {
protected:
    Strings logged() {
        Strings rows;
        auto list = WindowMain::Instance()->ListboxMessages();
        for (int i = list->ListCount() - 1; i >= 0; --i) rows.push_back(list->List(i));
        return rows;
    }
    void run(const std::string& line) {
        fw::Shell shell;
        shell.Execute(line);
    }
};

} // namespace

TEST(SignalCommands, OnlyAPlainStopOrContinueOfOnePidIsRecognised) {
    struct Case {
        const char* line;
        int signal;
        int32_t pid;
    } cases[] = {
        {"/bin/kill -STOP 4242", SIGSTOP, 4242},
        {"kill -CONT 7", SIGCONT, 7},
        {"/bin/kill -CONT 4194304", SIGCONT, 4194304},
        {"/bin/kill -STOP 999999999", SIGSTOP, 999999999}, // nine digits: the most a pid is given
        {"/bin/kill -STOP 042", 0, 0},
        {"/bin/kill -STOP 42; /bin/kill -CONT 42", 0, 0},
        {"/bin/kill -STOP 42 43", 0, 0},
        {"/bin/kill -KILL 42", 0, 0},
        {"/bin/kill -STOP -1", 0, 0},
        {"/bin/kill -STOP 1234567890", SIGSTOP, 1234567890},
        {"kill -CONT 2147483647", SIGCONT, 2147483647},
        {"/bin/kill -STOP 2147483648", 0, 0},
        {"/bin/kill -STOP 12345678901", 0, 0},
        {"/usr/bin/kill -STOP 42", 0, 0},
        {"/bin/kill 42", 0, 0},
    };
    for (const auto& c : cases) {
        const auto got = fw::ParseSignalCommand(c.line);
        EXPECT_EQ(got.signal, c.signal) << c.line;
        EXPECT_EQ(got.pid, c.pid) << c.line;
    }
}

TEST_F(StoppedGuard, TheShellRemembersWhatItStoppedAndResumesOnlyTheSameProcesses) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t notes = world.desktop->addProcess("Notes");
    const int32_t gone = world.desktop->addProcess("Gone");
    run("/bin/kill -STOP " + pid(mail));
    run("kill -STOP " + pid(notes)); // the process manager's form
    run("/bin/kill -STOP " + pid(gone));
    EXPECT_EQ(fw::RememberedStopped(), (Pids{mail, notes, gone}));
    run("/bin/kill -CONT " + pid(notes));
    EXPECT_EQ(fw::RememberedStopped(), (Pids{mail, gone}));

    // A stop that failed is not kept.
    world.shell->on("/bin/kill -STOP " + pid(notes)).output("kill: Operation not permitted").exit(1);
    run("/bin/kill -STOP " + pid(notes));
    EXPECT_EQ(fw::RememberedStopped(), (Pids{mail, gone}));

    // The pid of Gone now names another process: it is left alone.
    world.desktop->removeProcess(gone);
    world.desktop->addProcess("Newcomer", "", gone);
    fw::ResumeRememberedStopped();
    EXPECT_EQ(world.desktop->resumedRemembered, Pids{mail});
    EXPECT_TRUE(fw::RememberedStopped().empty());
}

// Sent as a request and remembered go together: a pid the request cannot hold
// is neither (its line goes to the system's shell, whose kill refuses it).
TEST_F(StoppedGuard, APidIsSentAsARequestExactlyWhenItIsRemembered) {
    const struct {
        const char* pid;
        bool request;
    } cases[] = {{"4242", true},        {"999999999", true},    {"1234567890", true},
                 {"2147483647", true},  {"2147483648", false},  {"9999999999", false},
                 {"12345678901", false}};
    for (const auto& c : cases) {
        const long long pid = std::stoll(c.pid);
        if (pid <= INT32_MAX) world.desktop->addProcess("P", "", int32_t(pid));
        world.shell->signalled.clear();
        run(std::string("/bin/kill -STOP ") + c.pid);
        const Pids remembered = fw::RememberedStopped();
        const bool kept = std::find(remembered.begin(), remembered.end(), pid) != remembered.end();
        EXPECT_EQ(world.shell->signalled.size(), c.request ? 1u : 0u) << c.pid;
        EXPECT_EQ(kept, c.request) << c.pid;
        EXPECT_EQ(commands().back(), std::string("/bin/kill -STOP ") + c.pid) << "the line as the product wrote it";
        if (pid <= INT32_MAX) world.desktop->removeProcess(int32_t(pid));
    }
}

// The memory is full only of processes that still run: an ended one's place
// is taken; with none ended, the stop is not sent and the console says so.
TEST_F(StoppedGuard, AStopThatCannotBeRememberedIsNotSent) {
    world.desktop->stopMemoryCapacity = 2;
    const int32_t a = world.desktop->addProcess("A");
    const int32_t b = world.desktop->addProcess("B");
    run("/bin/kill -STOP " + pid(a));
    run("/bin/kill -STOP " + pid(b));
    world.desktop->removeProcess(a); // killed while stopped
    world.desktop->removeProcess(b);
    world.desktop->addProcess("Newcomer", "", b); // b's pid, another process
    const int32_t c = world.desktop->addProcess("C");
    const int32_t d = world.desktop->addProcess("D");
    run("/bin/kill -STOP " + pid(c));
    run("/bin/kill -STOP " + pid(d));
    EXPECT_EQ(fw::RememberedStopped(), (Pids{c, d}));

    const int32_t e = world.desktop->addProcess("E");
    clearCommands();
    world.system->consoleLines.clear();
    fw::Shell shell;
    shell.Execute(ProcessCommands::SuspendCommand(e));
    EXPECT_EQ(shell.ErrorCode(), 1);
    EXPECT_TRUE(commands().empty()) << commands().front();
    EXPECT_EQ(world.system->consoleLines,
              Strings{"Process " + pid(e) + " not stopped: no room left to remember it for its resume"});
    EXPECT_EQ(fw::RememberedStopped(), (Pids{c, d}));
}

TEST_F(StoppedGuard, TheCloseSequenceResumesWhatNoCursorLists) {
    const int32_t hidden = world.desktop->addProcess("Helper");
    world.desktop->process(hidden).application = false;
    app->appStoreMode = App::SuspendOnlyMode;
    run("/bin/kill -STOP " + pid(hidden));
    app->Quit();
    world.loop->advanceMillis(0);
    ASSERT_TRUE(app->hasQuit());
    EXPECT_EQ(world.desktop->resumedRemembered, Pids{hidden});
}

TEST_F(StoppedGuard, AnEngineThatEndsUnaskedIsReplacedAndWhatItStoppedRunsAgain) {
    const int32_t mail = world.desktop->addProcess("Mail");
    app->appStoreMode = App::SuspendOnlyMode;
    app->VelloranEngineIsNeeded = 1;
    app->currentSuspendedApps = "Mail<|>";
    WindowMain::Instance(); // starts the first engine
    ASSERT_EQ(world.system->launches.size(), 1u);
    clearCommands();

    // Running: nothing happens.
    world.loop->advanceMillis(3000);
    EXPECT_EQ(world.system->launches.size(), 1u);

    world.system->launches[0].running = false;
    world.loop->advanceMillis(App::kEngineWatchMillis);
    EXPECT_EQ(logged().back(), T + " Velloran Engine ended unexpectedly, restarting it");
    EXPECT_EQ(commands("/bin/kill -CONT " + pid(mail)).size(), 1u);
    ASSERT_EQ(world.system->launches.size(), 2u);
    // The new engine is told nothing is suspended: it stops Mail again only
    // once the user leaves it.
    EXPECT_EQ(storedPreference(PrefKeys::currentSuspendedApps), "");

    // One that cannot run is started again at most every two seconds.
    world.system->launches[1].running = false;
    world.loop->advanceMillis(1000);
    EXPECT_EQ(world.system->launches.size(), 2u);
    world.loop->advanceMillis(1500);
    EXPECT_EQ(world.system->launches.size(), 3u);
}

TEST_F(StoppedGuard, AnEngineStoppedOnPurposeOrOnTheWayOutIsNotReplaced) {
    app->VelloranEngineIsNeeded = 1;
    app->doLaunchVelloranEngine();
    app->doKillVelloranEngine();
    world.system->launches[0].running = false;
    world.loop->advanceMillis(5000);
    EXPECT_EQ(world.system->launches.size(), 1u);

    // The quit has begun when it ends: the quit resumes everyone itself.
    app->appStoreMode = App::SuspendOnlyMode;
    app->doLaunchVelloranEngine();
    world.loop->advanceMillis(3000);
    app->Quit();
    world.system->launches[1].running = false;
    world.loop->advanceMillis(5000);
    EXPECT_EQ(world.system->launches.size(), 2u);
}

// A window of the program in front whose close check refuses the quit (a
// question the user answers with Cancel), asked before the main window.
class RefusingWindow : public fw::Window {
public:
    bool CancelClose(bool appQuitting) override { return appQuitting; }
};

// The engine found gone while a quit is pending, and the quit refused: the
// watch runs again and replaces it.
TEST_F(StoppedGuard, AfterARefusedQuitAKilledEngineIsReplaced) {
    app->appStoreMode = App::SuspendOnlyMode;
    app->VelloranEngineIsNeeded = 1;
    // Made before the engine's watch with the same period, so that at each
    // turn it fires just before the watch: the quit is pending when the
    // watch looks.
    bool quitNow = false;
    fw::Timer quitter;
    quitter.setPeriod(App::kEngineWatchMillis);
    quitter.onAction = [&] {
        if (quitNow) app->Quit();
        quitNow = false;
    };
    quitter.setMode(fw::Timer::ModeMultiple);
    WindowMain::Instance()->TimerMain()->setMode(fw::Timer::ModeOff); // starts the engine
    ASSERT_EQ(world.system->launches.size(), 1u);
    auto refusing = fw::Window::create<RefusingWindow>();
    world.loop->advanceMillis(3000);

    world.system->launches[0].running = false;
    quitNow = true;
    world.loop->advanceMillis(App::kEngineWatchMillis);
    ASSERT_FALSE(quitNow);
    EXPECT_FALSE(app->quitBegun());
    EXPECT_FALSE(app->quitPending());
    world.loop->advanceMillis(App::kEngineRestartMillis + App::kEngineWatchMillis);
    EXPECT_EQ(world.system->launches.size(), 2u) << "the killed engine was not replaced";

    quitter.setMode(fw::Timer::ModeOff);
}

// Without a display the engine sees no application and ends at once: it is
// not started again until a display is there.
TEST_F(StoppedGuard, NoEngineIsRestartedWithoutADisplay) {
    app->appStoreMode = App::SuspendOnlyMode;
    app->VelloranEngineIsNeeded = 1;
    WindowMain::Instance();
    ASSERT_EQ(world.system->launches.size(), 1u);
    world.desktop->display = false;
    world.system->launches[0].running = false;
    world.loop->advanceMillis(10'000);
    EXPECT_EQ(world.system->launches.size(), 1u);
    EXPECT_TRUE(commands("/bin/kill -CONT").empty());

    world.desktop->display = true;
    world.loop->advanceMillis(App::kEngineWatchMillis);
    EXPECT_EQ(world.system->launches.size(), 2u);
}

// An engine of this copy that ended because another engine holds the
// engine's name for this display (another copy's) is not restarted: the
// other is looked after instead, and only once that one ends is a new one
// started. No loop of starts.
TEST_F(StoppedGuard, AnEngineEndedByAnotherHoldingItsNameLeavesThatOneToRun) {
    app->appStoreMode = App::SuspendOnlyMode;
    app->VelloranEngineIsNeeded = 1;
    WindowMain::Instance();
    const int32_t holder = world.desktop->addProcess("VelloranEngine");
    world.desktop->process(holder).application = false;
    world.system->launches[0].running = false;
    world.loop->advanceMillis(20'000);
    EXPECT_EQ(world.system->launches.size(), 1u);
    EXPECT_TRUE(commands("/bin/kill").empty()) << "resumed or ended something";
    EXPECT_TRUE(world.desktop->hasProcess(holder));
    for (const auto& line : logged()) EXPECT_EQ(line.find("ended unexpectedly"), std::string::npos) << line;

    world.desktop->removeProcess(holder);
    world.loop->advanceMillis(App::kEngineWatchMillis);
    EXPECT_EQ(world.system->launches.size(), 2u);
}

namespace {

// The engine is used and Mail configured, in the background; the simulated processes follow
// the stop and continue signals, and each engine acts as a real one: a
// hand-over from the program ends it leaving everything as it is, any other
// end (a kill command naming it, killall) resumes every process first, and a
// kill ends it at once. stoppedThroughout turns false once Mail is seen
// running after its first stop.
struct EngineModel {
    explicit EngineModel(AppWorld& t) : t(t) {
        t.app->appStoreMode = App::SuspendOnlyMode;
        t.app->VelloranEngineIsNeeded = 1;
        t.app->suspendedApps = "Mail<|>";
        mail = t.world.desktop->addProcess("Mail");
        safari = t.world.desktop->addProcess("Safari");
        t.world.desktop->setFront(safari);
        t.world.shell->onMatch([this](const std::string& c) {
            look();
            apply(c);
            look();
            return false;
        });
        t.world.system->onSignal = [this](fw::sim::SimSystem::Launch&, fw::LaunchedSignal) { look(); };
    }
    void apply(const std::string& c) {
        const auto signal = fw::ParseSignalCommand(c);
        if (signal.signal && t.world.desktop->hasProcess(signal.pid))
            t.world.desktop->process(signal.pid).suspended = signal.signal == SIGSTOP;
        const bool killall = c.rfind("/usr/bin/killall", 0) == 0 && c.find("VelloranEngine") != std::string::npos;
        for (auto& l : t.world.system->launches) {
            if (!l.running || !(killall || c == "/bin/kill " + AppWorld::pid(l.pid))) continue;
            l.running = false;
            for (int32_t pid : {mail, safari}) t.world.desktop->process(pid).suspended = false;
        }
    }
    void look() {
        if (t.world.desktop->process(mail).suspended) mailStopped = true;
        else if (mailStopped) stoppedThroughout = false;
    }
    AppWorld& t;
    int32_t mail = 0, safari = 0;
    bool mailStopped = false;
    bool stoppedThroughout = true;
};

} // namespace

// The engine is replaced around every bulk change and every close of the
// preferences window: the one replaced hands over what it kept, so the
// configured application in the background never runs on the way.
TEST_F(StoppedGuard, APlannedHandOverLeavesTheConfiguredApplicationStopped) {
    EngineModel m(*this);
    auto main = WindowMain::Instance();
    world.desktop->addProcess("Notes");
    main->PushButtonSuspendAll()->Push();
    ASSERT_TRUE(m.mailStopped);
    for (int i = 0; i < 2; ++i) {
        auto prefs = WindowPreferences::Instance();
        if (i == 1) prefs->CheckBoxHideSuspendedApps()->userClick(); // hiding switched on
        prefs->BevelButtonAddSuspendedApps()->userChooseEntry("Notes");
        prefs->userClose();
    }
    main->PushButtonSuspendAll()->Push();
    main->PushButtonSuspendAll()->Push();
    EXPECT_TRUE(m.stoppedThroughout);
    EXPECT_TRUE(world.desktop->process(m.mail).suspended);
    // Every engine but the last was handed over, and that alone.
    const auto& launches = world.system->launches;
    ASSERT_GE(launches.size(), 5u);
    for (size_t i = 0; i + 1 < launches.size(); ++i)
        EXPECT_EQ(launches[i].received, std::vector<fw::LaunchedSignal>{fw::LaunchedSignal::HandOver}) << i;
    EXPECT_TRUE(launches.back().running);
}

// An engine that does not end within the stop's 2 seconds (a stopped one
// acts on nothing) is continued, then killed; what it kept was taken over
// before it was asked to go, so the kill leaves nothing stopped for good.
TEST_F(StoppedGuard, AnEngineThatDoesNotEndInTwoSecondsIsContinuedThenKilled) {
    EngineModel m(*this);
    auto main = WindowMain::Instance();
    main->PushButtonSuspendAll()->Push();
    ASSERT_EQ(world.system->launches.size(), 2u);
    fw::ResumeRememberedStopped(); // the program keeps nothing itself now
    Pids keptAtHandOver;
    world.system->onSignal = [&](fw::sim::SimSystem::Launch&, fw::LaunchedSignal which) {
        if (which == fw::LaunchedSignal::HandOver) keptAtHandOver = fw::RememberedStopped();
    };
    using S = fw::LaunchedSignal;
    struct Case {
        const char* what;
        bool stopped, hung;
        std::vector<S> signals;
    } cases[] = {
        // Continued, it takes the hand-over still pending and ends.
        {"stopped", true, false, {S::HandOver, S::Continue}},
        {"hung", false, true, {S::HandOver, S::Continue, S::Kill}},
    };
    for (const auto& c : cases) {
        app->doLaunchVelloranEngine();
        auto& engine = world.system->launches.back();
        engine.stopped = c.stopped;
        engine.hung = c.hung;
        world.desktop->process(m.mail).suspended = true;
        keptAtHandOver.clear();
        const int64_t before = world.loop->nowMicros();
        app->doKillVelloranEngine();
        const auto& ended = world.system->launches.back();
        EXPECT_EQ(ended.received, c.signals) << c.what;
        EXPECT_FALSE(ended.running) << c.what;
        EXPECT_GE(world.loop->nowMicros() - before, 2'000'000) << c.what;
        EXPECT_LT(world.loop->nowMicros() - before, 2'100'000) << c.what;
        EXPECT_EQ(keptAtHandOver, Pids{m.mail}) << c.what;
    }
    // The program's own way out resumes it.
    fw::ResumeRememberedStopped();
    EXPECT_EQ(world.desktop->resumedRemembered.back(), m.mail);
}

TEST_F(StoppedGuard, BulkOperationsStartTheNextEngineBeforeTheyStopAnything) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t notes = world.desktop->addProcess("Notes");
    app->VelloranEngineIsNeeded = 1;
    app->suspendedApps = "Mail<|>Notes<|>";
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    auto main = WindowMain::Instance();
    // At each start: the stops already made, and the list the engine gets.
    std::vector<std::pair<size_t, std::string>> starts;
    world.system->onLaunch = [&](const fw::sim::SimSystem::Launch&) {
        starts.emplace_back(commands("/bin/kill -STOP").size(), storedPreference(PrefKeys::currentSuspendedApps));
    };
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"Suspend Apps", [&] { main->PushButtonSuspendAll()->Push(); }},
        {"suspend again", [&] { main->DoSuspendApps(); }},
        {"show again", [&] { app->UnHideSuspendedApps(); }},
    };
    for (const auto& [what, operation] : operations) {
        clearCommands();
        starts.clear();
        app->currentSuspendedApps = "Mail<|>Notes<|>";
        operation();
        ASSERT_EQ(starts.size(), 1u) << what;
        EXPECT_EQ(starts[0], (std::pair<size_t, std::string>{0, "Mail<|>Notes<|>"})) << what;
        EXPECT_EQ(commands("/bin/kill -STOP"), (Strings{"/bin/kill -STOP " + pid(mail), "/bin/kill -STOP " + pid(notes)}))
            << what;
    }
}

TEST_F(StoppedGuard, TheQuitResumesEveryoneThenRestoresPrioritiesInOnePrivilegedRun) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t notes = world.desktop->addProcess("Notes");
    holdCredentials();
    app->appStoreMode = App::FullMode;
    app->doReniceApps();
    const Strings all = commands();
    const Strings su = commands("/usr/bin/su ");
    ASSERT_EQ(su.size(), 1u);
    const auto login = std::find(all.begin(), all.end(), su[0]);
    EXPECT_EQ(Strings(all.begin(), login), (Strings{"/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(mail),
                                                    "/bin/kill -CONT " + pid(notes)}));
    // su runs sudo, which runs the one renice for all.
    EXPECT_NE(su[0].find("/usr/bin/sudo -S -k /bin/sh -c '\\''/usr/bin/renice 0 " + pid(own) + " " + pid(mail) + " " +
                         pid(notes) + " && echo "),
              std::string::npos)
        << su[0];
}

// The console names each process whose renice failed, once; the run's own
// line comes from the runner only when any process took the value.
TEST_F(StoppedGuard, TheQuitsReniceNamesEachProcessThatFailed) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t gone = world.desktop->addProcess("Gone");
    const std::string all = "/usr/bin/renice 0 " + pid(own) + " " + pid(mail) + " " + pid(gone);
    struct Case {
        const char* what;
        std::vector<int32_t> failed;
        bool anyTook;
    };
    const Case cases[] = {{"one ended", {gone}, true}, {"none took it", {own, mail, gone}, false}};
    for (const auto& c : cases) {
        world.shell->commands.clear();
        world.system->consoleLines.clear();
        auto auth = Authorize::Instance();
        AuthorizeTestAccess::LoginName(*auth) = "admin";
        AuthorizeTestAccess::Password(*auth) = "right";
        auth->Ready = true;
        auto marker = std::make_shared<std::string>();
        world.shell
            ->onMatch([marker](const std::string& line) {
                static const std::regex re("&& echo (VELLORAN-DONE-[0-9a-f]+)'");
                std::smatch m;
                if (line.rfind("/usr/bin/su ", 0) != 0 || !std::regex_search(line, m, re)) return false;
                *marker = m[1].str();
                return true;
            })
            .once()
            .echo(false)
            .output("Password:")
            .waitLine([](const std::string&) { return std::string("\r\n"); })
            .echo(true)
            .outputFrom([&c, marker] {
                std::string out;
                for (int32_t p : c.failed) out += "renice: " + std::to_string(p) + ": failed\r\n";
                return out + (c.anyTook ? *marker + "\r\n" : std::string());
            })
            .exit(c.anyTook ? 0 : 1);
        app->appStoreMode = App::FullMode;
        app->doReniceApps();
        Strings want;
        if (c.anyTook) want.push_back("sudo " + all);
        for (int32_t p : c.failed) want.push_back("sudo /usr/bin/renice 0 " + pid(p) + " failed");
        Strings got;
        for (const auto& line : world.system->consoleLines)
            if (line.find("renice") != std::string::npos) got.push_back(line.substr(line.find("sudo ")));
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST_F(StoppedGuard, ManyApplicationsShareAFewPrivilegedRuns) {
    for (int i = 0; i < 700; ++i) world.desktop->addProcess("App" + std::to_string(i));
    holdCredentials();
    app->appStoreMode = App::FullMode;
    app->doReniceApps();
    // 701 processes: runs of 300, 300 and 101.
    EXPECT_EQ(commands("/usr/bin/su ").size(), 3u);
}
