// The application's commands: the menu bar's handlers, the status menu and
// the Dock menu with its badge.
#include <exception>

#include "app/App.h"
#include "app/AppCocoaMenuItem.h"
#include "app/BundlePicture.h"
#include "app/LibraryModule.h"
#include "app/MenuBar1.h"
#include "app/MyCarbonApplicationEventsMBS.h"
#include "monitor/WindowMain.h"
#include "platform/Exceptions.h"
#include "platform/FrontmostMBS.h"
#include "platform/MsgBox.h"
#include "platform/NSApplicationMBS.h"
#include "platform/NSImageMBS.h"
#include "platform/NSStatusItemMBS.h"
#include "platform/Text.h"
#include "windows/OptionDialog.h"
#include "windows/WindowAbout.h"
#include "windows/WindowHelp.h"
#include "windows/WindowPreferences.h"
#include "windows/WindowProcessManager.h"

namespace {

void showPreferences() { WindowPreferences::Instance()->Show(); }
void showProcesses() { WindowProcessManager::Instance()->Show(); }

// The main window's buttons, pushed as by a click.
void pushSuspendAll() { WindowMain::Instance()->PushButtonSuspendAll()->Push(); }
// Menu bar, status menu and Dock all suspend and resume through the main window's buttons, so each
// route takes the same path as a click there. Instance() makes the window if it does not exist
// yet.
void pushResumeAll() { WindowMain::Instance()->PushButtonResumeAll()->Push(); }

// The Dock menu's four commands, by their codes.
struct DockCommand {
    const char* text;
    // Four characters that OSTypeFromStringMBS turns into the command ID given to the menu item.
    // Event_ProcessCommand compares against the same strings, so a code changed here must change
    // there too.
    const char* code;
};
// Position matters as well as content: the entry at index i becomes Dock menu item i + 1.
constexpr DockCommand kDockMenu[] = {{"Suspend Applications", "Test"},
                                     {"Resume Applications", "Tes1"},
                                     {"Processes...", "Tes2"},
                                     {"Quit All Applications...", "Tes3"}};

// The status menu, top to bottom; a null caption is a separator.
struct StatusEntry {
    const char* caption;
    // One of AppCocoaMenuItem's Tag values, which Event_Action switches on. For a separator the 0
    // is only a filler, because AppMenuInit sets no tag on it.
    int tag;
};
constexpr StatusEntry kStatusMenu[] = {{"Suspend Applications", AppCocoaMenuItem::kSuspendApps},
                                       {"Resume Applications", AppCocoaMenuItem::kResumeApps},
                                       {"Processes...", AppCocoaMenuItem::kShowProcesses},
                                       {"Quit All Applications...", AppCocoaMenuItem::kQuitAllApplications},
                                       {nullptr, 0},
                                       {"Optimize Free RAM", AppCocoaMenuItem::kOptimizeRAM},
                                       {nullptr, 0},
                                       {"Show Velloran Window", AppCocoaMenuItem::kShowVelloran},
                                       {"Open Velloran Preferences...", AppCocoaMenuItem::kShowPreferences},
                                       {nullptr, 0},
                                       {"Quit Velloran", AppCocoaMenuItem::kQuitVelloran}};

} // namespace

// ---- Start-up -------------------------------------------------------------

std::unique_ptr<App> App::_NewAppInstance() {
    // The default constructor argument selects ProgramConfig::Application(), so this start-up path
    // serves the application and not the engine.
    auto app = std::make_unique<App>();
    fw::MenuBar::install(MenuBar1::Instance());
    return app;
}

void App::_ApplicationAddMenuHandlers() {
    // Each name must match a menu item's name exactly, since the name is the only link between the
    // two. The methods are virtual, so a call through these pointers reaches an override in a
    // derived class.
    const std::pair<const char*, bool (App::*)()> handlers[] = {
        {"FileShowVelloranWindow", &App::_FileShowVelloranWindow_Action},
        {"EditPreferences", &App::_EditPreferences_Action},
        {"SpecialSuspendApplications", &App::_SpecialSuspendApplications_Action},
        {"SpecialResumeApplications", &App::_SpecialResumeApplications_Action},
        {"SpecialOptimizeFreeRAM", &App::_SpecialOptimizeFreeRAM_Action},
        {"SpecialProcesses", &App::_SpecialProcesses_Action},
        {"SpecialQuitAllApplications", &App::_SpecialQuitAllApplications_Action},
        {"HelpVelloranHelp", &App::_HelpVelloranHelp_Action},
        {"HelpAboutVelloran", &App::_HelpAboutVelloran_Action},
        {"HelpCheckforUpdate", &App::_HelpCheckforUpdate_Action},
        {"HelpFollowusonTwitter", &App::_HelpFollowusonTwitter_Action},
        {"HelpVisitourWebsite", &App::_HelpVisitourWebsite_Action},
        {"HelpAutoConfigure", &App::_HelpAutoConfigure_Action},
        {"Untitled", &App::_Untitled_Action},
    };
    // This is App's own AddMenuHandler, which wraps the handler so that a command arriving after
    // the quit has begun is taken and ignored. The lambda copies the method pointer because the
    // table is gone once this function returns, and it holds a bare this, so the handlers must not
    // run after the App is destroyed.
    for (auto [name, method] : handlers) AddMenuHandler(name, [this, method] { return (this->*method)(); });
}

