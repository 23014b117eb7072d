// The application's commands headless: the menu bar and its handlers, the
// status menu in the simulated tray, the Dock menu and badge, and the
// free-memory commands.
#include <gtest/gtest.h>

#include <functional>

#include "app/AppCocoaMenuItem.h"
#include "app/MenuBar1.h"
#include "app/MyCarbonApplicationEventsMBS.h"
#include "monitor/WindowMain.h"
#include "platform/FolderItem.h"
#include "platform/MenuMBS.h"
#include "platform/NSStatusItemMBS.h"
#include "prefs/PrefKeys.h"
#include "tests/unit/AppFixture.h"
#include "windows/OptionDialog.h"
#include "windows/WindowAbout.h"
#include "windows/WindowHelp.h"
#include "windows/WindowPreferences.h"
#include "windows/WindowProcessManager.h"

namespace {

using Strings = std::vector<std::string>;
// The path is wrapped in single quotes because the tests compare whole command lines, and the tool
// is expected to run as one quoted shell word with nothing after it.
const std::string kRamsweep = "'" + std::string(VELLORAN_PARTS_DIR) + "/ramsweep'";
const std::string kQuitAllQuestion = "Are you sure you wish to quit all open applications?";

// Each test starts from a freshly made application with its handlers bound, running against the
// simulated world of AppFixture. Actions go in through the menu bar, the status menu or the Dock;
// results are read back as command lines, windows, log rows, asked questions and desktop requests.
// Those records build up during a test, so a test that wants the effect of one step clears them or
// compares running totals.
class AppMenus : public AppFixture {
protected:
    AppMenus() {
        // The start-up's own steps: the menu bar installed, the handlers bound.
        app.reset();
        // A plain assignment would build the new application before letting go of the previous
        // one; the reset above drops the fixture's reference first.
        app = App::_NewAppInstance();
        app->pref = std::make_shared<PreferencesItem>();
        app->pref->initApplicationSupportPrefFile("Velloran");
        // The value is text, not a number: DeniceCommand takes digits giving 0 to 20 and yields no
        // command for anything else, so 16 is a usable setting.
        app->deniceValue = "16";
        // Binding comes last because the handlers belong to the application made above. Until this
        // has run, neither runMenuHandler nor a choice in the menu bar has a handler to reach.
        app->_ApplicationAddMenuHandlers();
    }

    // The result is the handler's answer, not proof that something happened. Choosing
    // SpecialProcesses gives false although its window opens, and a disabled item gives false as
    // well, so tests must also check the effect.
    bool choose(const std::string& item) { return fw::MenuBar::installed()->userChoose(item); }
    // Gives null for a name the menu bar does not hold; callers that dereference the result rely
    // on the item being there.
    std::shared_ptr<fw::MenuItem> item(const std::string& name) { return fw::MenuBar::installed()->find(name); }

    // Every option dialog's message, in order.
    void SetUp() override {
        // The hook is called for modal windows in general, so the cast picks out the option
        // dialogs and leaves other windows unrecorded. Text is copied at that moment, so asked_
        // stays readable after the dialog has gone.
        world.ui->onModal = [this](fw::Window& w) {
            if (auto* d = dynamic_cast<OptionDialog*>(&w)) asked_.push_back(d->MessageText()->Text());
        };
    }
    // Grows for the whole test. A test that counts questions per round has to clear it itself, as
    // the Suspend and Resume test does for each route.
    Strings asked_;

    // Counts requests to come to the front. The returned kinds are all SetFrontmost, so just the
    // size or emptiness of the result tells anything; requests with a false flag are left out. The
    // list is never reset here, so later checks in a test see a running total.
    std::vector<fw::sim::DesktopRequest::Kind> frontmostRequests() const {
        std::vector<fw::sim::DesktopRequest::Kind> out;
        for (const auto& r : world.desktop->requests)
            if (r.kind == fw::sim::DesktopRequest::SetFrontmost && r.flag) out.push_back(r.kind);
        return out;
    }
};

} // namespace

