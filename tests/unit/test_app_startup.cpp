// The start-up headless: the application object made as the program makes
// it, its open event run on a prepared preferences file, the administrator
// set-up through the authorisation window with scripted su and id.
#include <gtest/gtest.h>

#include <map>

#include "app/App.h"
#include "monitor/WindowMain.h"
#include "platform/NSStatusItemMBS.h"
#include "platform/sim/SimWorld.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"
#include "tests/unit/AuthorizeFixture.h"
#include "windows/OptionDialog.h"
#include "windows/WindowHelp.h"
#include "windows/WindowPreferences.h"

namespace {

using Strings = std::vector<std::string>;
const std::string kConfigure =
    "Velloran needs to be configured with applications to suspend.  Would you like to do this now?";
const std::string kNeedsAdmin = "For full functionality, Velloran must be run with administrator privileges.";

class StartUp : public AuthorizeTest {
protected:
    void SetUp() override { scriptAccounts(); }

    // The user gives up at the authorisation window (its Cancel button).
    void cancelAuthorisation(fw::sim::SimWorld& w) { w.ui->answerButton("Cancel"); }
    // The keychain holds the administrator's credentials from an earlier run.
    void storeCredentials() {
        world.keychain->put("login", "Velloran", authorize()->zDoEncryptCredentials("admin"),
                            authorize()->zDoEncryptCredentials("right"));
    }

    // What the preferences file holds before the start.
    void prepare(const std::map<std::string, std::string>& values) {
        PreferencesItem p;
        p.initApplicationSupportPrefFile("Velloran");
        for (const auto& [key, value] : values) p.SetPrefString(key, value);
        p.WritePrefFile();
    }
    std::string stored(const std::string& key) {
        PreferencesItem p;
        p.initApplicationSupportPrefFile("Velloran");
        return p.GetPrefString(key, "<absent>");
    }

    // The program's start: the object with its menu bar and handlers, then
    // its open event. Every question is recorded with what stood then.
    void start() {
        world.ui->onModal = [this](fw::Window& w) {
            if (auto* d = dynamic_cast<OptionDialog*>(&w))
                questions.push_back(d->MessageText()->Text() + (world.ui->statusItems().empty() ? "" : " +status"));
        };
        app = App::_NewAppInstance();
        app->_ApplicationAddMenuHandlers();
        app->Open();
    }
    std::shared_ptr<WindowMain> mainWindow() { return fw::Window::find<WindowMain>(); }
    Strings reniced() {
        Strings out;
        for (const auto& c : world.shell->commands)
            if (c.rfind("/usr/bin/renice ", 0) == 0) out.push_back(c);
        return out;
    }

    std::unique_ptr<App> app;
    Strings questions;
};

} // namespace

TEST_F(StartUp, AFirstStartAsksForCredentialsThenShowsTheWindowTheHelpAndTheQuestion) {
    const int32_t mail = world.desktop->addProcess("Mail");
    answerLogin("admin", "right");
    world.ui->answerButton("Cancel");
    start();
    EXPECT_EQ(app->appStoreMode, App::FullMode);
    EXPECT_TRUE(world.ui->messages.empty());
    // Kept for the next start.
    EXPECT_EQ(world.keychain->itemsOf("Velloran").size(), 1u);
    EXPECT_EQ(app->deniceValue, "16");
    EXPECT_EQ(app->suspendedApps, "");
    EXPECT_EQ(app->excludedApps, "");
    EXPECT_EQ(app->version, 1111);
    // Every application lowered before the monitor's first tick.
    EXPECT_EQ(reniced(), (Strings{"/usr/bin/renice 16 100", "/usr/bin/renice 16 " + std::to_string(mail)}));
    ASSERT_TRUE(mainWindow());
    EXPECT_TRUE(mainWindow()->Visible());
    ASSERT_TRUE(fw::Window::find<WindowHelp>());
    EXPECT_TRUE(fw::Window::find<WindowHelp>()->Visible());
    EXPECT_FALSE(fw::Window::find<WindowHelpAppStore>());
    EXPECT_EQ(questions, Strings{kConfigure});
    EXPECT_EQ(stored(PrefKeys::version), "1111");
    EXPECT_EQ(stored(PrefKeys::currentSuspendedApps), "");
    EXPECT_TRUE(world.ui->statusItems().empty());
    EXPECT_FALSE(app->AppEngineMenu);
}