// ---- Menu bar -------------------------------------------------------------

bool App::_EditPreferences_Action() {
    showPreferences();
    return true;
}

bool App::_FileShowVelloranWindow_Action() {
    WindowMain::Instance()->Show();
    return true;
}

bool App::_HelpVisitourWebsite_Action() {
    fw::ShowURL(VELLORAN_HOMEPAGE);
    return true;
}

bool App::_HelpFollowusonTwitter_Action() {
    fw::ShowURL(VELLORAN_TWITTER_PAGE);
    return true;
}

bool App::_HelpAboutVelloran_Action() {
    WindowAbout::Instance()->Show();
    return true;
}

bool App::_HelpVelloranHelp_Action() {
    // firstRun settles appStoreMode before it calls this, so a first run without administrator
    // rights already gets the help for the reduced mode.
    if (appStoreMode == FullMode) WindowHelp::Instance()->Show();
    else WindowHelpAppStore::Instance()->Show();
    return true;
}

bool App::_SpecialResumeApplications_Action() {
    pushResumeAll();
    return false;
}

bool App::_SpecialSuspendApplications_Action() {
    pushSuspendAll();
    return false;
}

bool App::_SpecialProcesses_Action() {
    showProcesses();
    return false;
}

bool App::_SpecialQuitAllApplications_Action() {
    doQuitAllApplications();
    return false;
}

bool App::_HelpAutoConfigure_Action() {
    // In the button text, D: marks the default answer and C: the cancel answer. firstRun also asks
    // this on the first run of a version, when the list of applications to suspend is empty or
    // just a separator.
    const std::string answer = OptionDialog::Instance()->Ask(
        "Velloran needs to be configured with applications to suspend.  Would you like to do this now?", "note",
        "D:OK|Auto Configure|C:Cancel", "", false);
    if (fw::EqualsCI(answer, "OK")) {
        showPreferences();
    } else if (fw::EqualsCI(answer, "Auto Configure")) {
        // Runs before the preferences window is shown. It changes the suspended and excluded lists
        // in memory only; nothing here writes them to the store.
        AutoConfigureSuspendedApps();
        showPreferences();
    }
    return false;
}

bool App::_Untitled_Action() { return true; }

// ---- Status menu ----------------------------------------------------------

void App::AppMenuInit() {
    // Replaced before the availability check, so the pointer is set even when there is no tray,
    // while men keeps its earlier value.
    AppEngineMenu = std::make_shared<fw::NSStatusItemMBS>();
    if (!fw::NSStatusItemMBS::Available()) return;
    AppEngineMenu->CreateMenu();
    AppEngineMenu->setHighlightMode(true);
    AppEngineMenu->setImage(
        std::make_shared<fw::NSImageMBS>(BundlePicture("Velloran16"), BundlePicture("VelloranMask16")));
    men = std::make_shared<fw::NSMenuMBS>("");
    for (const auto& entry : kStatusMenu) {
        auto item = std::make_shared<AppCocoaMenuItem>();
        if (entry.caption) {
            item->CreateMenuItem(entry.caption, "");
            // The tag is what connects the caption to its command; without it Event_Action would
            // fall to its default case and do nothing.
            item->setTag(entry.tag);
        } else {
            item->CreateSeparator();
        }
        men->addItem(item);
        menitems.push_back(item);
    }
    AppEngineMenu->setMenu(men);
}

void App::AppMenuKill() {
    // The pointer is null when AppMenuInit never ran, as when the showAppMenu preference is off.
    if (AppEngineMenu) AppEngineMenu->Close();
}

