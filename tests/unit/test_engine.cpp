// The engine program on the simulated platform: its start-up from the shared
// file, its cycle (watchdog, front rules, breathing) and its ways of quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/App.h"
#include "monitor/WindowMain.h"
#include "platform/EventLoop.h"
#include "platform/Exceptions.h"
#include "platform/Window.h"
#include "platform/sim/SimWorld.h"
#include "platform/StoppedProcesses.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"

namespace {

using Strings = std::vector<std::string>;
std::string pid(int32_t p) { return std::to_string(p); }

class Engine : public ::testing::Test {
protected:
    Engine() {
        // The engine's own executable and process go by its name; the file is
        // still the one the application keeps under its own name.
        world.system->executableName = "VelloranEngine";
        world.desktop->setOwnName("VelloranEngine");
        velloran = world.desktop->addProcess("Velloran");
    }

    std::string prefPath() const {
        return world.system->specialFolderPath(fw::SpecialFolderKind::ApplicationData) + "/Velloran/Velloran";
    }
    // Writes the shared file as the application does before it starts the engine.
    void writeFile(const std::vector<std::pair<std::string, std::string>>& entries) {
        PreferencesItem store;
        store.openApplicationSupportPrefFile("Velloran", "Velloran");
        for (auto& [k, v] : entries) store.SetPrefString(k, v);
        store.WritePrefFile();
    }
    std::string fileBytes() const {
        std::ifstream in(prefPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The engine starts as the framework starts it: its Open event.
    void start() {
        app = std::make_unique<App>(ProgramConfig::Engine());
        fw::EventLoop::dispatch("Open", [&] { app->Open(); });
        world.shell->commands.clear();
    }
    // n ticks and whatever they posted. Each comes a period after the last one
    // ended, and a walk over the processes takes a little simulated time.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) world.loop->advanceMillis(501);
    }

    Strings commands() const { return world.shell->commands; }
    void clearCommands() { world.shell->commands.clear(); }

    fw::sim::SimWorld world;
    std::unique_ptr<App> app;
    int32_t velloran = 0;
    const int32_t own = 100;
};

} // namespace

TEST_F(Engine, StartsFromTheApplicationsFileWithNoWindowShownAndNeverWritesIt) {
    writeFile({{PrefKeys::excludedApps, "Finder<|>"},
               {PrefKeys::suspendedApps, "Mail<|>Notes<|>"},
               {PrefKeys::currentSuspendedApps, "Notes<|>"},
               {PrefKeys::deniceValue, "12"},
               {PrefKeys::version, "1111"},
               {PrefKeys::showAppMenu, "true"}});
    const std::string before = fileBytes();
    start();
    EXPECT_EQ(app->suspendedApps, "Mail<|>Notes<|>");
    EXPECT_EQ(app->currentSuspendedApps, "Notes<|>");
    EXPECT_EQ(app->excludedApps, "Finder<|>");
    EXPECT_EQ(app->deniceValue, "12");
    EXPECT_EQ(app->version, 1111);
    EXPECT_EQ(app->appStoreMode, App::SuspendOnlyMode);
    EXPECT_EQ(app->VelloranEngineIsNeeded, 0);
    // The main window exists, hidden; nothing asked, shown or started.
    auto main = fw::Window::find<WindowMain>();
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->Visible());
    EXPECT_EQ(main->ListboxMessages()->ListCount(), 0);
    EXPECT_TRUE(world.ui->messages.empty());
    EXPECT_TRUE(world.system->launches.empty());
    EXPECT_TRUE(world.desktop->requests.empty()); // no marker window, no status item
    EXPECT_FALSE(std::filesystem::exists(
        world.system->specialFolderPath(fw::SpecialFolderKind::ApplicationData) + "/VelloranEngine"));
    // Anything that would write the shared file leaves it as the application wrote it.
    app->pref->SetPrefString(PrefKeys::currentSuspendedApps, "Mail<|>");
    app->pref->WritePrefFile();
    main->userClose();
    tick(40);
    app->Quit();
    tick();
    EXPECT_TRUE(app->hasQuit());
    EXPECT_EQ(fileBytes(), before);
    for (const auto& c : commands()) EXPECT_EQ(c.find("killall"), std::string::npos) << c;
}

