// The preferences window: its opening, the lists and their Add menus, the
// immediate suspension of an added application, removal, the nice value,
// the switches, the CPU list timer and what closing saves.
#include <gtest/gtest.h>

#include "app/ProcessCommands.h"
#include "monitor/WindowMain.h"
#include "platform/NSStatusItemMBS.h"
#include "platform/Text.h"
#include "platform/Timer.h"
#include "prefs/PrefKeys.h"
#include "tests/unit/AppFixture.h"
#include "windows/WindowPreferences.h"

namespace {

using Strings = std::vector<std::string>;
using Signals = std::vector<fw::LaunchedSignal>;

class PreferencesTest : public AppFixture {
protected:
    // The preferences window, with the main window in place as start-up
    // leaves it; its greeting, its engine start and its monitor's ticks are
    // put aside, so that what the tests count is the preferences window's.
    std::shared_ptr<WindowPreferences> open() {
        auto main = WindowMain::Instance();
        main->ClearMessages();
        main->TimerMain()->setMode(fw::Timer::ModeOff);
        world.system->launches.clear();
        auto w = WindowPreferences::Instance();
        clearCommands();
        return w;
    }
    static Strings rows(const fw::Listbox& box) {
        Strings out;
        for (int r = 0; r < box.ListCount(); ++r) out.push_back(box.List(r));
        return out;
    }
    Strings log() {
        return rows(*WindowMain::Instance()->ListboxMessages());
    }
};

} // namespace

TEST_F(PreferencesTest, OpensFromTheStoreAtTheHeightOfTheMode) {
    app->pref->SetPrefString(PrefKeys::deniceValue, "12");
    app->pref->SetPrefBoolean(PrefKeys::showAppMenu, true);
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    app->suspendedApps = "Mail<|>Safari";  // a last entry without its separator still shows
    app->excludedApps = "<|>Finder<|>";
    app->appStoreMode = App::FullMode;
    auto w = WindowPreferences::Instance();
    EXPECT_EQ(w->Height(), 435);
    EXPECT_EQ(w->Title(), "Velloran Preferences");
    EXPECT_EQ(w->TextFieldDenice()->Text(), "12");
    EXPECT_TRUE(w->CheckBoxAppMenu()->Value());
    EXPECT_TRUE(w->CheckBoxHideSuspendedApps()->Value());
    EXPECT_EQ(rows(*w->ListboxSuspendedApps()), (Strings{"Mail", "Safari"}));
    EXPECT_EQ(rows(*w->ListboxExcludedApps()), Strings{"Finder"});
    EXPECT_FALSE(w->BevelButtonDeleteSuspendedApps()->Enabled());
    EXPECT_TRUE(w->BevelButtonAddSuspendedApps()->Enabled());
    EXPECT_EQ(w->TextAreaTop()->Text(), "PID   Process          CPU%");
    // Setting the boxes from the store switched nothing.
    EXPECT_EQ(commands(), Strings{});
    EXPECT_EQ(WindowPreferences::Instance(), w);
    w->Close();

    app->appStoreMode = App::SuspendOnlyMode;
    w = WindowPreferences::Instance();
    EXPECT_EQ(w->Height(), 389);
    // Resizing moves no control.
    w->userResize(320, 600);
    EXPECT_EQ(w->ListboxExcludedApps()->Top(), 467);
    EXPECT_EQ(w->TextFieldDenice()->Left(), 186);
}