TEST_F(StartUp, ALaterStartWithStoredCredentialsAndTheWindowClosedAsksNothing) {
    storeCredentials();
    prepare({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "0"}, {PrefKeys::suspendedApps, ""},
             {PrefKeys::currentSuspendedApps, "Mail<|>"}, {PrefKeys::deniceValue, "12"}});
    start(); // no answer queued: a window or question would fail the test
    EXPECT_EQ(app->appStoreMode, App::FullMode);
    EXPECT_TRUE(world.ui->messages.empty());
    ASSERT_TRUE(mainWindow()); // made: the monitor runs
    EXPECT_FALSE(mainWindow()->Visible());
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(fw::Window::find<WindowHelp>());
    EXPECT_EQ(app->deniceValue, "12");
    EXPECT_EQ(reniced(), Strings{"/usr/bin/renice 12 100"});
    // The record of suspended applications starts empty every time.
    EXPECT_EQ(stored(PrefKeys::currentSuspendedApps), "");
    EXPECT_EQ(stored(PrefKeys::WindowMainActive), "0");
}

TEST_F(StartUp, CancelledAuthorisationTellsTheUserOnceAndOnlySuspends) {
    world.desktop->addProcess("Mail");
    cancelAuthorisation(world);
    world.ui->answerButton("Cancel");
    start();
    EXPECT_EQ(world.ui->messages, Strings{kNeedsAdmin});
    EXPECT_EQ(app->appStoreMode, App::SuspendOnlyMode);
    EXPECT_TRUE(reniced().empty());
    // The quick reference of that mode.
    ASSERT_TRUE(fw::Window::find<WindowHelpAppStore>());
    EXPECT_TRUE(fw::Window::find<WindowHelpAppStore>()->Visible());
    EXPECT_FALSE(fw::Window::find<WindowHelp>());
    EXPECT_TRUE(world.keychain->items.empty());
}

TEST_F(StartUp, StoredCredentialsThatNoLongerLogInAreDroppedAndTheWindowAsks) {
    world.keychain->put("login", "Velloran", authorize()->zDoEncryptCredentials("admin"),
                        authorize()->zDoEncryptCredentials("changed"));
    prepare({{PrefKeys::version, "1111"}, {PrefKeys::suspendedApps, "Mail<|>"}});
    cancelAuthorisation(world);
    start();
    EXPECT_TRUE(world.keychain->itemsOf("Velloran").empty());
    EXPECT_EQ(app->appStoreMode, App::SuspendOnlyMode);
    EXPECT_EQ(world.ui->messages, Strings{kNeedsAdmin});
}

TEST_F(StartUp, AnyOtherStoredVersionIsAFirstRunOfThisOne) {
    for (const char* version : {"1110", "1200", "0", "junk"}) {
        fw::sim::SimWorld fresh;
        prepare({{PrefKeys::version, version}, {PrefKeys::WindowMainActive, "0"}});
        Strings asked;
        fresh.ui->onModal = [&](fw::Window& w) {
            if (auto* d = dynamic_cast<OptionDialog*>(&w)) asked.push_back(d->MessageText()->Text());
        };
        cancelAuthorisation(fresh);
        fresh.ui->answerButton("Cancel");
        auto a = App::_NewAppInstance();
        a->Open();
        EXPECT_TRUE(mainWindow()->Visible()) << version;
        EXPECT_EQ(asked, Strings{kConfigure}) << version;
        EXPECT_EQ(stored(PrefKeys::version), "1111") << version;
    }
}