TEST_F(AppMenus, TheMenuBarHoldsFourMenusWithTheirItemsInOrder) {
    struct Row {
        const char* menu;
        const char* name;
        const char* text;
        const char* shortcut;
        fw::MenuItem::Kind kind;
        bool autoEnable;
    };
    using K = fw::MenuItem::Kind;
    // Row order within one menu is part of the check, since a row's position is the number of
    // earlier rows of the same menu. FileQuit is compared with item 0 of FileMenu,
    // FileShowVelloranWindow with item 1 and FileClose with item 2. A new menu item needs its row
    // at the matching place.
    const Row rows[] = {
        {"FileMenu", "FileQuit", "&Quit", "Cmd+Q", K::QuitItem, true},
        {"FileMenu", "FileShowVelloranWindow", "Show Velloran Window", "Cmd+K", K::Normal, false},
        {"FileMenu", "FileClose", "Close", "Cmd+W", K::Normal, true},
        {"EditMenu", "EditUndo", "&Undo", "Cmd+Z", K::Normal, true},
        {"EditMenu", "UntitledMenu1", "-", "", K::Normal, true},
        {"EditMenu", "EditCut", "Cu&t", "Cmd+X", K::Normal, true},
        {"EditMenu", "EditCopy", "&Copy", "Cmd+C", K::Normal, true},
        {"EditMenu", "EditPaste", "&Paste", "Cmd+V", K::Normal, true},
        {"EditMenu", "EditClear", "&Delete", "", K::Normal, true},
        {"EditMenu", "UntitledMenu0", "-", "", K::Normal, true},
        {"EditMenu", "EditSelectAll", "Select &All", "Cmd+A", K::Normal, true},
        {"EditMenu", "EditPreferences", "Preferences", "Cmd+,", K::PrefsItem, true},
        {"SpecialMenu", "SpecialSuspendApplications", "Suspend Applications", "Cmd+U", K::Normal, true},
        {"SpecialMenu", "SpecialResumeApplications", "Resume Applications", "Cmd+R", K::Normal, true},
        {"SpecialMenu", "UntitledSeparator", "-", "", K::Normal, true},
        {"SpecialMenu", "SpecialOptimizeFreeRAM", "Optimize Free RAM", "Cmd+M", K::Normal, true},
        {"SpecialMenu", "UntitledSeparator0", "-", "", K::Normal, true},
        {"SpecialMenu", "SpecialProcesses", "Processes...", "", K::Normal, true},
        {"SpecialMenu", "SpecialQuitAllApplications", "Quit All Applications...", "", K::Normal, true},
        {"HelpMenu", "HelpVelloranHelp", "Velloran Help", "", K::Normal, true},
        {"HelpMenu", "HelpAboutVelloran", "About Velloran", "", K::AppleMenuItem, true},
        {"HelpMenu", "HelpCheckforUpdate", "Check for Update...", "", K::AppleMenuItem, true},
        {"HelpMenu", "HelpFollowusonTwitter", "Follow us on Twitter", "", K::AppleMenuItem, true},
        {"HelpMenu", "HelpVisitourWebsite", "Visit our Website", "", K::AppleMenuItem, true},
        {"HelpMenu", "HelpAutoConfigure", "Auto Configure...", "", K::AppleMenuItem, true},
    };
    auto bar = fw::MenuBar::installed();
    ASSERT_EQ(bar, MenuBar1::Instance());
    // An assertion that ends the test, because the loop below dereferences items 0 to 3 without
    // looking for null.
    ASSERT_EQ(bar->Count(), 4);
    const std::pair<const char*, const char*> menus[] = {
        {"FileMenu", "&File"}, {"EditMenu", "&Edit"}, {"SpecialMenu", "Special"}, {"HelpMenu", "Help"}};
    // Holds the next position to compare for each menu, starting at 0 on first use. After the rows
    // have been walked it holds the number of rows per menu: 3 for File, 9 for Edit, 7 for Special
    // and 6 for Help.
    std::map<std::string, int> next;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar->Item(i)->Name(), menus[i].first);
        EXPECT_EQ(bar->Item(i)->Text(), menus[i].second);
        EXPECT_EQ(bar->Item(i)->KeyboardShortcut(), "");
    }
    for (const Row& r : rows) {
        auto menu = bar->Child(r.menu);
        ASSERT_TRUE(menu) << r.menu;
        auto it = menu->Item(next[r.menu]++);
        ASSERT_TRUE(it) << r.name;
        EXPECT_EQ(it->Name(), r.name);
        EXPECT_EQ(it->Text(), r.text) << r.name;
        EXPECT_EQ(it->KeyboardShortcut(), r.shortcut) << r.name;
        EXPECT_EQ(it->kind(), r.kind) << r.name;
        EXPECT_EQ(it->AutoEnable(), r.autoEnable) << r.name;
    }
    // The walk over the rows would not notice an extra item at the end of a menu; comparing the
    // totals does.
    for (auto& [menu, count] : next) EXPECT_EQ(bar->Child(menu)->Count(), count) << menu;

    // The application menu: the five items of Help, then Preferences and Quit.
    Strings appMenu;
    // These are the rows above whose kind is AppleMenuItem, PrefsItem or QuitItem. Order differs
    // from the menus: Quit is first in File but last here, and Velloran Help, being Normal, is
    // absent.
    for (auto& i : bar->applicationMenuItems()) appMenu.push_back(i->Text());
    EXPECT_EQ(appMenu, (Strings{"About Velloran", "Check for Update...", "Follow us on Twitter", "Visit our Website",
                                "Auto Configure...", "Preferences", "&Quit"}));
}

