/*
 * Runs the preferences window: two application lists with Add and Delete, the nice value, two
 * switches and a list of top CPU users. App holds the working lists as joined strings; the list
 * boxes are views of them, and lStoreLists copies them to the preferences. Changes to the
 * suspended list take effect at once through WindowMain and the engine, while CloseEvent settles
 * the nice value, writes the file and restarts the engine. Timer1 renews the Add menus and the CPU
 * list and arms itself again after each tick. Preferences must be stored before an engine starts,
 * as it reads them then.
 */
#include "windows/WindowPreferences.h"

#include <utility>
#include <vector>

#include "app/App.h"
#include "app/AppNameList.h"
#include "app/ProcessCommands.h"
#include "app/RunningProcesses.h"
#include "app/LibraryModule.h"
#include "monitor/WindowMain.h"
#include "platform/Date.h"
#include "platform/Exceptions.h"
#include "platform/ProcessMBS.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"

using ProcessCommands::CurrentFront;
using ProcessCommands::ForEachRunningApplication;

namespace {

// The height decides what can be seen at first. The renice row sits at 394 to 416, inside 435 but
// below 389, so it shows in FullMode alone. The controls for excluded applications begin at 435,
// below the edge in both modes until the window is enlarged.
constexpr int kFullModeHeight = 435;
constexpr int kOtherModeHeight = 389;

// Names that the Add menus do not offer, compared without regard to case. The order counts:
// kEngineExclusions copies the first 18, up to "Safari Web Content". A name inserted among those
// pushes the last of them out of the engine's list, and with fewer than 18 names the copy would
// run past the end.
const std::vector<std::string> kApplicationExclusions = {
    "loginwindow",   "Dock",           "SystemUIServer", "Velloran",           "mdworker",
    "mdworker32",    "SecurityAgent",  "Corvelengine",   "System Events",      "iTunesHelper",
    "UserNotificationCenter", "storeagent", "store_helper", "Quick Look Helper", "Tamrisengine",
    "Ulvarengine",   "iTunes Helper",  "Safari Web Content", "Pendrelengine",  "VelloranEngine",
    "Wistorengine",  "Velloran",       "Velloran"};

// The first 18 of the application's, then this application three times, and
// the engine itself: suspending the engine from its own menu would freeze it
// with the applications it holds stopped.
const std::vector<std::string> kEngineExclusions = [] {
    std::vector<std::string> names(kApplicationExclusions.begin(), kApplicationExclusions.begin() + 18);
    names.insert(names.end(), 3, "Velloran");
    names.push_back("VelloranEngine");
    return names;
}();

// A name that could not stand in the comma-joined process list or in an
// application list as one entry of its own. The preferences file keeps UTF-8
// text only: other bytes (a window class is raw bytes) could end a record.
bool offerable(const std::string& name) {
    // A name such as "A,B" would come back from getProcessNames as two menu rows, and one with the
    // list separator would become two list entries.
    if (name.empty() || name.find(',') != std::string::npos || name.find(AppNameList::kSeparator) != std::string::npos)
        return false;
    if (!fw::utf8::valid(name)) return false;
    // The bytes must be unsigned. As signed values the bytes of "é" would be negative, fall below
    // 32 and be refused.
    for (unsigned char c : name)
        if (c < 32 || c == 127) return false;
    return true;
}

// The engine and the application have separate lists; the running program decides which one
// applies.
bool excluded(const std::string& name) {
    const auto& exclusions = App::Instance().program().isEngine ? kEngineExclusions : kApplicationExclusions;
    for (const auto& entry : exclusions)
        if (fw::EqualsCI(entry, name)) return true;
    return false;
}

// The nice value as the field leaves it: its digits alone, "20" above 20.
std::string settledNiceValue(const std::string& text) {
    // "1a5" gives "15", "-5" gives "5", "35" gives "20", and text without digits gives "". Leading
    // zeros stay, so "007" is kept as it is.
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Leaving at the first value above 20 also keeps a long row of digits from overflowing the
        // int.
        if (value > 20) return "20";
    }
    return digits;
}

} // namespace