TEST_F(StartUp, TheConfigureQuestionComesOnlyWhileNothingIsConfigured) {
    struct Case {
        const char* suspended;
        bool asked;
    } cases[] = {{"", true}, {"<|>", true}, {"Safari<|>", false}, {"<|><|>", false}};
    for (const auto& c : cases) {
        fw::sim::SimWorld fresh;
        prepare({{PrefKeys::suspendedApps, c.suspended}});
        int asked = 0;
        fresh.ui->onModal = [&](fw::Window& w) { asked += dynamic_cast<OptionDialog*>(&w) ? 1 : 0; };
        cancelAuthorisation(fresh);
        if (c.asked) fresh.ui->answerButton("Cancel");
        auto a = App::_NewAppInstance();
        a->Open();
        EXPECT_EQ(asked, c.asked ? 1 : 0) << c.suspended;
        EXPECT_EQ(fresh.ui->pendingAnswers(), 0u) << c.suspended;
    }
}

TEST_F(StartUp, TheConfigureQuestionsAnswersAtTheFirstRun) {
    // Auto Configure: the list filled in memory, then the preferences window.
    storeCredentials();
    prepare({{PrefKeys::excludedApps, "Safari<|>Finder<|>"}});
    world.ui->answerButton("Auto Configure");
    start();
    EXPECT_EQ(app->suspendedApps.rfind("iTunes<|>Safari<|>Mail<|>", 0), 0u);
    EXPECT_EQ(app->excludedApps, "Finder<|>");
    ASSERT_TRUE(fw::Window::find<WindowPreferences>());
    EXPECT_TRUE(fw::Window::find<WindowPreferences>()->Visible());
    // The lists reach the file only when the preferences window closes.
    EXPECT_EQ(stored(PrefKeys::suspendedApps), "<absent>");

    // OK: the preferences window with the lists as they were.
    fw::sim::SimWorld fresh;
    prepare({{PrefKeys::excludedApps, "Safari<|>"}});
    cancelAuthorisation(fresh);
    fresh.ui->answerButton("OK");
    auto a = App::_NewAppInstance();
    a->Open();
    EXPECT_EQ(a->suspendedApps, "");
    EXPECT_EQ(a->excludedApps, "Safari<|>");
    ASSERT_TRUE(fw::Window::find<WindowPreferences>());
}

TEST_F(StartUp, TheStoredCredentialKeysAreLeftAloneFromTenSeven) {
    storeCredentials();
    prepare({{PrefKeys::version, "1111"}, {PrefKeys::suspendedApps, "Mail<|>"}, {PrefKeys::AutoUser, "old-user"},
             {PrefKeys::AutoPswd, "old-password"}});
    start();
    EXPECT_EQ(stored(PrefKeys::AutoUser), "old-user");
    EXPECT_EQ(stored(PrefKeys::AutoPswd), "old-password");

    // Before 10.7 a login given up leaves "*" in both, so the next start asks again.
    fw::sim::SimWorld older;
    older.system->setSystemVersion(10, 6, 8);
    prepare({{PrefKeys::version, "1111"}, {PrefKeys::suspendedApps, "Mail<|>"}});
    cancelAuthorisation(older);
    auto a = App::_NewAppInstance();
    a->Open();
    EXPECT_EQ(a->appStoreMode, App::SuspendOnlyMode);
    EXPECT_EQ(older.ui->messages, Strings{kNeedsAdmin});
    EXPECT_EQ(stored(PrefKeys::AutoUser), "*");
    EXPECT_EQ(stored(PrefKeys::AutoPswd), "*");
}