TEST_F(AppMenus, ShowVelloranWindowIsEnabledOnlyWhileTheMainWindowIsHidden) {
    auto main = WindowMain::Instance();
    // The disabled state below means something only if the window starts out visible, so the test
    // stops here when it does not.
    ASSERT_TRUE(main->Visible());
    EXPECT_FALSE(choose("FileShowVelloranWindow")); // Cmd+K does nothing
    EXPECT_FALSE(item("FileShowVelloranWindow")->Enabled());
    main->Hide();
    // This item has AutoEnable false in the menu table, unlike its neighbours. The enabling pass
    // is run by hand so that the next check reads a state worked out after the window was hidden.
    fw::MenuBar::installed()->updateEnabling();
    EXPECT_TRUE(item("FileShowVelloranWindow")->Enabled());
    EXPECT_TRUE(choose("FileShowVelloranWindow"));
    EXPECT_TRUE(main->Visible());
    // The close command is the windows' own: the application answers none.
    EXPECT_FALSE(app->hasMenuHandler("FileClose"));
}

TEST_F(AppMenus, HandlersAnswerAsTheirTableSays) {
    // Answers are queued in the order the table below raises its questions: No goes to Quit All
    // Applications, Cancel to Auto Configure. Swapping those two rows means swapping these lines
    // too.
    world.ui->answerButton("No");
    world.ui->answerButton("Cancel");
    const std::pair<const char*, bool> cases[] = {
        {"HelpVisitourWebsite", true},        {"HelpFollowusonTwitter", true}, {"SpecialQuitAllApplications", false},
        {"HelpAutoConfigure", false},         {"HelpCheckforUpdate", false},   {"SpecialOptimizeFreeRAM", false},
        {"FileShowVelloranWindow", true},     {"Untitled", true},
    };
    // Calls the handler directly, past the menu's enabling and lookup. That is why
    // FileShowVelloranWindow answers true here even with the main window showing, and why a
    // handler without any item can be run at all.
    for (auto [name, handled] : cases) EXPECT_EQ(app->runMenuHandler(name), handled) << name;
    // The addresses appear in the order of the table: the website's row comes before the Twitter
    // one.
    EXPECT_EQ(world.ui->urls, (Strings{VELLORAN_HOMEPAGE, VELLORAN_TWITTER_PAGE}));
    // No "Untitled" item exists: its handler is never reached from the menu.
    EXPECT_FALSE(item("Untitled"));
}