TEST_F(PreferencesTest, AddMenusOfferWholeRunningNamesInCursorOrderLessTheExcluded) {
    struct Case {
        Strings running;
        Strings offered;
    };
    const Case cases[] = {
        {{"Finder", "Dock", "Mail", "Velloran"}, {"Finder", "Mail"}},
        // Whole names only: no stub runs into the next name.
        {{"MyDock", "Finder"}, {"MyDock", "Finder"}},
        {{"Finder", "MyDock"}, {"Finder", "MyDock"}},
        {{"DOCK", "Docker", "system events", "VelloranEngine", "Pendrelengine"}, {"Docker"}},
        // Names that could not stand as one entry of a list are not offered.
        {{"A,B", "Split<|>Name", "Line\nFeed", "Carriage\rReturn", "Tab\tName", "", "Del\x7f", "Ok Name"},
         {"Ok Name"}},
        {{"Notes", "Notes", "Café"}, {"Notes", "Notes", "Café"}},
    };
    std::vector<int32_t> started;
    for (const auto& c : cases) {
        for (int32_t p : started) world.desktop->removeProcess(p);
        started.clear();
        for (const auto& name : c.running) started.push_back(world.desktop->addProcess(name));
        auto w = WindowPreferences::Instance();
        EXPECT_EQ(w->getProcessNames(), fw::Join(c.offered, ",")) << fw::Join(c.running, "|");
        EXPECT_EQ(w->BevelButtonAddSuspendedApps()->entries(), c.offered);
        EXPECT_EQ(w->BevelButtonAddExcludedApps()->entries(), c.offered);
        w->Close();
    }
}

TEST_F(PreferencesTest, TheEngineOffersTheEnginesTheApplicationLeavesOutButNeverItselfOrTheApplication) {
    for (const char* name : {"VelloranEngine", "Pendrelengine", "Wistorengine", "Corvelengine", "Velloran", "velloranengine"})
        world.desktop->addProcess(name);
    auto w = open();
    EXPECT_EQ(w->getProcessNames(), "");
    w->Close();
    auto pref = app->pref;
    app = std::make_unique<App>(ProgramConfig::Engine());
    app->pref = pref;
    EXPECT_EQ(open()->getProcessNames(), "Pendrelengine,Wistorengine");
    EXPECT_EQ(WindowPreferences::SystemProcessExclusions().size(), 23u);
    EXPECT_EQ(WindowPreferences::EngineProcessExclusions().size(), 22u);
}

TEST_F(PreferencesTest, AddingASuspendedApplicationStopsEveryProcessOfItAtOnceAndRestartsTheEngine) {
    const int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->addProcess("Safari");
    const int32_t mail2 = world.desktop->addProcess("Mail");
    app->suspendedApps = "Mailbox<|>";
    app->excludedApps = "Safari<|>mail<|>";
    app->currentSuspendedApps = "MAIL<|>Notes<|>";
    app->VelloranEngineIsNeeded = 1;
    auto w = open();
    auto add = w->BevelButtonAddSuspendedApps();
    EXPECT_EQ(add->MenuValue(), -1);
    add->userChooseEntry("Mail");
    // Mail is no part of Mailbox: it is added, and leaves the excluded list.
    EXPECT_EQ(app->suspendedApps, "Mailbox<|>Mail<|>");
    EXPECT_EQ(rows(*w->ListboxSuspendedApps()), (Strings{"Mailbox", "Mail"}));
    EXPECT_EQ(app->excludedApps, "Safari<|>");
    EXPECT_EQ(rows(*w->ListboxExcludedApps()), Strings{"Safari"});
    // The next engine starts first, then the record is stopped again: Notes
    // does not run.
    EXPECT_EQ(commands(), (Strings{"/bin/kill -STOP " + pid(mail), "/bin/kill -STOP " + pid(mail2)}));
    // One line a process, both at the same time; the name once, at the end.
    const Strings lines = log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" Suspend Mail (" + pid(mail2) + ")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" Suspend Mail (" + pid(mail) + ")"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[0].substr(0, lines[0].find(" Suspend")), lines[1].substr(0, lines[1].find(" Suspend")));
    EXPECT_EQ(app->currentSuspendedApps, "Notes<|>Mail<|>");
    EXPECT_EQ(add->MenuValue(), -1);
    // The engine starts with both lists and the new record in the file.
    EXPECT_EQ(world.system->launches.size(), 1u);
    EXPECT_EQ(storedPreference(PrefKeys::suspendedApps), "Mailbox<|>Mail<|>");
    EXPECT_EQ(storedPreference(PrefKeys::excludedApps), "Safari<|>");
    EXPECT_EQ(storedPreference(PrefKeys::currentSuspendedApps), "Notes<|>Mail<|>");

    // Added again (hiding on, no engine): no second entry, but stopped again, hidden first.
    clearCommands();
    app->VelloranEngineIsNeeded = 0;
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    add->userChooseEntry("Mail");
    EXPECT_EQ(app->suspendedApps, "Mailbox<|>Mail<|>");
    EXPECT_EQ(commands(), (Strings{ProcessCommands::SetVisibleCommand("Mail", false), "/bin/kill -STOP " + pid(mail),
                                   ProcessCommands::SetVisibleCommand("Mail", false), "/bin/kill -STOP " + pid(mail2)}));
    EXPECT_EQ(world.system->launches.size(), 1u);
}