std::shared_ptr<WindowPreferences> WindowPreferences::Instance() { return fw::Window::accessor<WindowPreferences>(); }

// Both accessors return references to lists that last as long as the program.
const std::vector<std::string>& WindowPreferences::SystemProcessExclusions() { return kApplicationExclusions; }

const std::vector<std::string>& WindowPreferences::EngineProcessExclusions() { return kEngineExclusions; }

void WindowPreferences::Layout() {
    setTitle("Velloran Preferences");
    setWidth(320);
    // Provisional: Open sets the height that fits the operating mode.
    setHeight(kOtherModeHeight);
    setMinWidth(64);
    setMinHeight(64);
    setMaxWidth(32000);
    setMaxHeight(32000);
    setFrame(Document);
    setCloseButton(true);
    setMinimizeButton(true);
    setMaximizeButton(false);
    setResizable(true);
    setLiveResize(true);
    setPlacement(PlacementMainScreen);
    setVisible(true);
}

void WindowPreferences::CreateControls() { _CreateControls0(); }

void WindowPreferences::_CreateControls0() {
    auto listBox = [this](const char* name, int top, const char* help) {
        auto box = addControl<fw::Listbox>(name);
        box->setBounds(20, top, 218, 100);
        box->setColumnCount(1);
        box->setHasHeading(false);
        box->setSelectionType(fw::Listbox::SelectionSingle);
        box->setScrollbarVertical(true);
        box->setScrollbarHorizontal(false);
        box->setHelpTag(help);
        return box;
    };
    // The menu flag also gives the initial enabled state. Add buttons have a menu and start
    // enabled; Delete buttons have none and start disabled until a row is selected.
    auto bevel = [this](const char* name, int top, const char* caption, bool menu, const char* help) {
        auto button = addControl<fw::BevelButton>(name);
        button->setBounds(250, top, 50, 22);
        button->setCaption(caption);
        button->setTextSize(12);
        button->setHasMenu(menu);
        button->setEnabled(menu);
        button->setHelpTag(help);
        return button;
    };
    auto label = [this](const char* name, int left, int top, int width, const char* text) {
        auto l = addControl<fw::Label>(name);
        l->setBounds(left, top, width, 20);
        l->setText(text);
        l->setTextColor(fw::Black);
        return l;
    };
    const char* const deleteHelp = "Click this button to remove the selected item from the list.";

    auto excludedBox =
        listBox("ListboxExcludedApps", 467,
                "This is the list of applications that Velloran will not act upon.  Select an item and click Delete to "
                "remove.");
    // Change keeps the matching Delete button in step with the selection, and Open fills the box
    // from App's list.
    excludedBox->onChange = [this] { ListboxExcludedApps_Change(); };
    excludedBox->onOpen = [this] { ListboxExcludedApps_Open(); };
    auto suspendedBox = listBox(
        "ListboxSuspendedApps", 216,
        "This is the list of applications that Velloran will suspend when they are in the background.  Suspended "
        "processes use zero CPU time.  Select an item and click Delete to remove.");
    suspendedBox->onChange = [this] { ListboxSuspendedApps_Change(); };
    suspendedBox->onOpen = [this] { ListboxSuspendedApps_Open(); };

    bevel("BevelButtonDeleteExcludedApps", 496, "Delete", false, deleteHelp)->onAction = [this] {
        BevelButtonDeleteExcludedApps_Action();
    };
    bevel("BevelButtonAddExcludedApps", 467, "Add", true,
          "Click this button to add a process to the list of applications  that will not be acted on by Velloran.  "
          "The application to be added must be running in order to be added to the list.")
        ->onAction = [this] { BevelButtonAddExcludedApps_Action(); };
    bevel("BevelButtonDeleteSuspendedApps", 246, "Delete", false, deleteHelp)->onAction = [this] {
        BevelButtonDeleteSuspendedApps_Action();
    };
    bevel("BevelButtonAddSuspendedApps", 216, "Add", true,
          "Click this button to add a process to the list of applications that Velloran will suspend when in the "
          "background.  The application to be added must be running in order to be added to the list.")
        ->onAction = [this] { BevelButtonAddSuspendedApps_Action(); };

    label("Label1", 20, 435, 218, "Excluded Applications:");
    label("Label2", 20, 184, 218, "Applications to be Suspended:");
    label("Label3", 20, 395, 154, "Renice Value (0 - 20):");

    auto field = addControl<fw::TextField>("TextFieldDenice");
    field->setBounds(186, 394, 52, 22);
    field->setBorder(true);
    field->setTextColor(fw::Black);
    field->setBackColor(fw::White);
    field->setAlignment(0);
    field->setHelpTag(
        "Velloran will automatically shift the priority of background applications to this amount.  This is a nice "
        "value and you may select 0-20.  0 is normal priority, and 20 is lowest priority.  The lower the priority, "
        "the less CPU time a process gets.");
    // Filters typing only; the range is enforced by settledNiceValue when the window closes.
    field->onKeyDown = [this](const std::string& key) { return TextFieldDenice_KeyDown(key); };
    field->onOpen = [this] { TextFieldDenice_Open(); };

    label("Label4", 20, 14, 100, "Top CPU users:");

    auto top = addControl<fw::TextArea>("TextAreaTop");
    top->setBounds(20, 46, 280, 126);
    // Shows just a heading until the first successful tick of Timer1 replaces it.
    top->setText(kTopDesignHeader);
    top->setReadOnly(true);
    top->setMultiline(true);
    top->setStyled(true);
    top->setBorder(true);
    top->setScrollbarVertical(true);
    top->setScrollbarHorizontal(true);
    // A font of fixed width keeps the columns of the process list aligned.
    top->setTextFont("Monaco");
    top->setTextColor(fw::Black);
    top->setBackColor(fw::White);
    top->setHelpTag(
        "This is a list of the top 10 cpu load processes you are currently running.  Use this list to help choose "
        "applications you wish to suspend.");

    auto timer = addControl<fw::TimerControl>("Timer1");
    timer->setPeriod(1000);
    // Fires once per arming. Timer1_Action arms it again when its work is done, so a slow tick
    // delays the next one and does not overlap with it.
    timer->setMode(fw::Timer::ModeSingle);
    timer->onAction = [this] { Timer1_Action(); };

    auto appMenu = addControl<fw::CheckBox>("CheckBoxAppMenu");
    appMenu->setBounds(20, 349, 280, 20);
    appMenu->setCaption("Show Velloran in menu bar");
    appMenu->onOpen = [this] { CheckBoxAppMenu_Open(); };
    appMenu->onAction = [this] { CheckBoxAppMenu_Action(); };
    auto hide = addControl<fw::CheckBox>("CheckBoxHideSuspendedApps");
    hide->setBounds(20, 328, 271, 20);
    hide->setCaption("Hide Suspended Applications");
    hide->onOpen = [this] { CheckBoxHideSuspendedApps_Open(); };
    hide->onAction = [this] { CheckBoxHideSuspendedApps_Action(); };
}