TEST_F(AppMenus, TheWindowCommandsShowTheirWindows) {
    const std::pair<const char*, bool> cases[] = {
        {"EditPreferences", true}, {"SpecialProcesses", false}, {"HelpAboutVelloran", true}};
    for (auto [name, handled] : cases) EXPECT_EQ(choose(name), handled) << name;
    EXPECT_TRUE(fw::Window::find<WindowPreferences>());
    EXPECT_TRUE(fw::Window::find<WindowProcessManager>());
    EXPECT_TRUE(fw::Window::find<WindowAbout>());
    // A window already open only comes forward.
    auto prefs = fw::Window::find<WindowPreferences>();
    choose("EditPreferences");
    EXPECT_EQ(fw::Window::find<WindowPreferences>(), prefs);
    // Preferences was opened first and two more windows after it, so being in front now is the
    // effect of the second choice and not left over from the first.
    EXPECT_EQ(fw::Window::frontWindow(), prefs);
    // The menu commands come from the active application: none asks to be in front.
    EXPECT_TRUE(frontmostRequests().empty());

    // The help of the mode.
    app->appStoreMode = App::FullMode;
    EXPECT_TRUE(choose("HelpVelloranHelp"));
    EXPECT_TRUE(fw::Window::find<WindowHelp>());
    // The absence of the other help window can be checked in this half alone: the test closes
    // nothing, so after the second choice it looks just for the window of the new mode.
    EXPECT_FALSE(fw::Window::find<WindowHelpAppStore>());
    app->appStoreMode = App::SuspendOnlyMode;
    choose("HelpVelloranHelp");
    EXPECT_TRUE(fw::Window::find<WindowHelpAppStore>());
}

TEST_F(AppMenus, AutoConfigureAsksAndActsOnTheAnswer) {
    app->suspendedApps = "Mail<|>";
    app->excludedApps = "Safari<|>";
    // Cancel and Escape change nothing.
    world.ui->answerButton("Cancel");
    EXPECT_FALSE(choose("HelpAutoConfigure"));
    world.ui->answerKey(fw::Key::Escape);
    choose("HelpAutoConfigure");
    EXPECT_EQ(app->suspendedApps, "Mail<|>");
    EXPECT_EQ(app->excludedApps, "Safari<|>");
    EXPECT_FALSE(fw::Window::find<WindowPreferences>());
    // Auto Configure: the names added in memory, then the preferences window.
    world.ui->answerButton("Auto Configure");
    EXPECT_FALSE(choose("HelpAutoConfigure"));
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test; more names may follow. Mail keeps its place at the front, and Safari has moved over
    // from the excluded list, which is empty afterwards.
    EXPECT_EQ(app->suspendedApps.rfind("Mail<|>iTunes<|>Safari<|>", 0), 0u);
    EXPECT_EQ(app->excludedApps, "");
    EXPECT_TRUE(fw::Window::find<WindowPreferences>());
    // One question for each of the three choices: Cancel, Escape and Auto Configure. Stopping here
    // on a wrong size also protects the index below.
    ASSERT_EQ(asked_.size(), 3u);
    EXPECT_EQ(asked_[0],
              "Velloran needs to be configured with applications to suspend.  Would you like to do this now?");
    // No answer is left in the queue, so each dialog took exactly the one meant for it.
    EXPECT_EQ(world.ui->pendingAnswers(), 0u);
}

TEST_F(AppMenus, TheCommandsAreIgnoredOnceTheQuitHasBegun) {
    app->Quit();
    // The quit is deferred to the event loop; advancing by zero milliseconds lets the pending work
    // run without moving the clock.
    world.loop->advanceMillis(0);
    ASSERT_TRUE(app->quitBegun());
    // Dropped so that command lines run by the quit itself are not mistaken for ones run by the
    // handlers below.
    clearCommands();
    // Taken, never run: no question, no command line, no address opened.
    for (const char* name : {"SpecialQuitAllApplications", "HelpVisitourWebsite", "SpecialOptimizeFreeRAM"})
        EXPECT_TRUE(app->runMenuHandler(name)) << name;
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(world.ui->urls.empty());
}

// ---- Free memory ----------------------------------------------------------