void AppCocoaMenuItem::Event_Action() {
    // Once the quit has begun, nothing more is done for the user.
    if (App::Instance().quitBegun()) return;
    try {
        switch (tag()) {
        case kSuspendApps: lDoSuspendApps(); break;
        case kResumeApps: lDoResumeApps(); break;
        case kOptimizeRAM: lDoOptimizeRAM(); break;
        case kShowVelloran: lDoShowVelloran(); break;
        case kShowPreferences: lDoShowVelloranPreferences(); break;
        case kQuitVelloran: fw::Quit(); break;
        case kShowProcesses: lDoShowVelloranProcesses(); break;
        case kQuitAllApplications: lDoQuitAllApplications(); break;
        default: break;
        }
    } catch (const fw::HarnessFailure&) {
        // Handlers are tried in order, so this one must stay ahead of the std::exception handler,
        // which drops whatever it catches. doLaunchVelloranEngine keeps the same order.
        throw;
    } catch (const std::exception&) {
        // The choice simply ends.
    }
}

void AppCocoaMenuItem::lDoSuspendApps() { pushSuspendAll(); }

void AppCocoaMenuItem::lDoResumeApps() { pushResumeAll(); }

void AppCocoaMenuItem::lDoShowVelloran() {
    // The status menu can be used while another application is in front, so Velloran is brought
    // forward before its window is shown.
    fw::setFrontmostMBS(true);
    WindowMain::Instance()->Show();
}

void AppCocoaMenuItem::lDoShowVelloranPreferences() {
    fw::setFrontmostMBS(true);
    showPreferences();
}

void AppCocoaMenuItem::lDoShowVelloranProcesses() {
    fw::setFrontmostMBS(true);
    showProcesses();
}

void AppCocoaMenuItem::lDoQuitAllApplications() {
    fw::setFrontmostMBS(true);
    App::Instance().doQuitAllApplications();
}

// ---- Dock menu and badge --------------------------------------------------

int32_t MyCarbonApplicationEventsMBS::Event_ApplicationGetDockTileMenu() {
    auto menu = std::make_shared<fw::MenuMBS>();
    // On failure dockmenu is left as it was; if no menu was ever made, Event_ProcessCommand goes
    // on declining every command.
    if (!menu->NewMenu(1000, "Dockmenu")) return 0;
    for (const auto& command : kDockMenu) menu->AppendItem(command.text);
    // Menu items count from 1 and the array from 0: i = 0 gives item 1 the code "Test", i = 3
    // gives item 4 "Tes3". The bound 4 must follow the size of kDockMenu.
    for (int i = 0; i < 4; ++i) menu->setCommandID(i + 1, fw::OSTypeFromStringMBS(kDockMenu[i].code));
    dockmenu = menu;
    return dockmenu->Handle();
}

// Returns true for the four Dock codes even when a begun quit makes them do nothing, so the
// command counts as handled. An unknown code, or a call before the menu exists, returns false.
bool MyCarbonApplicationEventsMBS::Event_ProcessCommand(int32_t, int32_t commandID, int32_t, int32_t) {
    if (!dockmenu) return false;
    App& app = App::Instance();
    // The codes are made at each comparison, in this order.
    if (commandID == fw::OSTypeFromStringMBS("Tes1")) {
        if (!app.quitBegun()) pushResumeAll();
    } else if (commandID == fw::OSTypeFromStringMBS("Tes2")) {
        if (!app.quitBegun()) {
            fw::setFrontmostMBS(true);
            showProcesses();
        }
    } else if (commandID == fw::OSTypeFromStringMBS("Tes3")) {
        if (!app.quitBegun()) {
            fw::setFrontmostMBS(true);
            app.doQuitAllApplications();
        }
    } else if (commandID == fw::OSTypeFromStringMBS("Test")) {
        if (!app.quitBegun()) pushSuspendAll();
    } else {
        return false;
    }
    return true;
}

void App::updateDockBadge() {
    // The engine shows no badge: its Dock tile is not the user's.
    if (!program_.reportsActivity) return;
    if (LibraryModule::GetSystemVersion() < 10500) return;
    // Every name of the list is followed by the separator.
    const int n = fw::CountFields(currentSuspendedApps, "<|>") - 1;
    // For "Mail<|>Safari<|>" CountFields finds three fields, the last one empty, so n is 2 and the
    // badge reads "2". With an empty list n is not positive, and the empty label clears the badge
    // instead of showing a zero.
    fw::NSApplicationMBS().dockTile().setBadgeLabel(n <= 0 ? "" : fw::Str(int64_t(n)));
}