TEST_F(PreferencesTest, AnAddWithoutAChosenEntryDoesNothing) {
    world.desktop->addProcess("Mail");
    auto w = open();
    // The entry went away between the menu's opening and the choice.
    w->BevelButtonAddSuspendedApps()->userChooseEntry("Gone");
    w->BevelButtonAddExcludedApps()->userChooseEntry("Gone");
    EXPECT_EQ(app->suspendedApps, "");
    EXPECT_EQ(app->excludedApps, "");
    EXPECT_EQ(commands(), Strings{});
}

TEST_F(PreferencesTest, SuspendAddedAppNeverStopsTheProgramItsEngineOrTheFrontApplication) {
    const int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->addProcess("VelloranEngine");
    auto w = open();
    for (const char* name : {"Velloran", "VelloranEngine", "Nothing"}) w->SuspendAddedApp(name);
    world.desktop->setFront(mail);
    w->SuspendAddedApp("mail");
    EXPECT_EQ(commands(), Strings{});
    EXPECT_EQ(log(), Strings{});
    EXPECT_EQ(app->currentSuspendedApps, "");
}

TEST_F(PreferencesTest, ExcludingASuspendedApplicationLetsItRunAgain) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t notes = world.desktop->addProcess("Notes");
    const int32_t safari = world.desktop->addProcess("Safari");
    app->suspendedApps = "Mail<|>Notes<|>";
    app->currentSuspendedApps = "Mail<|>Notes<|>";
    auto w = open();
    w->BevelButtonAddExcludedApps()->userChooseEntry("Mail");
    EXPECT_EQ(app->excludedApps, "Mail<|>");
    EXPECT_EQ(rows(*w->ListboxExcludedApps()), Strings{"Mail"});
    EXPECT_EQ(app->suspendedApps, "Notes<|>");
    EXPECT_EQ(rows(*w->ListboxSuspendedApps()), Strings{"Notes"});
    EXPECT_EQ(app->currentSuspendedApps, "Notes<|>");
    // Everyone resumed, the others stopped again, the engine restarted.
    EXPECT_EQ(commands(), (Strings{"/bin/kill -CONT " + pid(own), "/bin/kill -CONT " + pid(mail),
                                   "/bin/kill -CONT " + pid(notes), "/bin/kill -CONT " + pid(safari),
                                   "/bin/kill -STOP " + pid(notes)}));
    ASSERT_EQ(log().size(), 1u);
    EXPECT_NE(log()[0].find(" Resume Mail"), std::string::npos);
    // In the store for the engine's next start.
    EXPECT_EQ(app->pref->GetPrefString(PrefKeys::excludedApps, ""), "Mail<|>");
    EXPECT_EQ(app->pref->GetPrefString(PrefKeys::suspendedApps, ""), "Notes<|>");

    // An application on no suspended list: excluded, nothing else happens.
    clearCommands();
    w->BevelButtonAddExcludedApps()->userChooseEntry("Safari");
    EXPECT_EQ(app->excludedApps, "Mail<|>Safari<|>");
    EXPECT_EQ(commands(), Strings{});
    EXPECT_EQ(log().size(), 1u);
    EXPECT_EQ(w->BevelButtonAddExcludedApps()->MenuValue(), -1);
}

