// The main window: its form, its events and buttons, the suspension of the
// configured applications as a group, and its message log.
#include <gtest/gtest.h>

#include <tuple>

#include "app/ProcessCommands.h"
#include "app/LibraryModule.h"
#include "monitor/WindowMain.h"
#include "prefs/PrefKeys.h"
#include "tests/unit/AppFixture.h"
#include "windows/OptionDialog.h"
#include "windows/WindowHelp.h"
#include "windows/WindowPreferences.h"

namespace {

using Strings = std::vector<std::string>;
const std::string kKillEngine = "/usr/bin/killall -u tester VelloranEngine";

class WindowMainTest : public AppFixture {
protected:
    // A member initializer, so the window opens after the AppFixture base is constructed but
    // before SetUp and the test body. A test that needs settings in place at opening has to use
    // WindowMainOpen instead.
    std::shared_ptr<WindowMain> main = WindowMain::Instance();

    // The message log, top to bottom.
    Strings log() const {
        Strings rows;
        auto list = main->ListboxMessages();
        for (int i = 0; i < list->ListCount(); ++i) rows.push_back(list->List(i));
        return rows;
    }
};

// A window made by a test that first sets the application up.
class WindowMainOpen : public AppFixture {
protected:
    // Opens the window if none is open and returns its rows from top to bottom. A caller that
    // wants a fresh greeting must first close the previous window and let the loop run.
    Strings openAndLog() {
        auto main = WindowMain::Instance();
        Strings rows;
        for (int i = 0; i < main->ListboxMessages()->ListCount(); ++i) rows.push_back(main->ListboxMessages()->List(i));
        return rows;
    }
};

} // namespace

TEST_F(WindowMainTest, TheFormAsDesigned) {
    EXPECT_EQ(main->Title(), "Velloran");
    EXPECT_EQ(main->Width(), 453);
    EXPECT_EQ(main->Height(), 708);
    EXPECT_FALSE(main->Resizable());
    EXPECT_FALSE(main->MaximizeButton());
    EXPECT_TRUE(main->Visible());
    // Built in this order, which is the tab order.
    Strings names;
    // controls() gives the controls in the order they were added, so moving a line in the window's
    // set-up changes this list and the tab order with it.
    for (auto& c : main->controls()) names.push_back(c->Name());
    EXPECT_EQ(names, (Strings{"LabelActivePID", "TimerMain", "LabelUserIdleTime", "LabelCPULoad", "LabelCPUIdle",
                              "ListboxMessages", "Label1", "Label2", "Label3", "Label4", "Label5", "TextAreaTop",
                              "Canvas1", "Label6", "TextAreaSuspendedApplications", "PushButtonSuspendAll",
                              "PushButtonResumeAll", "Canvas2"}));
    struct Place {
        std::shared_ptr<fw::RectControl> control;
        int left, top, width, height;
    };
    const Place places[] = {{main->LabelActivePID(), 48, 43, 226, 20},
                            {main->ListboxMessages(), 54, 375, 360, 141},
                            {main->TextAreaTop(), 48, 205, 366, 126},
                            {main->Canvas1(), 286, 23, 128, 128},
                            {main->TextAreaSuspendedApplications(), 54, 560, 220, 128},
                            {main->PushButtonSuspendAll(), 286, 560, 128, 20},
                            {main->PushButtonResumeAll(), 286, 592, 128, 20},
                            {main->Canvas2(), 401, 656, 32, 32}};
    for (const auto& p : places) {
        // Stops here on a null control, which the next line would dereference.
        ASSERT_TRUE(p.control);
        EXPECT_EQ(std::make_tuple(p.control->Left(), p.control->Top(), p.control->Width(), p.control->Height()),
                  std::make_tuple(p.left, p.top, p.width, p.height))
            << p.control->Name();
    }
    EXPECT_EQ(main->LabelCPULoad()->Text(), "0 %");
    EXPECT_EQ(main->Label6()->Text(), "Currently Suspended Applications:");
    EXPECT_EQ(main->TextAreaTop()->Text(), "PID   Process          CPU%");
    EXPECT_EQ(main->TextAreaSuspendedApplications()->Text(), "PID       Process");
    EXPECT_TRUE(main->TextAreaTop()->ReadOnly());
    EXPECT_EQ(main->TextAreaTop()->TextFont(), "Monaco");
    EXPECT_EQ(main->PushButtonSuspendAll()->Caption(), "Suspend Apps");
    EXPECT_EQ(main->PushButtonResumeAll()->Caption(), "Resume Apps");
    // The pictures come from the bundle's resources.
    ASSERT_TRUE(main->Canvas1()->Backdrop());
    EXPECT_EQ(main->Canvas1()->Backdrop()->Width(), 128);
    ASSERT_TRUE(main->Canvas2()->Backdrop());
    EXPECT_EQ(main->Canvas2()->Backdrop()->Width(), 32);
    // The monitor runs from the start: the first tick comes 500 ms later.
    EXPECT_EQ(main->TimerMain()->Period(), 500);
    EXPECT_EQ(main->TimerMain()->Mode(), fw::Timer::ModeSingle);
    EXPECT_EQ(main->topCounter, 2);
    EXPECT_EQ(main->breatheCounter, 0);
    EXPECT_FALSE(main->lastTicks);
}