TEST_F(AppMenus, OptimizeFreeRamEndsOldSweepsThenRunsTheToolAndLogsAlsoWhileHidden) {
    auto main = WindowMain::Instance();
    main->Hide();
    clearCommands();
    EXPECT_FALSE(choose("SpecialOptimizeFreeRAM"));
    // The tool alone, by its quoted path, no argument.
    EXPECT_EQ(commands("/usr/bin/killall -u tester ramsweep").size(), 1u);
    ASSERT_FALSE(commands().empty());
    // Only the last command is compared with the tool, since the commands that resume applications
    // may stand before it.
    EXPECT_EQ(commands().back(), kRamsweep);
    // The log puts its newest line in row 0, so the earlier resume line is found in row 1. Two
    // rows are needed for both reads.
    ASSERT_GT(main->ListboxMessages()->ListCount(), 1);
    EXPECT_EQ(main->ListboxMessages()->Cell(0, 0), "3:07 PM Optimizing Free RAM");
    // Everyone resumed before the tool runs, as by Resume Apps.
    EXPECT_EQ(main->ListboxMessages()->Cell(1, 0), "3:07 PM Resuming Applications");
    main->Show();
    EXPECT_EQ(main->ListboxMessages()->Cell(0, 0), "3:07 PM Optimizing Free RAM");
}

// Suspend and Resume from the menu bar, the status menu and the Dock push the
// main window's buttons; none of them brings Velloran to the front.
TEST_F(AppMenus, SuspendAndResumeFromEveryMenuPushTheMainWindowsButtons) {
    // All three routes need preparing: the status entries exist once the status menu is built, and
    // the Dock's codes are answered only after the Dock has asked for its menu, hence the
    // openDockMenu call below.
    app->AppMenuInit();
    MyCarbonApplicationEventsMBS dock;
    dock.Listen();
    world.desktop->openDockMenu();
    auto main = WindowMain::Instance();
    // The process must be running for a stop command to be sent; its pid is what the kill lines
    // below are compared with.
    const int32_t mail = world.desktop->addProcess("Mail");
    struct Route {
        const char* name;
        std::function<void()> suspend, resume;
    } routes[] = {
        {"menu bar", [&] { choose("SpecialSuspendApplications"); }, [&] { choose("SpecialResumeApplications"); }},
        {"status menu", [&] { world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kSuspendApps); },
         [&] { world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kResumeApps); }},
        {"Dock", [&] { world.desktop->chooseDockMenuItem("Suspend Applications"); },
         [&] { world.desktop->chooseDockMenuItem("Resume Applications"); }},
    };
    for (auto& r : routes) {
        SCOPED_TRACE(r.name);
        // Nothing configured: the button's configure question.
        app->suspendedApps = "";
        asked_.clear();
        world.ui->answerButton("Cancel");
        r.suspend();
        EXPECT_EQ(asked_.size(), 1u);
        // Configured: the running one is stopped and recorded.
        app->suspendedApps = "Mail<|>";
        main->ClearMessages();
        clearCommands();
        r.suspend();
        EXPECT_EQ(main->ListboxMessages()->Cell(0, 0), "3:07 PM Suspending Applications");
        // Compares the whole filtered list, so a second stop command, or one for another process,
        // fails here too.
        EXPECT_EQ(commands("/bin/kill -STOP"), Strings{"/bin/kill -STOP " + pid(mail)});
        EXPECT_EQ(app->currentSuspendedApps, "Mail<|>");
        clearCommands();
        r.resume();
        EXPECT_EQ(main->ListboxMessages()->Cell(0, 0), "3:07 PM Resuming Applications");
        EXPECT_EQ(commands("/bin/kill -CONT " + pid(mail)).size(), 1u);
        // Resuming empties the record, which leaves the next route to start from the same state as
        // this one.
        EXPECT_EQ(app->currentSuspendedApps, "");
    }
    EXPECT_TRUE(frontmostRequests().empty());
}

