// The main window's suspension of the configured applications as a group,
// and its message log.
#include <gtest/gtest.h>

#include "app/AppNameList.h"
#include "monitor/WindowMain.h"
#include "prefs/PrefKeys.h"
#include "tests/unit/AppFixture.h"

namespace {

using Strings = std::vector<std::string>;
const std::string kKillEngine = "/usr/bin/killall VelloranEngine";

class WindowMainTest : public AppFixture {
protected:
    std::shared_ptr<WindowMain> main = WindowMain::Instance();
};

} // namespace

TEST_F(WindowMainTest, SuspendOnCommandStopsTheRunningConfiguredApplicationsButTheFrontOne) {
    const int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->addProcess("Mailplane"); // not configured: Mail is no part of its name
    const int32_t safari = world.desktop->addProcess("Safari");
    const int32_t notes = world.desktop->addProcess("notes");
    world.desktop->addProcess("VelloranEngine");
    world.desktop->setFront(safari);
    app->suspendedApps = "Mail<|>Safari<|>Notes<|>TextEdit<|>Velloran<|>VelloranEngine<|>";
    app->VelloranEngineIsNeeded = 1;
    main->DoSuspendAppsOnCommand();
    EXPECT_EQ(commands(), (Strings{kKillEngine, "/bin/kill -STOP " + pid(mail), "/bin/kill -STOP " + pid(notes)}));
    // Exactly those that were stopped, as the cursor names them; TextEdit does not run.
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>notes<|>");
    // The engine starts with the list just built.
    EXPECT_EQ(storedPreference(PrefKeys::currentSuspendedApps), "Mail<|>notes<|>");
    EXPECT_EQ(world.system->launches.size(), 1u);

    // Hiding on: each is hidden before it is stopped. Before 10.9 no engine starts.
    clearCommands();
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    app->VelloranEngineIsNeeded = 0;
    main->DoSuspendAppsOnCommand();
    EXPECT_EQ(commands(), (Strings{kKillEngine, ProcessCommands::SetVisibleCommand("Mail", false),
                                   "/bin/kill -STOP " + pid(mail), ProcessCommands::SetVisibleCommand("notes", false),
                                   "/bin/kill -STOP " + pid(notes)}));
    EXPECT_EQ(world.system->launches.size(), 1u);
}

TEST_F(WindowMainTest, SuspendAgainKeepsTheRecordLessTheFrontApplication) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t safari = world.desktop->addProcess("Safari");
    world.desktop->setFront(safari);
    app->currentSuspendedApps = "Mail<|>Gone<|>Safari<|>";
    main->DoSuspendApps();
    EXPECT_EQ(commands(), (Strings{kKillEngine, "/bin/kill -STOP " + pid(mail)}));
    // Gone stays recorded though it runs no more; the front one leaves the record.
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>Gone<|>");

    // Two processes of the front application's name: neither is stopped.
    clearCommands();
    const int32_t mail2 = world.desktop->addProcess("Mail");
    world.desktop->setFront(mail2);
    main->DoSuspendApps();
    EXPECT_EQ(commands(), Strings{kKillEngine});
    EXPECT_EQ(app->currentSuspendedApps, "Gone<|>");
}

TEST_F(WindowMainTest, ResumeResumesEveryApplicationAndKeepsTheRecord) {
    const int32_t mail = world.desktop->addProcess("Mail");
    app->currentSuspendedApps = "Mail<|>";
    app->VelloranEngineIsNeeded = 1;
    main->doResumeApps();
    EXPECT_EQ(commands(), (Strings{kKillEngine, "/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(mail)}));
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>");
    EXPECT_EQ(world.system->launches.size(), 1u);
}

TEST_F(WindowMainTest, HidingOnlyWhileSwitchedOnAndOnlyTheNamedApplication) {
    main->HideSuspendedApp("Mail");
    EXPECT_TRUE(commands().empty());
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    main->HideSuspendedApp("It's \"x\" \\ `y`");
    EXPECT_EQ(commands(), Strings{"/usr/bin/osascript -e 'tell application \"System Events\" to set visible of "
                                  "application process \"It'\\''s \\\"x\\\" \\\\ `y`\" to false'"});
}

TEST_F(WindowMainTest, MessageLogNewestOnTopWrittenWhileHidden) {
    main->Hide();
    main->LogMessage("Velloran Ready");
    main->LogTimedMessage("9:41 AM", " Suspend Mail (512)");
    main->LogMessage("Names stay as given: It's \"odd\" <|> ");
    auto list = main->ListboxMessages();
    ASSERT_EQ(list->ListCount(), 3);
    EXPECT_EQ(list->List(0), "Names stay as given: It's \"odd\" <|> ");
    EXPECT_EQ(list->List(1), "9:41 AM Suspend Mail (512)");
    EXPECT_EQ(list->List(2), "Velloran Ready");
    main->ClearMessages();
    EXPECT_EQ(list->ListCount(), 0);
}