TEST_F(WindowMainOpen, TheGreetingSaysWhenNoApplicationIsConfigured) {
    const Strings unconfigured{"You have no applications set to suspend",
                               "You can change this at any time in Velloran Preferences", "",
                               "Help is available at any time in the Help menu", "Velloran Ready"};
    const Strings configured{"Help is available at any time in the Help menu", "Velloran Ready"};
    // The greeting depends on the number of fields between <|> marks: "Mail<|>" has two, the
    // second one empty, while "Notes" has just one.
    const std::pair<const char*, Strings> cases[] = {
        {"", unconfigured},
        {"Notes", unconfigured}, // one field: names no application for the greeting
        {"Mail<|>", configured},
        {"Mail<|>Safari<|>", configured},
    };
    for (const auto& [list, rows] : cases) {
        app->suspendedApps = list;
        EXPECT_EQ(openAndLog(), rows) << list;
        WindowMain::Instance()->Close();
        // Lets the loop finish the close without moving the clock, so that the next pass gets a
        // newly built window with its own greeting.
        world.loop->advanceMillis(0);
    }
}

TEST_F(WindowMainOpen, OpeningStartsTheEngineWhereOneIsNeeded) {
    // Both values have to be set before the window exists, since opening it is what reads them.
    app->VelloranEngineIsNeeded = 1;
    app->currentSuspendedApps = "Mail<|>";
    // An engine left by a killed application goes first: the new one would
    // leave it running with its old list.
    const int32_t leftOver = world.desktop->addProcess("VelloranEngine");
    world.desktop->process(leftOver).application = false;
    // The hook removes the old engine when processes are next looked up by name, and so plays the
    // part of the killall taking effect.
    world.desktop->onNamedQuery = [&](const std::string&) {
        if (world.desktop->hasProcess(leftOver)) world.desktop->removeProcess(leftOver);
    };
    WindowMain::Instance();
    EXPECT_EQ(commands(), Strings{kKillEngine});
    EXPECT_FALSE(world.desktop->hasProcess(leftOver));
    // Exactly one launch, though an engine was already running when the window opened.
    ASSERT_EQ(world.system->launches.size(), 1u);
    EXPECT_EQ(storedPreference(PrefKeys::currentSuspendedApps), "Mail<|>");
}

TEST_F(WindowMainTest, ActivationAndClosingKeepWhetherTheWindowComesBack) {
    app->appStoreMode = App::SuspendOnlyMode; // no privileged run at the tick
    main->userActivate();
    EXPECT_EQ(storedPreference(PrefKeys::WindowMainActive), "1");
    // The close box hides the window, which lives on with its monitor.
    main->userClose();
    EXPECT_FALSE(main->isClosed());
    EXPECT_FALSE(main->Visible());
    EXPECT_EQ(storedPreference(PrefKeys::WindowMainActive), "0");
    EXPECT_EQ(main->TimerMain()->Mode(), fw::Timer::ModeSingle);
    // One full period passes. The timer is single-shot, so finding it in ModeSingle again means
    // that the tick ran and set it anew.
    world.loop->advanceMillis(500);
    EXPECT_EQ(main->TimerMain()->Mode(), fw::Timer::ModeSingle) << "ticks go on while hidden";

    main->Show();
    main->userActivate();
    // The close box left "0" behind, so the last check means something only once the value is "1"
    // again.
    ASSERT_EQ(storedPreference(PrefKeys::WindowMainActive), "1");
    // The File menu's Close hides it and leaves the preference.
    EXPECT_TRUE(main->runMenuHandler("FileClose"));
    EXPECT_FALSE(main->Visible());
    EXPECT_EQ(storedPreference(PrefKeys::WindowMainActive), "1");
}