TEST_F(Engine, WithoutTheFileItMakesAnEmptyOneAndRunsOnDefaults) {
    start();
    EXPECT_TRUE(std::filesystem::is_regular_file(prefPath()));
    EXPECT_EQ(fileBytes(), "");
    EXPECT_EQ(app->suspendedApps, "");
    EXPECT_EQ(app->currentSuspendedApps, "");
    EXPECT_EQ(app->deniceValue, "16");
    EXPECT_EQ(app->appStoreMode, App::SuspendOnlyMode);
}

TEST_F(Engine, FrontRulesResumeTheReturnedAndStopTheLeftOnce) {
    writeFile({{PrefKeys::suspendedApps, "Mail<|>Mailplane<|>"}, {PrefKeys::currentSuspendedApps, "Mail<|>"}});
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t safari = world.desktop->addProcess("Safari");
    const int32_t plane = world.desktop->addProcess("Mailplane");
    const int32_t mailbox = world.desktop->addProcess("MailBox");
    world.desktop->setFront(mail);
    start();

    // First check: the front counts as new; a configured one is resumed and leaves the record.
    tick();
    EXPECT_EQ(commands(), Strings{"/bin/kill -CONT " + pid(mail)});
    EXPECT_EQ(app->currentSuspendedApps, "");
    EXPECT_EQ(app->lastPID, mail);

    // Leaving it stops it and records it at the end, once; nothing is logged.
    clearCommands();
    app->currentSuspendedApps = "Mailplane<|>Mail<|>";
    world.desktop->setFront(safari);
    tick();
    EXPECT_EQ(commands(), Strings{"/bin/kill -STOP " + pid(mail)});
    EXPECT_EQ(app->currentSuspendedApps, "Mailplane<|>Mail<|>");
    tick(3); // no change, nothing sent
    EXPECT_EQ(commands().size(), 1u);

    // Only whole names count: MailBox is nobody's configured application.
    clearCommands();
    world.desktop->setFront(mailbox);
    tick();
    world.desktop->setFront(safari);
    tick();
    EXPECT_TRUE(commands().empty()) << commands().front();

    // Left with Shift held: it keeps running and the record is untouched,
    // but the front process seen moves on.
    world.desktop->setFront(plane);
    tick();
    clearCommands();
    world.desktop->keys.shift = true;
    const std::string record = app->currentSuspendedApps;
    world.desktop->setFront(safari);
    tick();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(app->currentSuspendedApps, record);
    EXPECT_EQ(app->lastPID, safari);
    EXPECT_EQ(app->lastName, "Safari");
    EXPECT_EQ(fw::Window::find<WindowMain>()->ListboxMessages()->ListCount(), 0);
    EXPECT_FALSE(fw::Window::find<WindowMain>()->Visible());
    // Whatever it records, the engine's Dock tile gets no badge.
    EXPECT_EQ(world.desktop->dockBadgeSets, 0);
}

TEST_F(Engine, ItsWindowShownByTheUserStillReportsNothing) {
    writeFile({{PrefKeys::suspendedApps, "Mail<|>"}, {PrefKeys::currentSuspendedApps, "Mail<|>Notes<|>"}});
    const int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->setFront(mail);
    start();
    auto main = fw::Window::find<WindowMain>();
    main->Show(); // the engine's Show Velloran Window command
    app->Activate();
    const std::string load = main->LabelCPULoad()->Text();
    const std::string idle = main->LabelUserIdleTime()->Text();
    const std::string top = main->TextAreaTop()->Text();
    tick(2);
    clearCommands();
    world.desktop->setFront(world.desktop->addProcess("Safari"));
    tick(2);
    EXPECT_EQ(commands(), Strings{"/bin/kill -STOP " + pid(mail)}); // and no top
    EXPECT_EQ(main->ListboxMessages()->ListCount(), 0);
    EXPECT_EQ(main->LabelCPULoad()->Text(), load);
    EXPECT_EQ(main->LabelUserIdleTime()->Text(), idle);
    EXPECT_EQ(main->TextAreaTop()->Text(), top);
    EXPECT_EQ(main->LabelActivePID()->Text(), "(" + pid(world.desktop->front()) + ")  Safari");
    // The table shows its header alone; the record keeps only what runs.
    EXPECT_EQ(main->TextAreaSuspendedApplications()->Text().find("Mail"), std::string::npos);
    EXPECT_EQ(main->TextAreaSuspendedApplications()->Text().rfind("PID       Process", 0), 0u);
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>");
}