TEST_F(AppMenus, OptimizeFreeRamRunsTheToolFromAPathWithBlanksAndQuotesAsOneWord) {
    const std::string odd = world.system->root() + "/It's odd.app/Contents/Resources";
    // The folders are made one level at a time, each parent before its child.
    fw::FolderItem(world.system->root() + "/It's odd.app").CreateAsFolder();
    fw::FolderItem(world.system->root() + "/It's odd.app/Contents").CreateAsFolder();
    fw::FolderItem(odd).CreateAsFolder();
    world.system->resourcesPath = odd;
    // Inside single quotes the shell has no escape, so a quote in the path is written as end
    // quote, escaped quote, new quote: It's becomes It'\''s. The expected text is cut at the first
    // quote found in the path, which holds as long as the simulated root has none of its own.
    EXPECT_EQ(App::RamsweepShellPath(), "'" + odd.substr(0, odd.find('\'')) + "'\\''s odd.app/Contents/Resources/Parts/ramsweep'");
    clearCommands();
    auto item = std::make_shared<AppCocoaMenuItem>();
    // The action is chosen by the tag alone, so an item that was never put in a menu is enough.
    // This route resumes nobody, which leaves exactly two commands.
    item->setTag(AppCocoaMenuItem::kOptimizeRAM);
    item->Event_Action();
    EXPECT_EQ(commands(), (Strings{"/usr/bin/killall -u tester ramsweep", App::RamsweepShellPath()}));
}

// ---- Status menu ----------------------------------------------------------

TEST_F(AppMenus, TheStatusMenuShowsElevenEntriesWithItsIcon) {
    app->AppMenuInit();
    ASSERT_TRUE(app->AppEngineMenu);
    ASSERT_EQ(world.ui->statusItems(), std::vector<std::shared_ptr<fw::NSStatusItemMBS>>{app->AppEngineMenu});
    EXPECT_TRUE(app->AppEngineMenu->HighlightMode());
    ASSERT_TRUE(app->AppEngineMenu->image());
    ASSERT_TRUE(app->AppEngineMenu->image()->picture());
    ASSERT_TRUE(app->AppEngineMenu->image()->mask());
    EXPECT_EQ(app->AppEngineMenu->image()->picture()->Width(), 16);
    EXPECT_EQ(app->AppEngineMenu->image()->mask()->Height(), 16);
    ASSERT_EQ(app->AppEngineMenu->Menu(), app->men);
    EXPECT_EQ(app->men->Title(), "");

    std::vector<std::pair<std::string, int>> entries;
    // A key equivalent would show up as "+key" behind the title. The expected list has none, so it
    // also checks that no entry carries a shortcut.
    for (auto& e : app->men->items())
        entries.emplace_back(e->isSeparator() ? "-" : e->Title() + (e->KeyEquivalent().empty() ? "" : "+key"),
                             e->tag());
    // Tags identify commands and do not follow position: "Processes..." is third but has tag 7.
    // Separators share tag 0.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"Suspend Applications", 1},
                                                                 {"Resume Applications", 2},
                                                                 {"Processes...", 7},
                                                                 {"Quit All Applications...", 8},
                                                                 {"-", 0},
                                                                 {"Optimize Free RAM", 3},
                                                                 {"-", 0},
                                                                 {"Show Velloran Window", 4},
                                                                 {"Open Velloran Preferences...", 5},
                                                                 {"-", 0},
                                                                 {"Quit Velloran", 6}}));
    // Separators are kept here as well: 8 commands and 3 separators make 11.
    ASSERT_EQ(app->menitems.size(), 11u);
    EXPECT_EQ(app->menitems[0], app->men->item(0));

    // Off removes it; on again builds a fresh one with the same entries.
    auto first = app->AppEngineMenu;
    app->AppMenuKill();
    EXPECT_TRUE(world.ui->statusItems().empty());
    app->AppMenuInit();
    // The old item is still held by first, so its memory cannot be reused and differing pointers
    // really mean a new object.
    EXPECT_NE(app->AppEngineMenu, first);
    EXPECT_EQ(app->AppEngineMenu->Menu()->count(), 11);
    EXPECT_EQ(world.ui->statusItems().size(), 1u);
    // A second build keeps only the newest item in the tray.
    app->AppMenuInit();
    EXPECT_EQ(world.ui->statusItems(), std::vector<std::shared_ptr<fw::NSStatusItemMBS>>{app->AppEngineMenu});
}