void WindowPreferences::AddMenuHandlers() { AddMenuHandler("FileClose", [this] { return _FileClose_Action(); }); }

// The accessors look controls up by name, and the strings must match those in _CreateControls0.
std::shared_ptr<fw::Listbox> WindowPreferences::ListboxExcludedApps() const {
    return controlAs<fw::Listbox>("ListboxExcludedApps");
}
std::shared_ptr<fw::Listbox> WindowPreferences::ListboxSuspendedApps() const {
    return controlAs<fw::Listbox>("ListboxSuspendedApps");
}
std::shared_ptr<fw::BevelButton> WindowPreferences::BevelButtonDeleteExcludedApps() const {
    return controlAs<fw::BevelButton>("BevelButtonDeleteExcludedApps");
}
std::shared_ptr<fw::BevelButton> WindowPreferences::BevelButtonAddExcludedApps() const {
    return controlAs<fw::BevelButton>("BevelButtonAddExcludedApps");
}
std::shared_ptr<fw::BevelButton> WindowPreferences::BevelButtonDeleteSuspendedApps() const {
    return controlAs<fw::BevelButton>("BevelButtonDeleteSuspendedApps");
}
std::shared_ptr<fw::BevelButton> WindowPreferences::BevelButtonAddSuspendedApps() const {
    return controlAs<fw::BevelButton>("BevelButtonAddSuspendedApps");
}
std::shared_ptr<fw::Label> WindowPreferences::Label1() const { return controlAs<fw::Label>("Label1"); }
std::shared_ptr<fw::Label> WindowPreferences::Label2() const { return controlAs<fw::Label>("Label2"); }
std::shared_ptr<fw::Label> WindowPreferences::Label3() const { return controlAs<fw::Label>("Label3"); }
std::shared_ptr<fw::TextField> WindowPreferences::TextFieldDenice() const {
    return controlAs<fw::TextField>("TextFieldDenice");
}
std::shared_ptr<fw::Label> WindowPreferences::Label4() const { return controlAs<fw::Label>("Label4"); }
std::shared_ptr<fw::TextArea> WindowPreferences::TextAreaTop() const { return controlAs<fw::TextArea>("TextAreaTop"); }
std::shared_ptr<fw::TimerControl> WindowPreferences::Timer1() const { return controlAs<fw::TimerControl>("Timer1"); }
std::shared_ptr<fw::CheckBox> WindowPreferences::CheckBoxAppMenu() const {
    return controlAs<fw::CheckBox>("CheckBoxAppMenu");
}
std::shared_ptr<fw::CheckBox> WindowPreferences::CheckBoxHideSuspendedApps() const {
    return controlAs<fw::CheckBox>("CheckBoxHideSuspendedApps");
}