TEST_F(PreferencesTest, DeletingASuspendedApplicationResumesItAndKeepsTheOthersStopped) {
    const int32_t mail = world.desktop->addProcess("Mail");
    const int32_t xmail = world.desktop->addProcess("XMail");
    const int32_t safari = world.desktop->addProcess("Safari");
    world.desktop->setFront(safari);
    app->suspendedApps = "XMail<|>Mail<|>Safari<|>";
    app->currentSuspendedApps = "XMail<|>Mail<|>Safari<|>";
    app->VelloranEngineIsNeeded = 1;
    auto w = open();
    auto box = w->ListboxSuspendedApps();
    auto del = w->BevelButtonDeleteSuspendedApps();
    del->userClick();  // disabled: no row selected
    EXPECT_EQ(commands(), Strings{});
    box->userSelectRow(1);
    EXPECT_TRUE(del->Enabled());
    del->userClick();
    // Mail alone goes: XMail keeps its whole name.
    EXPECT_EQ(app->suspendedApps, "XMail<|>Safari<|>");
    EXPECT_EQ(rows(*box), (Strings{"XMail", "Safari"}));
    EXPECT_FALSE(del->Enabled());
    // Safari, the front one, leaves the record and is not stopped.
    EXPECT_EQ(app->currentSuspendedApps, "XMail<|>");
    // Stopped again once after everyone was resumed; the engine restarted
    // at the end takes it over without resuming it.
    EXPECT_EQ(commands("/bin/kill -STOP"), (Strings{"/bin/kill -STOP " + pid(xmail)}));
    EXPECT_EQ(commands("/bin/kill -CONT").size(), 4u);
    ASSERT_FALSE(commands().empty());
    EXPECT_EQ(commands().back(), "/bin/kill -STOP " + pid(xmail));
    EXPECT_EQ(world.system->launches.size(), 3u);  // after the resume, the suspend and at the end
    ASSERT_EQ(log().size(), 1u);
    EXPECT_NE(log()[0].find(" Resume Mail"), std::string::npos);
    EXPECT_EQ(storedPreference(PrefKeys::suspendedApps), "XMail<|>Safari<|>");
    (void)mail;
}

TEST_F(PreferencesTest, DeletingAnExcludedApplicationTakesItOffTheList) {
    app->excludedApps = "Finder<|>finder<|>Mail<|>";
    auto w = open();
    auto box = w->ListboxExcludedApps();
    auto del = w->BevelButtonDeleteExcludedApps();
    box->userSelectRow(0);
    EXPECT_TRUE(del->Enabled());
    del->userClick();
    EXPECT_EQ(app->excludedApps, "Mail<|>");
    EXPECT_EQ(rows(*box), Strings{"Mail"});
    EXPECT_FALSE(del->Enabled());
    EXPECT_EQ(commands(), Strings{});
}

TEST_F(PreferencesTest, TheNiceValueFieldTakesDigitsAndEditingKeysOnly) {
    auto w = open();
    auto field = w->TextFieldDenice();
    field->setText("");
    // "/" and ":" stand next to the digits in ASCII.
    for (const std::string& key : Strings{"a", "-", ".", " ", "Z", "/", ":", "\xc3\xa9", fw::Key::Delete})
        field->userKey(key);
    EXPECT_EQ(field->Text(), "");
    field->userType("0a2 -9.");
    EXPECT_EQ(field->Text(), "029");
    field->userKey(fw::Key::Backspace);
    EXPECT_EQ(field->Text(), "02");
}

