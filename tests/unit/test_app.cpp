// The application object's operations on every running application, on the
// simulated platform: the shell's record holds the exact command lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sstream>

#include "app/ProcessCommands.h"
#include "app/RunningProcesses.h"
#include "app/CredentialEnvelope.h"
#include "platform/BlowfishMBS.h"
#include "platform/MenuBar.h"
#include "platform/PushButton.h"
#include "monitor/WindowMain.h"
#include "prefs/PrefKeys.h"
#include "tests/unit/AppFixture.h"
#include "windows/OptionDialog.h"

namespace {

using Strings = std::vector<std::string>;
using Signals = std::vector<fw::LaunchedSignal>;
const std::string kKillEngine = "/usr/bin/killall -u tester VelloranEngine";
const std::string kEnginePath = std::string(VELLORAN_PARTS_DIR) + "/VelloranEngine.app/Contents/MacOS/VelloranEngine";

class AppOps : public AppFixture {};

} // namespace

TEST_F(AppOps, DeniceLowersEveryApplicationNotExcludedIncludingItself) {
    const int32_t safari = world.desktop->addProcess("Safari");
    world.desktop->addProcess("SAFARI");
    const int32_t mailTool = world.desktop->addProcess("MailTool");
    const int32_t mai = world.desktop->addProcess("Mai");
    world.desktop->addProcess("mail");
    app->excludedApps = "Safari<|>Mail<|>";
    app->appStoreMode = App::FullMode;
    app->doDeniceApps();
    // Mai is no entry of the list: it is lowered like any other.
    EXPECT_EQ(commands(), (Strings{"/usr/bin/renice 16 " + pid(own), "/usr/bin/renice 16 " + pid(mailTool),
                                   "/usr/bin/renice 16 " + pid(mai)}));
    (void)safari;

    clearCommands();
    app->deniceValue = "020";
    app->excludedApps = "";
    app->doDeniceApps();
    ASSERT_FALSE(commands().empty());
    EXPECT_EQ(commands().front(), "/usr/bin/renice 20 " + pid(own));

    for (const char* bad : {"", "21", "1 6", "-5"}) {
        clearCommands();
        app->deniceValue = bad;
        app->doDeniceApps();
        EXPECT_TRUE(commands().empty()) << bad;
    }
    app->deniceValue = "16";
    app->appStoreMode = App::SuspendOnlyMode;
    app->doDeniceApps();
    EXPECT_TRUE(commands().empty());
}

TEST_F(AppOps, ReniceInSuspendOnlyModeShowsSuspendsAgainThenResumesEveryone) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t safari = world.desktop->addProcess("Safari");
    app->appStoreMode = App::SuspendOnlyMode;
    app->VelloranEngineIsNeeded = 1;
    app->currentSuspendedApps = "Mail<|>";
    app->doReniceApps();
    EXPECT_EQ(commands(), (Strings{"/bin/kill -STOP " + pid(mail), "/bin/kill -CONT " + pid(own),
                                   "/bin/kill -CONT " + pid(mail), "/bin/kill -CONT " + pid(safari)}));
    EXPECT_EQ(app->currentSuspendedApps, "");
    // The engine started inside got the list as it stood before it was emptied.
    ASSERT_EQ(world.system->launches.size(), 1u);
    EXPECT_EQ(storedPreference(PrefKeys::currentSuspendedApps), "Mail<|>");

    clearCommands();
    app->doReniceApps(); // nothing recorded as suspended: everyone is still resumed
    EXPECT_EQ(world.system->launches[0].received, Signals{fw::LaunchedSignal::HandOver});
    EXPECT_EQ(commands("/bin/kill -CONT ").size(), 3u);
    EXPECT_TRUE(commands("/bin/kill -STOP").empty());
}