// Fills both Add menus now, so they are ready before the first tick of Timer1.
void WindowPreferences::Open() {
    setHeight(App::Instance().appStoreMode == App::FullMode ? kFullModeHeight : kOtherModeHeight);
    refreshAddExcludedButton();
    refreshAddSuspendedButton();
}

void WindowPreferences::CloseEvent() {
    App& app = App::Instance();
    PreferencesItem& pref = app.Pref();
    // The lists and the nice value go into the preferences first, then the file is written, and
    // the engine restarts last. In any other order the new engine could start from old settings.
    lStoreLists();
    auto field = TextFieldDenice();
    // Puts the settled text back in the field, so that the field and the stored value agree.
    field->setText(settledNiceValue(field->Text()));
    pref.SetPrefString(PrefKeys::deniceValue, field->Text());
    // Read back through the store with the default at hand, so App works with the same value that
    // later readers of the preference get.
    app.deniceValue = pref.GetPrefString(PrefKeys::deniceValue, PrefDefaults::deniceValue);
    pref.WritePrefFile();
    // The engine reads the file only as it starts: it must start again to
    // follow what was set here. A quit stops it anyway.
    if (!app.quitBegun()) lRestartEngine();
}

bool WindowPreferences::_FileClose_Action() {
    Close();
    return true;
}

// The lists.

void WindowPreferences::refreshSuspendedBox() {
    // Rebuilds the rows from App's list, which is the authority; the box is not read back into it.
    auto box = ListboxSuspendedApps();
    box->DeleteAllRows();
    for (const auto& name : AppNameList::Entries(App::Instance().suspendedApps)) box->AddRow(name);
}

void WindowPreferences::refreshExcludedBox() {
    auto box = ListboxExcludedApps();
    box->DeleteAllRows();
    for (const auto& name : AppNameList::Entries(App::Instance().excludedApps)) box->AddRow(name);
}