TEST_F(PreferencesTest, ClosingSettlesTheNiceValueAndSavesEverything) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {{"25", "20"}, {"21", "20"}, {"20", "20"}, {"0", "0"},   {"7", "7"},   {"007", "007"},
                          {"", ""},     {"1a5", "15"}, {"abc", ""}, {"99999999999999999999", "20"}, {"-3", "3"}};
    for (const auto& c : cases) {
        app->suspendedApps = "Mail<|>";
        app->excludedApps = "Finder<|>";
        auto w = open();
        w->TextFieldDenice()->setText(c.typed);
        w->userClose();
        EXPECT_TRUE(w->isClosed());
        EXPECT_EQ(w->TextFieldDenice()->Text(), c.stored) << c.typed;
        EXPECT_EQ(app->deniceValue, c.stored) << c.typed;
        EXPECT_EQ(storedPreference(PrefKeys::deniceValue), c.stored) << c.typed;
        EXPECT_EQ(storedPreference(PrefKeys::suspendedApps), "Mail<|>");
        EXPECT_EQ(storedPreference(PrefKeys::excludedApps), "Finder<|>");
        // No engine is used: nothing to restart.
        EXPECT_TRUE(commands().empty());
    }
    // File > Close saves the same way; an engine in use starts again after the write.
    app->VelloranEngineIsNeeded = 1;
    app->suspendedApps = "Notes<|>";
    auto w = open();
    EXPECT_TRUE(w->runMenuHandler("FileClose"));
    EXPECT_TRUE(w->isClosed());
    EXPECT_EQ(storedPreference(PrefKeys::suspendedApps), "Notes<|>");
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(world.system->launches.size(), 1u);
}

TEST_F(PreferencesTest, TheStatusMenuSwitchStoresItsStateOnlyOnAChangeAndShowsTheMenuAtOnce) {
    auto w = open();
    auto box = w->CheckBoxAppMenu();
    box->userClick();
    EXPECT_TRUE(app->pref->GetPrefBoolean(PrefKeys::showAppMenu, false));
    ASSERT_EQ(world.ui->statusItems().size(), 1u);
    EXPECT_EQ(world.ui->statusItems()[0]->Menu()->count(), 11);
    // Not written until the window closes.
    EXPECT_EQ(storedPreference(PrefKeys::showAppMenu), "<absent>");
    box->userClick();
    EXPECT_FALSE(app->pref->GetPrefBoolean(PrefKeys::showAppMenu, true));
    EXPECT_TRUE(world.ui->statusItems().empty());
    box->userClick();
    EXPECT_EQ(world.ui->statusItems().size(), 1u);
    w->userClose();
    EXPECT_EQ(storedPreference(PrefKeys::showAppMenu), "true");
}

TEST_F(PreferencesTest, UncheckingHidingShowsTheHiddenApplicationsBeforeTheSettingIsWritten) {
    const int32_t mail = world.desktop->addProcess("Mail");
    app->currentSuspendedApps = "Mail<|>";
    app->pref->SetPrefBoolean(PrefKeys::hideSuspendedApps, true);
    app->VelloranEngineIsNeeded = 1;
    auto w = open();
    ASSERT_TRUE(w->CheckBoxHideSuspendedApps()->Value());
    w->CheckBoxHideSuspendedApps()->userClick();
    EXPECT_EQ(commands(), (Strings{"/bin/kill -CONT " + pid(mail), ProcessCommands::SetVisibleCommand("Mail", true),
                                   "/bin/kill -STOP " + pid(mail)}));
    EXPECT_EQ(storedPreference(PrefKeys::hideSuspendedApps), "false");
    // Shown again by the first engine start, started again after the write.
    EXPECT_EQ(world.system->launches.size(), 2u);

    // Switched on: the engine hands over and the next takes the setting;
    // nothing is resumed or stopped on the way.
    clearCommands();
    w->CheckBoxHideSuspendedApps()->userClick();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(storedPreference(PrefKeys::hideSuspendedApps), "true");
    EXPECT_EQ(world.system->launches.size(), 3u);
    EXPECT_EQ(world.system->launches[1].received, Signals{fw::LaunchedSignal::HandOver});
}