TEST_F(AppOps, UnHideShowsTheListedApplicationsAgainAndLeavesThemSuspended) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t mailplane = world.desktop->addProcess("Mailplane");
    const int32_t notes = world.desktop->addProcess("Notes");
    world.desktop->addProcess("Mai"); // part of a listed name: not listed
    const int32_t odd = world.desktop->addProcess("It's \"odd\"");
    world.desktop->setFront(notes);
    app->VelloranEngineIsNeeded = 1;
    app->currentSuspendedApps = "mail<|>Mailplane<|>Notes<|>It's \"odd\"<|>Velloran<|>";
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    app->UnHideSuspendedApps();
    auto show = [](const std::string& name) { return ProcessCommands::SetVisibleCommand(name, true); };
    // The front application and the program itself are left alone.
    EXPECT_EQ(commands(), (Strings{"/bin/kill -CONT " + pid(mail), show("Mail"), "/bin/kill -STOP " + pid(mail),
                                   "/bin/kill -CONT " + pid(mailplane), show("Mailplane"),
                                   "/bin/kill -STOP " + pid(mailplane),
                                   "/bin/kill -CONT " + pid(odd), show("It's \"odd\""), "/bin/kill -STOP " + pid(odd)}));
    EXPECT_EQ(app->currentSuspendedApps, "mail<|>Mailplane<|>Notes<|>It's \"odd\"<|>Velloran<|>");
    EXPECT_EQ(world.system->launches.size(), 1u);

    // Hiding off: each is only suspended again.
    clearCommands();
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, false);
    app->VelloranEngineIsNeeded = 0;
    app->UnHideSuspendedApps();
    EXPECT_EQ(commands(), (Strings{"/bin/kill -STOP " + pid(mail), "/bin/kill -STOP " + pid(mailplane),
                                   "/bin/kill -STOP " + pid(odd)}));
    EXPECT_EQ(world.system->launches.size(), 1u); // before 10.9: stopped, never started
    EXPECT_EQ(world.system->launches[0].received, Signals{fw::LaunchedSignal::HandOver});

    // Nothing listed: the engine is still stopped and started again.
    clearCommands();
    app->currentSuspendedApps = "";
    app->VelloranEngineIsNeeded = 1;
    app->UnHideSuspendedApps();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(world.system->launches.size(), 2u);
}

TEST_F(AppOps, AutoConfigureAddsTheBuiltInNamesOnceAndTakesThemOffTheExclusions) {
    app->AutoConfigureSuspendedApps();
    EXPECT_EQ(app->suspendedApps, "iTunes<|>Safari<|>Mail<|>App Store<|>Preview<|>TextEdit<|>Activity Monitor<|>"
                                  "Twitter<|>Contacts<|>Calendar<|>");
    const std::string once = app->suspendedApps;
    app->AutoConfigureSuspendedApps();
    EXPECT_EQ(app->suspendedApps, once);

    // Mailplane is no Mail: Mail is added. A name already listed keeps its exclusion.
    app->suspendedApps = "Mailplane<|>safari<|>";
    app->excludedApps = "Mail<|>Safari<|>Preview<|>Other<|>";
    app->AutoConfigureSuspendedApps();
    EXPECT_EQ(app->suspendedApps, "Mailplane<|>safari<|>iTunes<|>Mail<|>App Store<|>Preview<|>TextEdit<|>"
                                  "Activity Monitor<|>Twitter<|>Contacts<|>Calendar<|>");
    EXPECT_EQ(app->excludedApps, "Safari<|>Other<|>");
}