void WindowPreferences::ListboxExcludedApps_Open() { refreshExcludedBox(); }

void WindowPreferences::ListboxSuspendedApps_Open() { refreshSuspendedBox(); }

// Without a selection there is nothing to delete, and the Delete handler returns on a negative row
// as well.
void WindowPreferences::ListboxExcludedApps_Change() {
    BevelButtonDeleteExcludedApps()->setEnabled(ListboxExcludedApps()->SelCount() > 0);
}

void WindowPreferences::ListboxSuspendedApps_Change() {
    BevelButtonDeleteSuspendedApps()->setEnabled(ListboxSuspendedApps()->SelCount() > 0);
}

// Joining with commas can be undone by the callers because offerable refuses names that contain
// one. Names on the exclusion list of the running program are left out.
std::string WindowPreferences::getProcessNames() {
    std::vector<std::string> names;
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        const std::string name = p.Name();
        if (offerable(name) && !excluded(name)) names.push_back(name);
    });
    return fw::Join(names, ",");
}

void WindowPreferences::refreshAddSuspendedButton() {
    auto button = BevelButtonAddSuspendedApps();
    button->DeleteAllRows();
    for (const auto& name : fw::Split(getProcessNames(), ",")) button->AddRow(name);
    // -1 stands for no choice; lChosenEntry turns it into an empty name.
    button->setMenuValue(-1);
}

void WindowPreferences::refreshAddExcludedButton() {
    auto button = BevelButtonAddExcludedApps();
    // Rebuilding deletes the rows, so the chosen index is saved and set again. It is a position,
    // not a name, and can lie beyond a menu that has become shorter; lChosenEntry checks for that.
    const int chosen = button->MenuValue();
    button->DeleteAllRows();
    for (const auto& name : fw::Split(getProcessNames(), ","))
        if (!fw::EqualsCI(name, "Velloran")) button->AddRow(name);
    button->setMenuValue(chosen);
}

// Empty for no choice and for an index past the last row. Both Add handlers take an empty name as
// nothing to do.
std::string WindowPreferences::lChosenEntry(fw::BevelButton& button) {
    const int chosen = button.MenuValue();
    return chosen >= 0 && chosen < button.MenuCount() ? button.List(chosen) : std::string();
}

void WindowPreferences::BevelButtonAddSuspendedApps_Action() {
    auto button = BevelButtonAddSuspendedApps();
    const std::string name = lChosenEntry(*button);
    if (name.empty()) return;
    App& app = App::Instance();
    // A name already on the list is not added twice, but the steps below still run, so its
    // processes that are running now are suspended.
    if (!AppNameList::Contains(app.suspendedApps, name)) {
        app.suspendedApps = AppNameList::Append(app.suspendedApps, name);
        ListboxSuspendedApps()->AddRow(name);
        // Taking the name off the excluded list keeps an application from standing on both lists.
        app.excludedApps = AppNameList::Remove(app.excludedApps, name);
        refreshExcludedBox();
    }
    button->setMenuValue(-1);
    // Must come before SuspendAddedApp, which may lead to the start of an engine that reads the
    // stored lists.
    lStoreLists();
    SuspendAddedApp(name);
    // Where the engine is used, SuspendAddedApp started the next one.
    if (app.VelloranEngineIsNeeded != 1) app.doKillVelloranEngine();
}

void WindowPreferences::BevelButtonAddExcludedApps_Action() {
    auto button = BevelButtonAddExcludedApps();
    const std::string name = lChosenEntry(*button);
    if (name.empty()) return;
    App& app = App::Instance();
    // The mirror of adding to the suspended list: the name enters one list and leaves the other.
    // lStopSuspending stores both lists; when it is not called, they are stored at the latest by
    // CloseEvent.
    if (!AppNameList::Contains(app.excludedApps, name)) {
        app.excludedApps = AppNameList::Append(app.excludedApps, name);
        ListboxExcludedApps()->AddRow(name);
        // An application the user now leaves alone must not stay stopped.
        if (AppNameList::Contains(app.suspendedApps, name)) lStopSuspending(name);
        else refreshSuspendedBox();
    }
    button->setMenuValue(-1);
}