TEST_F(PreferencesTest, TheTimerRebuildsTheMenusEverySecondAndTheCpuListWhileActive) {
    world.shell->on("/usr/bin/top").output("  412 Mail   3.5\n");
    auto w = open();
    world.desktop->addProcess("Mail");
    app->iAmActive = 0;
    world.loop->advanceMillis(999);
    EXPECT_EQ(w->BevelButtonAddSuspendedApps()->MenuCount(), 0);
    world.loop->advanceMillis(1);
    EXPECT_EQ(w->BevelButtonAddSuspendedApps()->entries(), Strings{"Mail"});
    EXPECT_EQ(w->BevelButtonAddExcludedApps()->entries(), Strings{"Mail"});
    EXPECT_EQ(w->TextAreaTop()->Text(), WindowPreferences::kTopDesignHeader);
    EXPECT_EQ(commands("/usr/bin/top"), Strings{});

    // Each second counts from the end of the tick before.
    app->iAmActive = 1;
    world.loop->advanceMillis(1100);
    EXPECT_EQ(w->TextAreaTop()->Text(), std::string("PID    Process          CPU%\r") + "  412 Mail   3.5\n");
    EXPECT_EQ(commands("/usr/bin/top").size(), 1u);
    world.loop->advanceMillis(1100);
    EXPECT_EQ(commands("/usr/bin/top").size(), 2u);
}

TEST_F(PreferencesTest, AFailedTickIsTheLastUntilTheWindowOpensAgain) {
    world.shell->strict = true;  // top has no reply: doTop fails
    world.shell->on("/usr/bin/killall");
    app->iAmActive = 1;
    auto w = open();
    world.loop->advanceMillis(1000);
    EXPECT_EQ(w->Timer1()->Mode(), fw::Timer::ModeOff);
    world.desktop->addProcess("Mail");
    world.loop->advanceMillis(5000);
    EXPECT_EQ(w->BevelButtonAddSuspendedApps()->MenuCount(), 0);
    EXPECT_EQ(w->TextAreaTop()->Text(), WindowPreferences::kTopDesignHeader);
    w->userClose();

    world.shell->on("/usr/bin/top").output("top\n");
    w = open();
    world.loop->advanceMillis(1000);
    EXPECT_EQ(w->TextAreaTop()->Text(), std::string(WindowPreferences::kTopHeader) + "\rtop\n");
}

TEST_F(PreferencesTest, ATickWhoseWindowClosedDuringTopWritesNothingAndNeverFiresAgain) {
    app->iAmActive = 1;
    auto w = open();
    // top takes half a second; meanwhile the user closes the window.
    world.shell->on("/usr/bin/top").after(500).output("late\n");
    auto top = w->TextAreaTop();
    auto timer = w->Timer1();
    std::weak_ptr<WindowPreferences> weak = w;
    fw::Timer user;
    user.setPeriod(1200);
    user.setMode(fw::Timer::ModeSingle);
    user.onAction = [&] { WindowPreferences::Instance()->userClose(); };
    w.reset();
    world.loop->advanceMillis(1000);
    EXPECT_EQ(commands("/usr/bin/top").size(), 1u);
    EXPECT_EQ(top->Text(), WindowPreferences::kTopDesignHeader);
    EXPECT_EQ(timer->Mode(), fw::Timer::ModeOff);
    world.loop->advanceMillis(0);
    EXPECT_TRUE(weak.expired());
    clearCommands();
    world.loop->advanceMillis(5000);
    EXPECT_EQ(commands("/usr/bin/top"), Strings{});
}