TEST_F(AppOps, QuitAllAsksWithNoAsDefaultAndCancelAndQuitsOnlyOnYes) {
    const int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->addProcess("loginwindow");
    world.desktop->addProcess("LoginWindow");
    const int32_t engine = world.desktop->addProcess("VelloranEngine");
    std::vector<std::string> shown;
    world.ui->onModal = [&](fw::Window& w) {
        auto& d = dynamic_cast<OptionDialog&>(w);
        std::string roles;
        for (int i = 0; auto b = d.OptionButton(i); ++i)
            roles += b->Caption() + (b->Default() ? "+D" : "") + (b->Cancel() ? "+C" : "") + " ";
        shown.push_back(d.MessageText()->Text() + " | " + roles);
    };
    auto quitRequests = [&] {
        std::vector<int32_t> out;
        for (const auto& r : world.desktop->requests)
            if (r.kind == fw::sim::DesktopRequest::Quit) out.push_back(r.pid);
        return out;
    };
    // Return and Escape both answer No, as does the No button.
    world.ui->answerKey(fw::Key::Return);
    app->doQuitAllApplications();
    world.ui->answerKey(fw::Key::Escape);
    app->doQuitAllApplications();
    world.ui->answerButton("No");
    app->doQuitAllApplications();
    EXPECT_TRUE(quitRequests().empty());
    EXPECT_FALSE(app->quitPending());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Are you sure you wish to quit all open applications? | No+D+C Yes ");

    world.ui->answerButton("Yes");
    app->doQuitAllApplications();
    // Every other application in cursor order, the engine too, never loginwindow; then itself.
    EXPECT_EQ(quitRequests(), (std::vector<int32_t>{mail, engine}));
    EXPECT_TRUE(app->quitPending());
}

TEST_F(AppOps, EngineStartHandsTheListOverThroughTheFileAndStartsTheBundlesProgram) {
    app->currentSuspendedApps = "Mail<|>";
    app->doLaunchVelloranEngine();
    EXPECT_EQ(storedPreference(PrefKeys::currentSuspendedApps), "Mail<|>");
    ASSERT_EQ(world.system->launches.size(), 1u);
    EXPECT_EQ(world.system->launches[0].path, kEnginePath);
    EXPECT_TRUE(world.system->launches[0].activate);
    EXPECT_TRUE(world.ui->messages.empty());
    EXPECT_FALSE(app->quitPending());
}

TEST_F(AppOps, AFailedEngineStartTellsTheUserAndQuits) {
    const std::string problem =
        "There was a problem installing the Velloran Engine.  Velloran may be improperly installed.";
    // The program fails to start.
    world.system->launchFailures[kEnginePath] = ENOEXEC;
    app->doLaunchVelloranEngine();
    EXPECT_EQ(world.ui->messages, Strings{problem});
    EXPECT_TRUE(app->quitPending());
}

TEST_F(AppOps, AMissingEngineBundleTellsTheUserAndQuits) {
    world.system->resourcesPath = world.system->root(); // a bundle without Parts
    app->doLaunchVelloranEngine();
    EXPECT_EQ(world.ui->messages.size(), 1u);
    EXPECT_TRUE(world.system->launches.empty());
    EXPECT_TRUE(app->quitPending());
}