TEST_F(StartUp, TheStatusMenuComesLastAndOnlyWhenTheSettingIsOn) {
    storeCredentials();
    prepare({{PrefKeys::showAppMenu, "true"}});
    world.ui->answerButton("Cancel");
    start();
    // The question came before the status item, and so did the help window.
    EXPECT_EQ(questions, Strings{kConfigure});
    EXPECT_TRUE(fw::Window::find<WindowHelp>());
    ASSERT_EQ(world.ui->statusItems().size(), 1u);
    EXPECT_EQ(world.ui->statusItems()[0], app->AppEngineMenu);
    EXPECT_EQ(app->AppEngineMenu->Menu()->count(), 11);

    // Set, but the desktop has no tray: the program runs without it.
    fw::sim::SimWorld trayless;
    trayless.ui->trayAvailable = false;
    prepare({{PrefKeys::showAppMenu, "TRUE"}, {PrefKeys::version, "1111"}, {PrefKeys::suspendedApps, "Mail<|>"}});
    cancelAuthorisation(trayless);
    auto a = App::_NewAppInstance();
    a->Open();
    ASSERT_TRUE(a->AppEngineMenu);
    EXPECT_FALSE(a->AppEngineMenu->isShown());
    EXPECT_TRUE(trayless.ui->statusItems().empty());
}

// Velloran started again while it runs, its main window closed: the running
// one shows the window in front (its reopen event); the second start asks
// nothing and starts no engine.
TEST_F(StartUp, ASecondStartBringsBackTheClosedMainWindowOfTheRunningOne) {
    storeCredentials();
    prepare({{PrefKeys::version, "1111"}, {PrefKeys::WindowMainActive, "1"}, {PrefKeys::suspendedApps, "Mail<|>"}});
    start();
    ASSERT_TRUE(app->ClaimSingleInstance(kApplicationProcessName));
    mainWindow()->userClose();
    ASSERT_FALSE(mainWindow()->Visible());
    ASSERT_EQ(stored(PrefKeys::WindowMainActive), "0");
    const size_t launches = world.system->launches.size();
    const size_t commands = world.shell->commands.size();
    world.desktop->requests.clear();

    // The later start, as main() makes it: the claim fails, so it ends.
    EXPECT_FALSE(world.system->claimInstance(kApplicationProcessName, [] {
        ADD_FAILURE() << "the second start reopened";
        return true;
    }));
    EXPECT_FALSE(mainWindow()->Visible()); // at the loop's top level, not inside the request
    world.loop->advanceMillis(1);
    EXPECT_TRUE(mainWindow()->Visible());
    EXPECT_EQ(fw::Window::frontWindow(), mainWindow());
    EXPECT_TRUE(world.desktop->ownFrontmost());
    EXPECT_EQ(stored(PrefKeys::WindowMainActive), "1");
    EXPECT_EQ(world.system->launches.size(), launches);
    EXPECT_EQ(world.shell->commands.size(), commands);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(world.ui->messages.empty());

    // Gone, it frees the role: the next start runs on its own.
    app.reset();
    EXPECT_FALSE(world.system->instanceClaimed(kApplicationProcessName));
}

// Started again while the running one quits: that one takes no request (it
// would end without showing anything); the start runs, and once the windows
// have agreed to the quit the role is free for it.
TEST_F(StartUp, AStartWhileTheRunningOneQuitsRunsInItsPlace) {
    storeCredentials();
    prepare({{PrefKeys::version, "1111"}, {PrefKeys::suspendedApps, "Mail<|>"}});
    start();
    ASSERT_TRUE(app->ClaimSingleInstance(kApplicationProcessName));
    const auto later = [&] { return world.system->claimInstance(kApplicationProcessName, [] { return true; }); };

    // The quit is asked for but has not run yet: declined, this start runs.
    app->Quit();
    EXPECT_TRUE(later());
    EXPECT_TRUE(world.system->instanceClaimed(kApplicationProcessName));

    // Started while the quit ends the engine (its windows have agreed): it
    // holds the role.
    std::unique_ptr<fw::InstanceClaim> during;
    world.system->onSignal = [&](fw::sim::SimSystem::Launch&, fw::LaunchedSignal) {
        if (!during) during = later();
    };
    world.loop->advanceMillis(1);
    ASSERT_TRUE(app->hasQuit());
    EXPECT_TRUE(during);
    app.reset();
    EXPECT_TRUE(world.system->instanceClaimed(kApplicationProcessName));
    EXPECT_FALSE(later()) << "the copy started during the quit is the running one";
}
