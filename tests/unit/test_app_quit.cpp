// The application's part of quitting: the close event's clean-up, and what
// holds once the quit has begun.
#include <gtest/gtest.h>

#include "monitor/WindowMain.h"
#include "tests/unit/AppFixture.h"

namespace {

using Strings = std::vector<std::string>;

// A window standing for any other window of the program, with a close check
// a test can script.
class OtherWindow : public fw::Window {
public:
    std::function<bool()> onQuitCheck;
    std::function<void()> onClosed;
    bool CancelClose(bool appQuitting) override { return appQuitting && onQuitCheck ? onQuitCheck() : false; }
    void CloseEvent() override {
        if (onClosed) onClosed();
    }

protected:
    void Layout() override { setVisible(false); }
};

class AppQuit : public AppFixture {
protected:
    AppQuit() { app->appStoreMode = App::SuspendOnlyMode; }

    // Runs the quit as the main loop does.
    void quit() {
        app->Quit();
        world.loop->advanceMillis(0);
        ASSERT_TRUE(app->hasQuit());
    }
};

} // namespace

TEST_F(AppQuit, SuspendOnlyModeStopsTheEngineThenResumesEveryoneAfterTheWindowsClosed) {
    const int32_t mail = world.desktop->addProcess("Mail");
    app->currentSuspendedApps = "Mail<|>";
    auto prefs = fw::Window::create<OtherWindow>();
    size_t commandsWhenClosed = 99;
    prefs->onClosed = [&] { commandsWhenClosed = world.shell->commands.size(); };
    quit();
    EXPECT_EQ(commandsWhenClosed, 0u);
    EXPECT_EQ(commands(), (Strings{"/bin/kill -STOP " + pid(mail), "/bin/kill -CONT " + pid(own),
                                   "/bin/kill -CONT " + pid(mail)}));
    EXPECT_EQ(app->currentSuspendedApps, "");
}

TEST_F(AppQuit, TheEngineStoppedForTheQuitIsNotStartedAgain) {
    const int32_t mail = world.desktop->addProcess("Mail");
    app->VelloranEngineIsNeeded = 1;
    app->currentSuspendedApps = "Mail<|>";
    quit();
    EXPECT_TRUE(world.system->launches.empty());
    ASSERT_FALSE(commands().empty());
    EXPECT_EQ(commands().back(), "/bin/kill -CONT " + pid(mail));
}

TEST_F(AppQuit, OnceTheQuitBeganTheMonitorIsOffAndCommandsAreIgnored) {
    const int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->setFront(world.desktop->addProcess("Safari"));
    app->suspendedApps = "Mail<|>";
    auto main = WindowMain::Instance();
    int ticks = 0;
    main->TimerMain()->onAction = [&] { ++ticks; };
    main->TimerMain()->setMode(fw::Timer::ModeSingle);
    int commandsRun = 0;
    app->AddMenuHandler("SpecialSuspendApplications", [&] {
        ++commandsRun;
        main->DoSuspendAppsOnCommand();
        return true;
    });
    ASSERT_TRUE(app->runMenuHandler("SpecialSuspendApplications"));
    ASSERT_EQ(commandsRun, 1);
    clearCommands();

    // A close check that waits a while and lets events run meanwhile, as the
    // privileged clean-up does.
    auto other = fw::Window::create<OtherWindow>();
    other->onQuitCheck = [&] {
        EXPECT_TRUE(app->quitBegun());
        EXPECT_EQ(main->TimerMain()->Mode(), fw::Timer::ModeOff);
        for (int i = 0; i < 20; ++i) {
            world.loop->advanceMillis(100);
            fw::DoEvents();
        }
        EXPECT_TRUE(app->runMenuHandler("SpecialSuspendApplications")); // taken, not run
        main->DoSuspendAppsOnCommand();
        main->DoSuspendApps();
        // The two buttons, pushed from a menu or the Dock, do nothing either.
        const int rows = main->ListboxMessages()->ListCount();
        main->PushButtonSuspendAll()->Push();
        main->PushButtonResumeAll()->Push();
        EXPECT_EQ(main->ListboxMessages()->ListCount(), rows);
        EXPECT_TRUE(commands().empty());
        return false;
    };
    other->Show(); // asked before the main window
    quit();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(commandsRun, 1);
    (void)mail;
}

TEST_F(AppQuit, ARefusedQuitLeavesTheMonitorAsItWas) {
    auto main = WindowMain::Instance();
    main->TimerMain()->setMode(fw::Timer::ModeSingle);
    auto other = fw::Window::create<OtherWindow>();
    other->onQuitCheck = [] { return true; };
    other->Show(); // asked first
    app->Quit();
    world.loop->advanceMillis(0);
    EXPECT_FALSE(app->hasQuit());
    EXPECT_FALSE(app->quitBegun());
    EXPECT_EQ(main->TimerMain()->Mode(), fw::Timer::ModeSingle);
}

TEST_F(AppQuit, TheCleanUpWithCredentialsComesAfterEveryOtherWindowClosed) {
    const int32_t mail = world.desktop->addProcess("Mail");
    // The window holding the credentials is asked first; the others after it
    // save their edits as they close, before the clean-up ends the process.
    auto holder = fw::Window::create<OtherWindow>();
    auto later = fw::Window::create<OtherWindow>();
    size_t commandsWhenLaterClosed = 99;
    later->onClosed = [&] { commandsWhenLaterClosed = world.shell->commands.size(); };
    holder->onQuitCheck = [&] {
        app->AuthorizeCleanup();
        return false;
    };
    ASSERT_EQ(fw::Window::openWindows().front(), holder);
    app->Quit();
    world.loop->advanceMillis(0);
    EXPECT_EQ(commandsWhenLaterClosed, 0u);
    const Strings all = commands();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(Strings(all.begin(), all.begin() + 2),
              (Strings{"/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(mail)}));
    // Last of the clean-up: the process ends itself.
    EXPECT_EQ(all[2], "/bin/kill " + pid(own));
}