TEST_F(Engine, NeverStopsTheApplicationItselfOrAnotherEngine) {
    writeFile({{PrefKeys::suspendedApps, "Velloran<|>VelloranEngine<|>"}});
    const int32_t other = world.desktop->addProcess("VelloranEngine");
    const int32_t safari = world.desktop->addProcess("Safari");
    for (int32_t front : {velloran, safari, other, safari}) {
        world.desktop->setFront(front);
        if (!app) start();
        tick();
    }
    for (const auto& c : commands()) EXPECT_EQ(c.find("-STOP"), std::string::npos) << c;
}

TEST_F(Engine, BreathesOnThe36thTickOrThe21stWhileHiding) {
    struct Case {
        bool hiding;
        std::string configured;
        int breathTick;
        bool suspendsAgain;
    };
    for (const Case& c : {Case{false, "Mail<|>", 36, true}, Case{true, "Mail<|>", 21, true},
                          Case{false, "", 36, false}}) {
        SCOPED_TRACE(c.breathTick);
        app.reset();
        fw::uiBackend().discardWindows();
        world.shell->commands.clear();
        writeFile({{PrefKeys::suspendedApps, c.configured},
                   {PrefKeys::currentSuspendedApps, "Mail<|>"},
                   {PrefKeys::hideSuspendedApps, c.hiding ? "true" : "false"}});
        static int32_t mail = world.desktop->addProcess("Mail");
        start();
        tick(c.breathTick - 1);
        EXPECT_TRUE(commands().empty());
        // Every walk over the processes comes before the first resume: a walk
        // in between lets the configured applications run on for its length.
        std::vector<size_t> commandsAtStep;
        world.desktop->onCursorStep = [&](int) { commandsAtStep.push_back(world.shell->commands.size()); };
        tick();
        world.desktop->onCursorStep = nullptr;
        ASSERT_FALSE(commandsAtStep.empty());
        for (size_t n : commandsAtStep) EXPECT_EQ(n, 0u) << "a walk after " << n << " commands";
        Strings expected{"/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(velloran),
                         "/bin/kill -CONT " + pid(mail)};
        if (c.suspendsAgain) {
            if (c.hiding)
                expected.push_back("/usr/bin/osascript -e 'tell application \"System Events\" to set visible of "
                                   "application process \"Mail\" to false'");
            expected.push_back("/bin/kill -STOP " + pid(mail));
        }
        EXPECT_EQ(commands(), expected);
        EXPECT_EQ(fw::Window::find<WindowMain>()->breatheCounter, 0);
        clearCommands();
        tick(c.breathTick - 1);
        EXPECT_TRUE(commands().empty());
    }
}

TEST_F(Engine, WatchdogKeepsItWhileAWholeVelloranOfAnyCaseRuns) {
    struct Case {
        std::string name; // the application's process, as listed
        bool keeps;
    };
    for (const Case& c : {Case{"Velloran", true}, Case{"velloran", true}, Case{"VELLORAN", true},
                          Case{"NotVelloran", false}, Case{"VelloranX", false}, Case{"", false}}) {
        SCOPED_TRACE(c.name);
        app.reset();
        fw::uiBackend().discardWindows();
        world.desktop->process(velloran).name = c.name;
        // The application listed last: it is found all the same.
        world.desktop->removeProcess(velloran);
        velloran = world.desktop->addProcess(c.name);
        start();
        tick(3);
        EXPECT_EQ(app->hasQuit(), !c.keeps);
        EXPECT_EQ(app->exitStatus(), 0);
    }
}

TEST_F(Engine, OnceTheApplicationIsGoneItQuitsAndResumesEverything) {
    writeFile({{PrefKeys::suspendedApps, "Mail<|>"},
               {PrefKeys::currentSuspendedApps, "Mail<|>"},
               {PrefKeys::hideSuspendedApps, "true"}});
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t safari = world.desktop->addProcess("Safari");
    world.desktop->setFront(safari);
    start();
    tick(2);
    EXPECT_FALSE(app->hasQuit());
    clearCommands();
    world.desktop->removeProcess(velloran); // the engine itself is still listed
    tick();
    ASSERT_TRUE(app->hasQuit());
    EXPECT_EQ(app->exitStatus(), 0);
    const std::string show = "/usr/bin/osascript -e 'tell application \"System Events\" to set visible of "
                             "application process \"Mail\" to true'";
    EXPECT_EQ(commands(), (Strings{"/bin/kill -CONT " + pid(mail), show, "/bin/kill -STOP " + pid(mail),
                                   "/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(mail),
                                   "/bin/kill -CONT " + pid(safari)}));
    EXPECT_EQ(app->currentSuspendedApps, "");
    EXPECT_FALSE(world.loop->isArmed(fw::Window::find<WindowMain>() ? fw::Window::find<WindowMain>()->TimerMain().get()
                                                                     : nullptr));
}