TEST_F(AppMenus, WithoutATrayTheStatusMenuShowsNothingAndKillIsHarmless) {
    app->AppMenuKill(); // nothing made yet: nothing happens
    world.ui->trayAvailable = false;
    app->AppMenuInit();
    // The item object is made even without a tray, but it stays unshown and gets no menu. Code
    // that uses the menu must therefore check for it separately from the item.
    ASSERT_TRUE(app->AppEngineMenu);
    EXPECT_FALSE(app->AppEngineMenu->isShown());
    EXPECT_FALSE(app->men);
    EXPECT_TRUE(world.ui->statusItems().empty());
    app->AppMenuKill();
}

TEST_F(AppMenus, StatusMenuEntriesRunTheirCommands) {
    app->AppMenuInit();
    auto main = WindowMain::Instance();
    main->Hide();
    // Show Velloran Window: to the front first, then shown, also after a close.
    ASSERT_TRUE(world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kShowVelloran));
    EXPECT_TRUE(main->Visible());
    EXPECT_EQ(frontmostRequests().size(), 1u);

    // Optimize Free RAM: no resume, no log line, the active application kept.
    const int rows = main->ListboxMessages()->ListCount();
    clearCommands();
    ASSERT_TRUE(world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kOptimizeRAM));
    // Unlike the menu bar's command of the same name, this one neither resumes applications nor
    // writes to the log, so the full list is just the sweep of old tools and the tool itself.
    EXPECT_EQ(commands(), (Strings{"/usr/bin/killall -u tester ramsweep", kRamsweep}));
    EXPECT_EQ(main->ListboxMessages()->ListCount(), rows);
    EXPECT_EQ(frontmostRequests().size(), 1u);

    // Quit All Applications: to the front, then the question.
    world.ui->answerButton("No");
    ASSERT_TRUE(world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kQuitAllApplications));
    EXPECT_EQ(asked_, Strings{kQuitAllQuestion});
    EXPECT_EQ(frontmostRequests().size(), 2u);

    // The preferences and the processes: to the front, then the window.
    ASSERT_TRUE(world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kShowPreferences));
    EXPECT_TRUE(fw::Window::find<WindowPreferences>());
    ASSERT_TRUE(world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kShowProcesses));
    EXPECT_TRUE(fw::Window::find<WindowProcessManager>());
    // Running total: one for Show Velloran Window, one for Quit All Applications and one each for
    // the preferences and the processes. Optimize Free RAM added none.
    EXPECT_EQ(frontmostRequests().size(), 4u);

    // Separators run nothing; an unknown tag does nothing.
    auto stray = std::make_shared<AppCocoaMenuItem>();
    stray->setTag(99);
    clearCommands();
    stray->Event_Action();
    EXPECT_TRUE(commands().empty());

    // Quit Velloran: the application's own quit, with its close checks.
    ASSERT_TRUE(world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kQuitVelloran));
    // Choosing the entry only leaves the quit pending; the application has quit after the loop has
    // run once.
    EXPECT_TRUE(app->quitPending());
    world.loop->advanceMillis(0);
    EXPECT_TRUE(app->hasQuit());
    // Once quitting, the entries do nothing.
    clearCommands();
    // Still true, because the entry was found and chosen; that nothing was done shows in the empty
    // command list.
    EXPECT_TRUE(world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kOptimizeRAM));
    EXPECT_TRUE(commands().empty());
}

TEST_F(AppMenus, AFailingFreeMemoryCommandEndsQuietlyAtItsFailingStep) {
    app->AppMenuInit();
    // A shell that cannot run the first command.
    world.shell->strict = true;
    ASSERT_TRUE(world.ui->chooseStatusMenuItem(AppCocoaMenuItem::kOptimizeRAM));
    // False is this handler's usual answer, also when everything works, so the failure has to be
    // seen in what follows: the tool's own line never appears.
    EXPECT_FALSE(choose("SpecialOptimizeFreeRAM"));
    EXPECT_TRUE(commands(kRamsweep).empty());
    EXPECT_TRUE(world.system->consoleLines.empty());
    EXPECT_TRUE(world.ui->messages.empty());
}

