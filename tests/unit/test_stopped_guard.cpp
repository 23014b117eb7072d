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
#include "prefs/PrefKeys.h"
#include "tests/helpers/AuthorizeTestAccess.h"
#include "tests/unit/AppFixture.h"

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
    EXPECT_EQ(Strings(all.begin(), login), (Strings{"/usr/bin/killall -u tester VelloranEngine",
                                                    "/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(mail),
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