TEST_F(Engine, WithoutADisplayItSaysWhyAndQuitsAtItsFirstTickResumingOnlyItself) {
    world.desktop->display = false;
    world.desktop->addProcess("Mail");
    start();
    tick();
    ASSERT_TRUE(app->hasQuit());
    EXPECT_EQ(app->exitStatus(), 0);
    EXPECT_EQ(world.system->consoleLines, Strings{"No X display: the engine cannot see Velloran, so it quits"});
    EXPECT_EQ(commands(), Strings{"/bin/kill -CONT " + pid(own)});
}

TEST_F(Engine, AnExceptionInATickQuitsThroughTheCloseSequenceWithStatusOne) {
    const int32_t mail = world.desktop->addProcess("Mail");
    start();
    tick();
    clearCommands();
    bool thrown = false;
    world.desktop->onCursorStep = [&](int) {
        if (thrown) return;
        thrown = true;
        throw fw::NilObjectException("the cursor lost its process");
    };
    tick();
    ASSERT_TRUE(app->hasQuit());
    EXPECT_EQ(app->exitStatus(), 1);
    EXPECT_EQ(commands(), (Strings{"/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(velloran),
                                   "/bin/kill -CONT " + pid(mail)}));
}

TEST_F(Engine, AnExceptionInStartUpQuitsWithStatusOne) {
    struct FailingEngine : App {
        FailingEngine() : App(ProgramConfig::Engine()) {}
        void firstRun() override {
            App::firstRun();
            throw fw::RuntimeException("start-up failed");
        }
    } engine;
    const int32_t mail = world.desktop->addProcess("Mail");
    engine.Run(); // the simulated loop ends once nothing more can happen
    EXPECT_TRUE(engine.hasQuit());
    EXPECT_EQ(engine.exitStatus(), 1);
    ASSERT_FALSE(world.shell->commands.empty());
    EXPECT_EQ(world.shell->commands.back(), "/bin/kill -CONT " + pid(mail));
}

TEST_F(Engine, TheApplicationsExceptionsDoNotQuitIt) {
    App application;
    fw::EventLoop::dispatch("a handler", [] { throw fw::RuntimeException("oops"); });
    world.loop->advanceMillis(0);
    EXPECT_FALSE(application.quitPending());
    EXPECT_FALSE(application.hasQuit());
}

TEST_F(Engine, AFailedFrontStepQuitsWithStatusOne) {
    writeFile({{PrefKeys::suspendedApps, "Mail<|>"}});
    const int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->setFront(mail);
    start();
    const auto main = fw::Window::find<WindowMain>();
    tick();
    // The stop command fails; resuming still works.
    world.shell->strict = true;
    world.shell->on("/bin/kill -CONT");
    world.desktop->setFront(world.desktop->addProcess("Safari"));
    tick();
    ASSERT_TRUE(app->hasQuit());
    EXPECT_EQ(app->exitStatus(), 1);
    // Nothing breathes (suspends again) once the quit is asked.
    EXPECT_EQ(main->breatheCounter, 1);
    ASSERT_FALSE(world.system->consoleLines.empty());
    EXPECT_EQ(world.system->consoleLines.front().rfind("The front-application step failed: ", 0), 0u)
        << world.system->consoleLines.front();
    ASSERT_FALSE(world.shell->commands.empty());
    EXPECT_EQ(world.shell->commands.back(), "/bin/kill -CONT " + pid(world.desktop->front()));
}

TEST_F(Engine, KeepsWhatTheApplicationHandedOverAndResumesItHoweverItEnds) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t notes = world.desktop->addProcess("Notes");
    world.desktop->addProcess("Safari");
    world.desktop->setFront(notes);
    writeFile({{PrefKeys::suspendedApps, "Mail<|>Notes<|>"}, {PrefKeys::currentSuspendedApps, "Mail<|>Notes<|>"}});
    start();
    // Listed and not in front: kept from the start, before anything stops it.
    EXPECT_EQ(fw::RememberedStopped(), std::vector<int32_t>{mail});
    // Left, Notes is stopped and kept too; back in front, Mail is forgotten.
    tick();
    world.desktop->setFront(mail);
    tick();
    EXPECT_EQ(fw::RememberedStopped(), std::vector<int32_t>{notes});
}