// ---- Dock menu and badge --------------------------------------------------

TEST_F(AppMenus, TheDockMenuIsBuiltAtEachRequestAndAnswersItsFourCodes) {
    MyCarbonApplicationEventsMBS events;
    events.Listen();
    // Before the Dock asked for a menu, no code is ours.
    EXPECT_FALSE(world.desktop->sendCommand(fw::OSTypeFromStringMBS("Tes3")));

    const auto menu = world.desktop->openDockMenu();
    ASSERT_EQ(menu.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {{"Suspend Applications", "Test"},
                                                            {"Resume Applications", "Tes1"},
                                                            {"Processes...", "Tes2"},
                                                            {"Quit All Applications...", "Tes3"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(menu[i].text, expected[i].first);
        // The codes are four-character strings turned into numbers, so letter case and each
        // character count: "Test" belongs to Suspend, while "Tes1" to "Tes3" belong to the other
        // three.
        EXPECT_EQ(menu[i].command, fw::OSTypeFromStringMBS(expected[i].second));
    }
    ASSERT_TRUE(events.dockmenu);
    EXPECT_EQ(events.dockmenu->MenuID(), 1000);
    EXPECT_EQ(events.dockmenu->Title(), "Dockmenu");
    auto first = events.dockmenu;
    world.desktop->openDockMenu();
    // Holding the earlier menu in first keeps its address taken, so a different pointer proves
    // that a new menu was built for the second request.
    EXPECT_NE(events.dockmenu, first);

    // Quit All Applications: to the front, then the question.
    world.ui->answerButton("No");
    EXPECT_TRUE(world.desktop->chooseDockMenuItem("Quit All Applications..."));
    EXPECT_EQ(asked_, Strings{kQuitAllQuestion});
    EXPECT_EQ(frontmostRequests().size(), 1u);
    // Processes...: to the front, then the process manager.
    EXPECT_TRUE(world.desktop->chooseDockMenuItem("Processes..."));
    EXPECT_TRUE(fw::Window::find<WindowProcessManager>());
    EXPECT_EQ(frontmostRequests().size(), 2u);
    // Any other code stays with the system.
    EXPECT_FALSE(world.desktop->sendCommand(fw::OSTypeFromStringMBS("quit")));
    EXPECT_FALSE(world.desktop->sendCommand(0));

    // A menu that cannot be made is no menu; the last one stays.
    auto kept = events.dockmenu;
    world.desktop->menusFail = true;
    // Failure shows the Dock an empty list, while the field keeps the menu from the last
    // successful request instead of becoming null.
    EXPECT_TRUE(world.desktop->openDockMenu().empty());
    EXPECT_EQ(events.dockmenu, kept);
}

TEST_F(AppMenus, TheDockBadgeCountsTheApplicationsSuspendedRightNow) {
    // The badge is the number of entries, as text, and an empty list gives an empty badge rather
    // than "0". The closing empty case follows "1" to show that an existing badge is taken away
    // again.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"Mail<|>Safari<|>", "2"}, {"Mail<|>", "1"}, {"", ""}};
    for (auto [list, badge] : cases) {
        app->currentSuspendedApps = list;
        app->updateDockBadge();
        EXPECT_EQ(world.desktop->dockBadge, badge) << list;
    }
    // Before 10.5, and when the version cannot be read, it is never set.
    const int sets = world.desktop->dockBadgeSets;
    world.system->setSystemVersion(10, 4, 11);
    // A list with one entry would give the badge "1" on a newer system, so an update that wrongly
    // went through would have something to set.
    app->currentSuspendedApps = "Mail<|>";
    app->updateDockBadge();
    // Every one of these version selectors fails, so the version cannot be pieced together from
    // one of the others.
    world.system->gestaltRaises = {"sys1", "sys2", "sys3", "sysv"};
    app->updateDockBadge();
    // Counts the calls instead of comparing the text, so setting the badge again to the value it
    // already had would be noticed as well.
    EXPECT_EQ(world.desktop->dockBadgeSets, sets);
}