// Changes App's list and the box. Nothing is resumed or suspended here, and the list reaches the
// preferences with the next lStoreLists.
void WindowPreferences::BevelButtonDeleteExcludedApps_Action() {
    auto box = ListboxExcludedApps();
    const int row = box->ListIndex();
    // A negative index means that no row is selected.
    if (row < 0) return;
    App& app = App::Instance();
    app.excludedApps = AppNameList::Remove(app.excludedApps, box->List(row));
    refreshExcludedBox();
}

void WindowPreferences::BevelButtonDeleteSuspendedApps_Action() {
    auto box = ListboxSuspendedApps();
    const int row = box->ListIndex();
    if (row < 0) return;
    // Leaves everything to lStopSuspending, since the application may be stopped at this moment
    // and has to run again.
    lStopSuspending(box->List(row));
}

void WindowPreferences::lStopSuspending(const std::string& name) {
    // Read before the work starts, so the log line carries the time of the request.
    const std::string time = fw::Date().ShortTime();
    App& app = App::Instance();
    // The name leaves both the configured list and the list of those now suspended before the
    // resume and suspend calls below, so that neither still finds it there.
    app.suspendedApps = AppNameList::Remove(app.suspendedApps, name);
    app.currentSuspendedApps = AppNameList::Remove(app.currentSuspendedApps, name);
    refreshSuspendedBox();
    // Every engine started on the way reads the lists as they are now.
    lStoreLists();
    auto main = WindowMain::Instance();
    main->doResumeApps();
    main->DoSuspendApps();
    main->LogTimedMessage(time, " Resume " + name);
    lRestartEngine();
}

// Suspends the running processes that bear the name, in one of two ways: through the engine where
// it is needed, else directly with a shell command. Both paths first record the names in
// currentSuspendedApps. If nothing qualifies, nothing is recorded or logged.
void WindowPreferences::SuspendAddedApp(const std::string& name) {
    const std::string time = fw::Date().ShortTime();
    App& app = App::Instance();
    auto main = WindowMain::Instance();
    const int32_t front = CurrentFront().pid;
    std::vector<std::pair<int32_t, std::string>> found;
    // Collects first and acts afterwards, so no process is stopped while the running ones are
    // still being listed. Several processes may share the name; MaySuspend decides on each, given
    // the process in front.
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        if (fw::EqualsCI(p.Name(), name) && ProcessCommands::MaySuspend(p.ProcessID(), p.Name(), front))
            found.emplace_back(p.ProcessID(), p.Name());
    });
    for (const auto& [pid, n] : found)
        app.currentSuspendedApps = AppNameList::Append(AppNameList::Remove(app.currentSuspendedApps, n), n);
    if (app.VelloranEngineIsNeeded == 1) {
        // The next engine keeps it, and the others it stops again, before
        // they are stopped (the engine it replaces resumes them as it ends).
        main->DoSuspendApps();
    } else {
        fw::Shell shell;
        for (const auto& [pid, n] : found) {
            // Hiding comes before the stop, because a stopped process cannot act on a request to
            // hide.
            main->HideSuspendedApp(n);
            shell.Execute(ProcessCommands::SuspendCommand(pid));
        }
    }
    // One line for each process, as in " Suspend Foo (123)", with the process id in brackets.
    for (const auto& [pid, n] : found) main->LogTimedMessage(time, " Suspend " + n + " (" + fw::Str(int64_t(pid)) + ")");
}

void WindowPreferences::lStoreLists() {
    App& app = App::Instance();
    app.Pref().SetPrefString(PrefKeys::excludedApps, app.excludedApps);
    app.Pref().SetPrefString(PrefKeys::suspendedApps, app.suspendedApps);
}