TEST_F(WindowMainTest, QuittingLeavesOnlyTheQuittingLine) {
    // Adds a suspension row to the greeting already in the log; quitting has to clear both and
    // leave its own line.
    main->LogTimedMessage("3:07 PM", " Suspend Mail (512)");
    app->Quit();
    // Quit only posts its request, so the loop must run before hasQuit can be true. The fixture's
    // shared_ptr keeps the window and its list readable whatever the quit does to them.
    world.loop->advanceMillis(0);
    ASSERT_TRUE(app->hasQuit());
    EXPECT_EQ(log(), Strings{"Quitting Velloran"});
}

TEST_F(WindowMainTest, SuspendAppsLogsThenSuspendsTheConfiguredApplications) {
    const int32_t mail = world.desktop->addProcess("Mail");
    // Safari is configured as well but in front, so it gets no signal and stays out of the record.
    world.desktop->setFront(world.desktop->addProcess("Safari"));
    app->suspendedApps = "Mail<|>Safari<|>";
    main->ClearMessages();
    // Pushed from a menu while the window is hidden: the same handler.
    main->Hide();
    main->PushButtonSuspendAll()->Push();
    EXPECT_EQ(log(), Strings{"3:07 PM Suspending Applications"});
    EXPECT_EQ(commands(), (Strings{"/bin/kill -STOP " + pid(mail)}));
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>");
}

TEST_F(WindowMainTest, SuspendAppsWithNothingConfiguredAsksAndWritesNothing) {
    std::string asked;
    world.ui->onModal = [&](fw::Window& w) {
        if (auto* d = dynamic_cast<OptionDialog*>(&w)) asked = d->MessageText()->Text();
    };
    main->ClearMessages();
    world.ui->answerButton("Cancel");
    main->PushButtonSuspendAll()->Push();
    EXPECT_EQ(asked, "Velloran needs to be configured with applications to suspend.  Would you like to do this now?");
    // The queued Cancel has been used up, which proves that the dialog was really run.
    EXPECT_EQ(world.ui->pendingAnswers(), 0u);
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(fw::Window::find<WindowPreferences>(), nullptr);

    // OK: the preferences window, where the applications are chosen.
    world.ui->answerButton("OK");
    // OK opens the preferences and ends the command there: no line is logged, even though the user
    // agreed.
    main->PushButtonSuspendAll()->Push();
    auto prefs = fw::Window::find<WindowPreferences>();
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->Visible());
    EXPECT_TRUE(log().empty());
}