TEST_F(AppOps, LeftoverEnginesAreEndedWithinTwoSecondsThenContinuedAndKilled) {
    // None: killall, and on at once.
    app->doEndLeftoverEngines();
    EXPECT_EQ(commands(), Strings{kKillEngine});
    EXPECT_EQ(world.loop->nowMicros(), 0);

    // One that takes 300 ms to end: the stop returns once it has.
    int32_t engine = world.desktop->addProcess("VelloranEngine");
    world.desktop->process(engine).application = false; // no window: the cursor never lists it
    world.desktop->onNamedQuery = [&](const std::string& name) {
        EXPECT_EQ(name, "VelloranEngine");
        if (world.loop->nowMicros() >= 300'000 && world.desktop->hasProcess(engine)) world.desktop->removeProcess(engine);
    };
    app->doEndLeftoverEngines();
    EXPECT_FALSE(world.desktop->hasProcess(engine));
    EXPECT_GE(world.loop->nowMicros(), 300'000);
    EXPECT_LT(world.loop->nowMicros(), 400'000);

    // One that never ends (stopped): continued after 2 seconds, so that it
    // takes the end signal and resumes what it kept, and killed when even
    // that does not end it; it would hold the engine's name for ever.
    world.desktop->onNamedQuery = nullptr;
    engine = world.desktop->addProcess("VelloranEngine");
    clearCommands();
    const int64_t start = world.loop->nowMicros();
    app->doEndLeftoverEngines();
    EXPECT_EQ(commands(), (Strings{kKillEngine, "/bin/kill -CONT " + pid(engine), "/bin/kill -KILL " + pid(engine)}));
    EXPECT_GE(world.loop->nowMicros() - start, 3'000'000);
    EXPECT_LT(world.loop->nowMicros() - start, 3'100'000);
}

// At the start, an engine on this display is left over when the Velloran
// that started it has gone; one that another running copy owns is that
// copy's (each copy ends only its own engine). An owner that is no Velloran
// (its pid taken by another program) owns nothing.
TEST_F(AppOps, TheStartEndsOnlyEnginesWhoseVelloranHasGone) {
    struct Case {
        const char* what;
        std::optional<std::string> ownerName; // the owner process; nothing: gone
        bool ended;
    };
    const Case cases[] = {
        {"owner gone", std::nullopt, true},
        {"owner another running Velloran", std::string("Velloran"), false},
        {"owner's pid now another program", std::string("Mail"), true},
        {"no owner named", std::string(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t engine = world.desktop->addProcess("VelloranEngine");
        world.desktop->process(engine).application = false;
        if (c.ownerName && !c.ownerName->empty())
            world.desktop->process(engine).handOverOwner = world.desktop->addProcess(*c.ownerName);
        else if (!c.ownerName)
            world.desktop->process(engine).handOverOwner = 99999; // no such process
        clearCommands();
        app->doEndLeftoverEngines();
        const Strings sent = commands();
        const bool ended = !sent.empty() && (sent.front() == kKillEngine || sent.front() == "/bin/kill " + pid(engine));
        EXPECT_EQ(ended, c.ended) << (sent.empty() ? std::string("(nothing)") : sent.front());
        if (world.desktop->hasProcess(engine)) world.desktop->removeProcess(engine);
    }
}

// The engine stop and the end of old sweeps reach only this user's
// processes: killall names the user while the name is a plain word, else the
// user's own pids are signalled (killall -u would read "-x" as an option).
TEST(EndOwnProcesses, NameTheUserOrSignalTheUsersOwnPids) {
    struct Case {
        std::string user;
        std::string engine, sweep;
    };
    AppWorld t;
    const int32_t e1 = t.world.desktop->addProcess("VelloranEngine");
    const int32_t e2 = t.world.desktop->addProcess("VelloranEngine");
    const std::string pids = AppWorld::pid(e1) + " " + AppWorld::pid(e2);
    const std::string sweep = "/bin/kill " + AppWorld::pid(t.world.desktop->addProcess("ramsweep"));
    const Case cases[] = {
        {"tester", "/usr/bin/killall -u tester VelloranEngine", "/usr/bin/killall -u tester ramsweep"},
        {"a.b-c_9", "/usr/bin/killall -u a.b-c_9 VelloranEngine", "/usr/bin/killall -u a.b-c_9 ramsweep"},
        {"-e", "/bin/kill " + pids, sweep},
        {"o'brien", "/bin/kill " + pids, sweep},
        {"x y", "/bin/kill " + pids, sweep},
        {"$(reboot)", "/bin/kill " + pids, sweep},
        {"", "/bin/kill " + pids, sweep},
    };
    for (const auto& c : cases) {
        t.world.desktop->shortName = c.user;
        t.clearCommands();
        t.app->doEndLeftoverEngines();
        EXPECT_EQ(t.commands().front(), c.engine) << c.user;
        t.clearCommands();
        App::Instance()._SpecialOptimizeFreeRAM_Action();
        const Strings all = t.commands();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[all.size() - 2], c.sweep) << c.user;
        EXPECT_EQ(all.back(), App::RamsweepShellPath()) << c.user; // and the tool runs
    }
}

// One engine runs per user and display: the stop ends this display's only
// (":0" and ":0.0" are one), and keeps the plain command while every engine
// of the user is on this display. A process whose environment cannot be
// read is left alone.
TEST(EndOwnProcesses, TheEngineStopEndsOnlyThisDisplaysEngines) {
    struct Case {
        std::vector<std::optional<std::string>> displays; // of the user's engines
        std::string user;
        std::optional<std::string> command; // "%0" ... stand for the engines' pids
        std::vector<int> ended;
    };
    const std::optional<std::string> unreadable;
    const Case cases[] = {
        {{}, "tester", "/usr/bin/killall -u tester VelloranEngine", {}},
        {{":0", ":0.0"}, "tester", "/usr/bin/killall -u tester VelloranEngine", {0, 1}},
        {{":0", ":1"}, "tester", "/bin/kill %0", {0}},
        {{":1", ":0.0", ":10", ":0"}, "tester", "/bin/kill %1 %3", {1, 3}},
        {{":1"}, "tester", std::nullopt, {}},
        {{unreadable, ":0"}, "tester", "/bin/kill %1", {1}},
        {{""}, "tester", std::nullopt, {}}, // started with no display
        {{":0", ":1"}, "o'brien", "/bin/kill %0", {0}},
        {{":0", ":0"}, "o'brien", "/bin/kill %0 %1", {0, 1}},
    };
    for (const auto& c : cases) {
        AppWorld t;
        t.world.desktop->shortName = c.user;
        std::vector<int32_t> pids;
        for (const auto& d : c.displays) {
            pids.push_back(t.world.desktop->addProcess("VelloranEngine"));
            t.world.desktop->process(pids.back()).displayName = d;
        }
        const auto end = ProcessCommands::EndDisplayProcessesCommand(
        "VelloranEngine", ProcessCommands::OwnProcessesNamed("VelloranEngine", true));
        std::optional<std::string> want = c.command;
        if (want)
            for (size_t i = 0; i < pids.size(); ++i)
                for (size_t at; (at = want->find("%" + std::to_string(i))) != std::string::npos;)
                    want->replace(at, 2, AppWorld::pid(pids[i]));
        std::vector<int32_t> ended;
        for (int i : c.ended) ended.push_back(pids[size_t(i)]);
        EXPECT_EQ(end.command, want) << c.user << " " << c.displays.size();
        EXPECT_EQ(end.pids, ended) << c.user << " " << c.displays.size();
    }
}

// Two displays of one user, or two copies on one display: the planned stop
// ends only the engine this copy launched, and waits for no other, so no
// Velloran sees its engine lost and restarts it in turn.
TEST_F(AppOps, OnlyTheEngineThisCopyLaunchedIsStoppedAndNoRestartLoopFollows) {
    const auto engineProcess = [&](int32_t wanted, const std::string& display) {
        const int32_t pid = world.desktop->addProcess("VelloranEngine", "", wanted);
        world.desktop->process(pid).application = false;
        world.desktop->process(pid).displayName = display;
        return pid;
    };
    const int32_t otherDisplay = engineProcess(0, ":1");
    // Each engine launched runs on this display until it is told to end.
    world.system->onLaunch = [&](const fw::sim::SimSystem::Launch& l) { engineProcess(l.pid, ":0.0"); };
    world.system->onSignal = [&](fw::sim::SimSystem::Launch& l, fw::LaunchedSignal) {
        if (!l.running && world.desktop->hasProcess(l.pid)) world.desktop->removeProcess(l.pid);
    };
    app->appStoreMode = App::SuspendOnlyMode;
    app->VelloranEngineIsNeeded = 1;
    WindowMain::Instance(); // starts the first engine
    ASSERT_EQ(world.system->launches.size(), 1u);
    // A second copy on this display, started later, with an engine of its own.
    const int32_t otherCopy = engineProcess(0, ":0");

    // Resuming replaces this copy's engine: only it is told to end, and at once.
    clearCommands();
    const int64_t before = world.loop->nowMicros();
    WindowMain::Instance()->doResumeApps();
    EXPECT_EQ(world.system->launches[0].received, Signals{fw::LaunchedSignal::HandOver});
    EXPECT_TRUE(commands("/usr/bin/killall").empty());
    for (const auto& c : commands("/bin/kill "))
        EXPECT_EQ(c.rfind("/bin/kill -CONT ", 0), 0u) << "another engine signalled: " << c;
    EXPECT_LT(world.loop->nowMicros() - before, 100'000) << "waited for another engine";
    ASSERT_EQ(world.system->launches.size(), 2u);

    // The new engine keeps running: nothing is restarted or ended again.
    clearCommands();
    world.loop->advanceMillis(10'000);
    EXPECT_EQ(world.system->launches.size(), 2u);
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(world.system->launches[1].received.empty());
    for (int32_t pid : {otherDisplay, otherCopy, world.system->launches[1].pid})
        EXPECT_TRUE(world.desktop->hasProcess(pid)) << pid;
}

TEST_F(AppOps, CredentialsReachTheStoreOnlyAsEnvelopes) {
    app->DoEncryptCredentials("admin", "s3cret");
    const std::string user = app->pref->GetPrefString(PrefKeys::AutoUser, "*");
    const std::string pswd = app->pref->GetPrefString(PrefKeys::AutoPswd, "*");
    EXPECT_EQ(user, CredentialEnvelope::Seal("admin", "pwkmzqla", CredentialEnvelope::UserKey()));
    EXPECT_EQ(pswd, CredentialEnvelope::Seal("s3cret", "tnbvyrxe", CredentialEnvelope::PasswordKey()));
    EXPECT_EQ(fw::DecodeBase64MBS(user).size(), 13u);
    app->DoDecryptCredentials();
    EXPECT_EQ(app->loginname, "admin");
    EXPECT_EQ(app->password, "s3cret");

    // An empty password is the envelope of the suffix alone.
    app->DoEncryptCredentials("admin", "");
    app->DoDecryptCredentials();
    EXPECT_EQ(app->password, "");

    // None held: "*" under both keys, and opening changes nothing.
    app->DoEncryptCredentials("*", "*");
    EXPECT_EQ(app->pref->GetPrefString(PrefKeys::AutoUser, ""), "*");
    EXPECT_EQ(app->pref->GetPrefString(PrefKeys::AutoPswd, ""), "*");
    app->loginname = "kept";
    app->DoDecryptCredentials();
    EXPECT_EQ(app->loginname, "kept");

    // Damaged texts open to the empty text.
    app->pref->SetPrefString(PrefKeys::AutoUser, "not base64");
    app->pref->SetPrefString(PrefKeys::AutoPswd, fw::EncodeBase64MBS("short"));
    app->DoDecryptCredentials();
    EXPECT_EQ(app->loginname, "");
    EXPECT_EQ(app->password, "");
}

TEST_F(AppOps, ActivationAndTheShowWindowMenuItem) {
    app->userSetActive(true);
    EXPECT_EQ(app->iAmActive, 1);
    app->userSetActive(false);
    EXPECT_EQ(app->iAmActive, 0);

    auto bar = std::make_shared<fw::MenuBar>();
    auto file = std::make_shared<fw::MenuItem>("FileMenu", "File");
    auto show = std::make_shared<fw::MenuItem>("FileShowVelloranWindow", "Show Velloran Window");
    file->Append(show);
    bar->Append(file);
    fw::MenuBar::install(bar);
    // No main window yet: enabled, and none is made for it.
    app->EnableMenuItems();
    EXPECT_TRUE(show->Enabled());
    EXPECT_EQ(fw::Window::find<WindowMain>(), nullptr);
    auto main = WindowMain::Instance();
    app->EnableMenuItems();
    EXPECT_FALSE(show->Enabled());
    main->Hide();
    app->EnableMenuItems();
    EXPECT_TRUE(show->Enabled());
}