// Ends the running engine first and starts another only where one is needed. Callers put their
// changes into the preferences beforehand.
void WindowPreferences::lRestartEngine() {
    App& app = App::Instance();
    // The engine hands over what it kept and the next one takes it with the
    // list: nothing needs stopping again.
    app.doKillVelloranEngine();
    if (app.VelloranEngineIsNeeded == 1) app.doLaunchVelloranEngine();
}

// The nice value.

bool WindowPreferences::TextFieldDenice_KeyDown(const std::string& key) {
    if (key.empty()) return true;
    if (fw::Asc(key) < 32) return false;
    return !(key.size() == 1 && key[0] >= '0' && key[0] <= '9');
}

// Shows the stored value, or the default when none is stored.
void WindowPreferences::TextFieldDenice_Open() {
    TextFieldDenice()->setText(App::Instance().Pref().GetPrefString(PrefKeys::deniceValue, PrefDefaults::deniceValue));
}

// The switches act only on a change against the store: setting a box from the
// store while the window opens runs none.

void WindowPreferences::CheckBoxAppMenu_Open() {
    CheckBoxAppMenu()->setValue(App::Instance().Pref().GetPrefBoolean(PrefKeys::showAppMenu, PrefDefaults::showAppMenu));
}

void WindowPreferences::CheckBoxAppMenu_Action() {
    App& app = App::Instance();
    const bool on = CheckBoxAppMenu()->Value();
    // Setting the box to the stored value ends here, so opening the window neither creates nor
    // removes the menu.
    if (on == app.Pref().GetPrefBoolean(PrefKeys::showAppMenu, PrefDefaults::showAppMenu)) return;
    // The menu follows at once; the file is written when the window closes.
    app.Pref().SetPrefBoolean(PrefKeys::showAppMenu, on);
    if (on) app.AppMenuInit();
    else app.AppMenuKill();
}

void WindowPreferences::CheckBoxHideSuspendedApps_Open() {
    CheckBoxHideSuspendedApps()->setValue(
        App::Instance().Pref().GetPrefBoolean(PrefKeys::hideSuspendedApps, PrefDefaults::hideSuspendedApps));
}

void WindowPreferences::CheckBoxHideSuspendedApps_Action() {
    App& app = App::Instance();
    const bool on = CheckBoxHideSuspendedApps()->Value();
    if (on == app.Pref().GetPrefBoolean(PrefKeys::hideSuspendedApps, PrefDefaults::hideSuspendedApps)) return;
    // Shows them again only while the stored setting still says hidden.
    if (!on) app.UnHideSuspendedApps();
    app.Pref().SetPrefBoolean(PrefKeys::hideSuspendedApps, on);
    // Written before the restart, because the new engine takes the setting from the file.
    app.Pref().WritePrefFile();
    lRestartEngine();
}

// The CPU list and the Add menus.

void WindowPreferences::Timer1_Action() {
    // A failed tick is the last one: the re-arm at its end is never reached.
    try {
        // Applications start and quit while the window is open, so both menus are rebuilt on each
        // tick, whether or not the application is active.
        refreshAddExcludedButton();
        refreshAddSuspendedButton();
        App& app = App::Instance();
        // The CPU list is measured only while iAmActive is 1; otherwise the last text stays.
        if (app.iAmActive == 1) {
            const std::string top = app.doTop();
            // doTop lets events run: the window may have closed meanwhile.
            if (isClosed()) return;
            TextAreaTop()->setText(std::string(kTopHeader) + LibraryModule::CR() + top);
        }
        // Reached on inactive ticks too, so the cycle goes on. The return above for a closed
        // window skips it and ends the cycle.
        Timer1()->setMode(fw::Timer::ModeSingle);
    } catch (const fw::HarnessFailure&) {
        // This one type is passed on to the caller; other exceptions are swallowed below and leave
        // the timer unarmed.
        throw;
    } catch (...) {
    }
}