TEST_F(WindowMainTest, ResumeAppsLogsShowsHiddenOnesEmptiesTheRecordAndResumesAll) {
    const int32_t mail = world.desktop->addProcess("Mail");
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    app->currentSuspendedApps = "Mail<|>";
    main->ClearMessages();
    main->PushButtonResumeAll()->Push();
    EXPECT_EQ(log(), Strings{"3:07 PM Resuming Applications"});
    EXPECT_EQ(app->currentSuspendedApps, "");
    // Shown again first, then everyone resumed.
    const Strings all = commands();
    ASSERT_FALSE(all.empty());
    EXPECT_NE(std::find(all.begin(), all.end(), ProcessCommands::SetVisibleCommand("Mail", true)), all.end());
    // The two CONT commands are the last entries, so the show command found above must have come
    // before them. own is resumed too, although the record names only Mail.
    EXPECT_EQ(Strings(all.end() - 2, all.end()), (Strings{"/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(mail)}));

    // Nothing suspended: the line and the empty record all the same.
    clearCommands();
    main->PushButtonResumeAll()->Push();
    // Two rows, one for each push, as the log is not cleared in between.
    EXPECT_EQ(log().size(), 2u);
    EXPECT_EQ(app->currentSuspendedApps, "");
}

TEST_F(WindowMainTest, TheHelpPictureOpensTheQuickReferenceOfTheMode) {
    app->appStoreMode = App::SuspendOnlyMode;
    // Called directly here and through a mouse press on the canvas below, so both the handler and
    // its connection are covered.
    EXPECT_TRUE(main->Canvas2_MouseDown(5, 5));
    EXPECT_NE(fw::Window::find<WindowHelpAppStore>(), nullptr);
    EXPECT_EQ(fw::Window::find<WindowHelp>(), nullptr);
    app->appStoreMode = App::FullMode;
    main->Canvas2()->userMouseDown(5, 5);
    ASSERT_NE(fw::Window::find<WindowHelp>(), nullptr);
    EXPECT_TRUE(fw::Window::find<WindowHelp>()->Visible());
}

TEST_F(WindowMainTest, SuspendOnCommandStopsTheRunningConfiguredApplicationsButTheFrontOne) {
    const int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->addProcess("Mailplane"); // not configured: Mail is no part of its name
    const int32_t safari = world.desktop->addProcess("Safari");
    const int32_t notes = world.desktop->addProcess("notes");
    world.desktop->addProcess("VelloranEngine");
    world.desktop->setFront(safari);
    // The names are compared whole and without regard to case: Notes matches the process notes,
    // while Mailplane is left alone. Safari is spared as the front application, and the two
    // Velloran entries get no signal although they are listed.
    app->suspendedApps = "Mail<|>Safari<|>Notes<|>TextEdit<|>Velloran<|>VelloranEngine<|>";
    app->VelloranEngineIsNeeded = 1;
    main->DoSuspendAppsOnCommand();
    EXPECT_EQ(commands(), (Strings{"/bin/kill -STOP " + pid(mail), "/bin/kill -STOP " + pid(notes)}));
    // Exactly those that were stopped, as the cursor names them; TextEdit does not run.
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>notes<|>");
    // The engine starts with the list just built.
    EXPECT_EQ(storedPreference(PrefKeys::currentSuspendedApps), "Mail<|>notes<|>");
    EXPECT_EQ(world.system->launches.size(), 1u);

    // Hiding on: each is hidden before it is stopped. Before 10.9 no engine starts.
    clearCommands();
    // Hiding has to come first because a stopped process no longer answers requests. The pairs
    // follow one another, so Mail is already stopped when notes is hidden.
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    app->VelloranEngineIsNeeded = 0;
    main->DoSuspendAppsOnCommand();
    // The second run signals both again although they are already in the record.
    EXPECT_EQ(commands(), (Strings{ProcessCommands::SetVisibleCommand("Mail", false),
                                   "/bin/kill -STOP " + pid(mail), ProcessCommands::SetVisibleCommand("notes", false),
                                   "/bin/kill -STOP " + pid(notes)}));
    EXPECT_EQ(world.system->launches.size(), 1u);
}

TEST_F(WindowMainTest, SuspendAgainKeepsTheRecordLessTheFrontApplication) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t safari = world.desktop->addProcess("Safari");
    world.desktop->setFront(safari);
    // DoSuspendApps works from this record, not from suspendedApps, which the test does not set.
    app->currentSuspendedApps = "Mail<|>Gone<|>Safari<|>";
    main->DoSuspendApps();
    EXPECT_EQ(commands(), (Strings{"/bin/kill -STOP " + pid(mail)}));
    // Gone stays recorded though it runs no more; the front one leaves the record.
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>Gone<|>");

    // Two processes of the front application's name: neither is stopped.
    clearCommands();
    const int32_t mail2 = world.desktop->addProcess("Mail");
    // The front application is recognised by name, not by process id. With mail2 in front, mail is
    // spared too and the name Mail drops out of the record.
    world.desktop->setFront(mail2);
    main->DoSuspendApps();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(app->currentSuspendedApps, "Gone<|>");
}

TEST_F(WindowMainTest, ResumeResumesEveryApplicationAndKeepsTheRecord) {
    const int32_t mail = world.desktop->addProcess("Mail");
    app->currentSuspendedApps = "Mail<|>";
    app->VelloranEngineIsNeeded = 1;
    // The push button's handler empties the record; this method by itself leaves it, so a later
    // DoSuspendApps can stop the same applications again.
    main->doResumeApps();
    EXPECT_EQ(commands(), (Strings{"/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(mail)}));
    EXPECT_EQ(app->currentSuspendedApps, "Mail<|>");
    EXPECT_EQ(world.system->launches.size(), 1u);
}

TEST_F(WindowMainTest, HidingOnlyWhileSwitchedOnAndOnlyTheNamedApplication) {
    // The preference is not switched on yet, so the call issues no command.
    main->HideSuspendedApp("Mail");
    EXPECT_TRUE(commands().empty());
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    main->HideSuspendedApp("It's \"x\" \\ `y`");
    EXPECT_EQ(commands(), Strings{"/usr/bin/osascript -e 'tell application \"System Events\" to set visible of "
                                  "application process \"It'\\''s \\\"x\\\" \\\\ `y`\" to false'"});
}

TEST_F(WindowMainTest, MessageLogNewestOnTopWrittenWhileHidden) {
    main->ClearMessages();
    main->Hide();
    main->LogMessage("Velloran Ready");
    // The time and the text are joined without a separator, so the message brings its own leading
    // space.
    main->LogTimedMessage("9:41 AM", " Suspend Mail (512)");
    // The trailing space and the <|> mark must survive: the log neither trims nor splits what it
    // is given.
    main->LogMessage("Names stay as given: It's \"odd\" <|> ");
    EXPECT_EQ(log(), (Strings{"Names stay as given: It's \"odd\" <|> ", "9:41 AM Suspend Mail (512)",
                              "Velloran Ready"}));
    main->ClearMessages();
    EXPECT_TRUE(log().empty());
}
