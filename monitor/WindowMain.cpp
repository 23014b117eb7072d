#include "monitor/WindowMain.h"

#include <exception>
#include <optional>

#include "app/App.h"
#include "app/AppNameList.h"
#include "app/ProcessCommands.h"
#include "app/RunningProcesses.h"
#include "app/BundlePicture.h"
#include "app/LibraryModule.h"
#include "authorize/Authorize.h"
#include "platform/Date.h"
#include "platform/Exceptions.h"
#include "platform/Keyboard.h"
#include "platform/MacGlobalIdleTimeMBS.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"
#include "windows/OptionDialog.h"
#include "windows/WindowHelp.h"
#include "windows/WindowPreferences.h"

using ProcessCommands::CurrentFront;
using ProcessCommands::ForEachRunningApplication;
using ProcessCommands::MaySuspend;

namespace {

constexpr int kCapsLockKey = 0x39;
constexpr int32_t kUserActivity = 1;
constexpr int kSudoTimeoutSeconds = 6;
const char* const kTopHeader = "PID    Process          CPU%";
const char* const kSuspendedHeader = "PID       Process";

std::string pidText(int32_t pid) { return fw::Str(int64_t(pid)); }

// A counter's change since the last snapshot: the 32-bit wrap-around
// difference (a counter that wrapped gives the small true step), made
// positive in 64 bits, where even the smallest 32-bit value has a magnitude.
int64_t tickDelta(int32_t now, int32_t last) {
    const auto step = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(last));
    return step < 0 ? -int64_t(step) : int64_t(step);
}

bool hidingOn() {
    return App::Instance().Pref().GetPrefBoolean(PrefKeys::hideSuspendedApps, PrefDefaults::hideSuspendedApps);
}

} // namespace

std::shared_ptr<WindowMain> WindowMain::Instance() { return fw::Window::accessor<WindowMain>(); }

void WindowMain::Layout() {
    setTitle("Velloran");
    setFrame(Document);
    setPlacement(PlacementDefault);
    setWidth(453);
    setHeight(708);
    setResizable(false);
    setCloseButton(true);
    setMinimizeButton(true);
    setMaximizeButton(false);
    setVisible(true);
}

void WindowMain::CreateControls() { _CreateControls0(); }

void WindowMain::_CreateControls0() {
    auto label = [this](const std::string& name, int left, int top, int width, const std::string& text,
                        const std::string& helpTag = "") {
        auto l = addControl<fw::Label>(name);
        l->setBounds(left, top, width, 20);
        l->setText(text);
        l->setHelpTag(helpTag);
        return l;
    };
    // Fixed-pitch, so that the columns of the tables line up.
    auto textArea = [this](const std::string& name, int left, int top, int width, int height, const std::string& text,
                           const std::string& helpTag) {
        auto a = addControl<fw::TextArea>(name);
        a->setBounds(left, top, width, height);
        a->setText(text);
        a->setHelpTag(helpTag);
        a->setBorder(true);
        a->setMultiline(true);
        a->setReadOnly(true);
        a->setStyled(false);
        a->setScrollbarVertical(true);
        a->setScrollbarHorizontal(false);
        a->setTextFont("Monaco");
        a->setTextColor(fw::Black);
        a->setBackColor(fw::White);
        return a;
    };

    label("LabelActivePID", 48, 43, 226, "PID  Application", "This is the application currently active.");

    auto timer = addControl<fw::TimerControl>("TimerMain");
    timer->setPeriod(500);
    timer->setMode(fw::Timer::ModeOff);
    timer->onAction = [this] { TimerMain_Action(); };

    label("LabelUserIdleTime", 48, 141, 226, "User Idle Time",
          "This is the amount of time since you last did something with your computer.");
    label("LabelCPULoad", 99, 77, 175, "0 %", "This is the approximate load on your CPU.");
    label("LabelCPUIdle", 99, 109, 175, "0 %", "This is the CPU load still available.");

    auto messages = addControl<fw::Listbox>("ListboxMessages");
    messages->setBounds(54, 375, 360, 141);
    messages->setHelpTag("This is where Velloran communicates its activity.");
    messages->setColumnCount(1);
    messages->setHasHeading(false);
    messages->setSelectionType(fw::Listbox::SelectionSingle);
    messages->setScrollbarVertical(true);
    messages->setScrollbarHorizontal(false);

    label("Label1", 23, 14, 220, "Active Application:");
    label("Label2", 17, 77, 70, "CPU Load:");
    label("Label3", 17, 109, 70, "CPU Idle:");
    label("Label4", 23, 343, 100, "Messages:");
    label("Label5", 17, 173, 100, "Top CPU users:");

    textArea("TextAreaTop", 48, 205, 366, 126, "PID   Process          CPU%",
             "This is a list of the top 10 cpu load processes you are currently running.  Use this list to help "
             "you choose applications you wish to suspend.");

    auto logo = addControl<fw::Canvas>("Canvas1");
    logo->setBounds(286, 23, 128, 128);
    logo->setBackdrop(BundlePicture("Velloran128"));
    logo->setEnabled(false);
    logo->setAcceptFocus(false);

    label("Label6", 23, 528, 263, "Currently Suspended Applications:");
    textArea("TextAreaSuspendedApplications", 54, 560, 220, 128, kSuspendedHeader,
             "This is the list of applications that Velloran has currently suspended.");

    auto suspend = addControl<fw::PushButton>("PushButtonSuspendAll");
    suspend->setBounds(286, 560, 128, 20);
    suspend->setCaption("Suspend Apps");
    suspend->setHelpTag("Click this button to immediately suspend your configured applications.");
    suspend->onAction = [this] { PushButtonSuspendAll_Action(); };

    auto resume = addControl<fw::PushButton>("PushButtonResumeAll");
    resume->setBounds(286, 592, 128, 20);
    resume->setCaption("Resume Apps");
    resume->setHelpTag("Click this button to immediately resume your configured applications.");
    resume->onAction = [this] { PushButtonResumeAll_Action(); };

    auto help = addControl<fw::Canvas>("Canvas2");
    help->setBounds(401, 656, 32, 32);
    help->setHelpTag("Get help with Velloran.");
    help->setBackdrop(BundlePicture("help_red"));
    help->setAcceptFocus(false);
    help->onMouseDown = [this](int x, int y) { return Canvas2_MouseDown(x, y); };
}

void WindowMain::AddMenuHandlers() {
    AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

std::shared_ptr<fw::Label> WindowMain::LabelActivePID() const { return controlAs<fw::Label>("LabelActivePID"); }
std::shared_ptr<fw::TimerControl> WindowMain::TimerMain() const { return controlAs<fw::TimerControl>("TimerMain"); }
std::shared_ptr<fw::Label> WindowMain::LabelUserIdleTime() const { return controlAs<fw::Label>("LabelUserIdleTime"); }
std::shared_ptr<fw::Label> WindowMain::LabelCPULoad() const { return controlAs<fw::Label>("LabelCPULoad"); }
std::shared_ptr<fw::Label> WindowMain::LabelCPUIdle() const { return controlAs<fw::Label>("LabelCPUIdle"); }
std::shared_ptr<fw::Listbox> WindowMain::ListboxMessages() const { return controlAs<fw::Listbox>("ListboxMessages"); }
std::shared_ptr<fw::Label> WindowMain::Label1() const { return controlAs<fw::Label>("Label1"); }
std::shared_ptr<fw::Label> WindowMain::Label2() const { return controlAs<fw::Label>("Label2"); }
std::shared_ptr<fw::Label> WindowMain::Label3() const { return controlAs<fw::Label>("Label3"); }
std::shared_ptr<fw::Label> WindowMain::Label4() const { return controlAs<fw::Label>("Label4"); }
std::shared_ptr<fw::Label> WindowMain::Label5() const { return controlAs<fw::Label>("Label5"); }
std::shared_ptr<fw::TextArea> WindowMain::TextAreaTop() const { return controlAs<fw::TextArea>("TextAreaTop"); }
std::shared_ptr<fw::Canvas> WindowMain::Canvas1() const { return controlAs<fw::Canvas>("Canvas1"); }
std::shared_ptr<fw::Label> WindowMain::Label6() const { return controlAs<fw::Label>("Label6"); }
std::shared_ptr<fw::TextArea> WindowMain::TextAreaSuspendedApplications() const {
    return controlAs<fw::TextArea>("TextAreaSuspendedApplications");
}
std::shared_ptr<fw::PushButton> WindowMain::PushButtonSuspendAll() const {
    return controlAs<fw::PushButton>("PushButtonSuspendAll");
}
std::shared_ptr<fw::PushButton> WindowMain::PushButtonResumeAll() const {
    return controlAs<fw::PushButton>("PushButtonResumeAll");
}
std::shared_ptr<fw::Canvas> WindowMain::Canvas2() const { return controlAs<fw::Canvas>("Canvas2"); }

// ---- the monitor cycle

void WindowMain::TimerMain_Action() {
    App& app = App::Instance();
    app.EngineWatchdog();
    if (fw::Keyboard::AsyncKeyDown(kCapsLockKey)) DoDontSleep(kUserActivity);
    RefreshProcessList();
    // After the watchdog or a failed check asked to quit, nothing is
    // suspended again before the quit restores everything.
    if (!app.quitPending()) {
        RefreshSuspendedApplicationsList();
        // Where an engine runs, it breathes and the application does not.
        if (app.program().alwaysSuspends || LibraryModule::GetSystemVersion() < 10900) lBreatheCycle();
    }
    TimerMain()->setMode(fw::Timer::ModeSingle);
}

void WindowMain::lBreatheCycle() {
    App& app = App::Instance();
    ++breatheCounter;
    const int32_t threshold = hidingOn() ? 20 : 35;
    if (breatheCounter <= threshold) return;
    breatheCounter = 0;
    // What is stopped again is listed before anything runs: on a loaded
    // machine, listing the applications in between let the configured ones
    // run behind the user for seconds.
    const bool again = fw::CountFields(app.suspendedApps, AppNameList::kSeparator) >= 2;
    std::optional<SuspendPlan> plan;
    if (again) plan = lPlanSuspend();
    doResumeApps();
    if (again) lSuspendApps(&*plan);
}

void WindowMain::DoDontSleep(int32_t activity) { fw::UpdateSystemActivity(static_cast<uint8_t>(activity)); }

void WindowMain::RefreshProcessList() {
    App& app = App::Instance();
    try {
        const std::string time = fw::Date().ShortTime();
        fw::ProcessMBS front;
        front.GetFrontProcess();
        const int32_t pid = front.ProcessID();
        const std::string name = front.Name();
        LabelActivePID()->setText("(" + pidText(pid) + ")  " + name);
        // A check nested in the privileged command's wait (which lets events
        // run) leaves the rules to the one running: it would act on a change
        // half applied, and the outer check's last rules on what it changed.
        if (app.lastPID != pid && !frontRulesRunning_) {
            frontRulesRunning_ = true;
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{frontRulesRunning_};
            lFrontAppChange(pid, name, time);
        }
        // The engine's window, even shown, reports neither CPU nor idle time.
        if (Visible() && app.program().reportsActivity) {
            update();
            const double idleSeconds = static_cast<double>(fw::MacGlobalIdleTimeMBS()) / 1e9;
            LabelUserIdleTime()->setText("User idle for " + fw::Format(idleSeconds, "0.00") + " seconds.");
        }
    } catch (const fw::HarnessFailure&) {
        throw;
    } catch (const std::exception& e) {
        failedCheck(e.what());
    } catch (...) {
        failedCheck("unknown exception");
    }
}

void WindowMain::failedCheck(const std::string& what) {
    App& app = App::Instance();
    if (app.program().quitsOnUnhandledException) {
        // The engine's close sequence resumes every process; the failure
        // shows in its status.
        fw::consoleLine("The front-application step failed: " + what);
        app.Quit(1);
        return;
    }
    app.doReniceApps();
    app.Quit();
}

void WindowMain::lFrontAppChange(int32_t pid, const std::string& name, const std::string& time) {
    App& app = App::Instance();
    const bool logs = app.program().reportsActivity;
    fw::Shell shell;
    // Each rule reads the lists and the keyboard at its own test: the
    // privileged command lets events run, which may change them.
    if (app.lastPID != 0 && app.appStoreMode == App::FullMode && !fw::Keyboard::AsyncShiftKey() &&
        !AppNameList::Contains(app.excludedApps, app.lastName)) {
        LogTimedMessage(time, " Renice " + app.lastName + " (" + pidText(app.lastPID) + ") " + app.deniceValue);
        if (auto command = ProcessCommands::DeniceCommand(app.deniceValue, app.lastPID)) shell.Execute(*command);
    }
    // The resume comes before the privileged command, which takes seconds
    // under load: resumed after it, an application the user has left by then
    // (and the engine has stopped) would run on in the background. For the
    // same reason it goes only to an application still in front: on a busy
    // machine the user may have left it while the lowering command ran.
    if (AppNameList::Contains(app.suspendedApps, name) && lStillInFront(pid)) {
        shell.Execute(ProcessCommands::ResumeCommand(pid));
        if (logs) LogTimedMessage(time, " Resume " + name + " (" + pidText(pid) + ")");
        app.currentSuspendedApps = AppNameList::Remove(app.currentSuspendedApps, name);
    }
    bool eventsRan = false;
    if (!AppNameList::Contains(app.excludedApps, name) && app.appStoreMode == App::FullMode) {
        Authorize::Instance()->DoSudo(ProcessCommands::ReniceCommand(pid), kSudoTimeoutSeconds);
        eventsRan = true;
        LogTimedMessage(time, " Renice " + name + " (" + pidText(pid) + ") 0");
    }
    // The program itself and its engine are never stopped, so never reported
    // or recorded as stopped either. One the user went back to while events
    // ran is in front again: it is neither hidden nor stopped.
    if (AppNameList::Contains(app.suspendedApps, app.lastName) && !fw::Keyboard::AsyncShiftKey() &&
        MaySuspend(app.lastPID, app.lastName, pid) && !(eventsRan && CurrentFront().pid == app.lastPID)) {
        HideSuspendedApp(app.lastName);
        // Where an engine runs, the engine stops it.
        if (app.program().alwaysSuspends || app.VelloranEngineIsNeeded == 0)
            shell.Execute(ProcessCommands::SuspendCommand(app.lastPID));
        if (logs) LogTimedMessage(time, " Suspend " + app.lastName + " (" + pidText(app.lastPID) + ")");
        app.currentSuspendedApps =
            AppNameList::Append(AppNameList::Remove(app.currentSuspendedApps, app.lastName), app.lastName);
    }
    app.lastPID = pid;
    app.lastName = name;
}

bool WindowMain::lStillInFront(int32_t pid) {
    // No known front (between two windows) reads as the program's own
    // process: that is no other application, and skipping the resume then
    // left the one the user came to stopped until the next breath.
    const int32_t now = CurrentFront().pid;
    return now == pid || now == fw::desktopBackend().ownProcess();
}

void WindowMain::update() {
    App& app = App::Instance();
    // The engine counts and keeps the snapshot, but shows nothing.
    const bool shows = app.program().reportsActivity;
    try {
        if (!lastTicks) {
            lastTicks = fw::GetDarwinVMStatisticsMBS();
        } else if (auto now = fw::GetDarwinVMStatisticsMBS()) {
            const int64_t system = tickDelta(now->CPUTicksSystem(), lastTicks->CPUTicksSystem());
            const int64_t user = tickDelta(now->CPUTicksUser(), lastTicks->CPUTicksUser());
            const int64_t idle = tickDelta(now->CPUTicksIdle(), lastTicks->CPUTicksIdle());
            const int64_t nice = tickDelta(now->CPUTicksNice(), lastTicks->CPUTicksNice());
            const int64_t total = system + user + idle + nice;
            // No tick elapsed: the shares of nothing are no figures; the
            // labels keep the last ones.
            if (total > 0 && shows) {
                LabelCPULoad()->setText(fw::Format(double(system + user) / double(total), "0%"));
                LabelCPUIdle()->setText(fw::Format(double(idle) / double(total), "0%"));
            }
            lastTicks = now;
        }
        if (app.iAmActive != 0) {
            ++topCounter;
            if (topCounter > 1) {
                if (shows) TextAreaTop()->setText(kTopHeader + LibraryModule::CR() + app.doTop());
                topCounter = 0;
            }
        }
    } catch (const fw::HarnessFailure&) {
        throw;
    } catch (...) {
        app.Quit();
    }
}

// ---- the configured applications as a group

std::vector<WindowMain::Listed> WindowMain::lListedRunning(const std::string& list, int32_t frontPid) {
    std::vector<Listed> found;
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        if (AppNameList::Contains(list, p.Name()) && MaySuspend(p.ProcessID(), p.Name(), frontPid))
            found.push_back({p.ProcessID(), p.Name()});
    });
    return found;
}

void WindowMain::lSuspendListed(const std::vector<Listed>& listed) {
    App& app = App::Instance();
    // A start of the engine that failed has asked to quit: the quit resumes
    // everything, nothing is stopped before it.
    if (app.quitPending()) return;
    fw::Shell shell;
    for (const auto& l : listed) {
        HideSuspendedApp(l.name);
        shell.Execute(ProcessCommands::SuspendCommand(l.pid));
    }
}

// The bulk operations below start the next engine (when one is used) before
// they stop anything: the engine stopped first resumes what it kept as it
// ends, and the new one keeps the applications of the list it is handed, so
// that whenever this program is killed an engine is there to resume them.

WindowMain::SuspendPlan WindowMain::lPlanSuspend() {
    const auto front = CurrentFront();
    SuspendPlan plan;
    plan.list = AppNameList::Remove(App::Instance().currentSuspendedApps, front.name);
    plan.listed = lListedRunning(plan.list, front.pid);
    return plan;
}

void WindowMain::DoSuspendApps() { lSuspendApps(nullptr); }

void WindowMain::lSuspendApps(const SuspendPlan* given) {
    App& app = App::Instance();
    // Nothing is stopped again once the quit's clean-up may have resumed it.
    if (app.quitBegun()) return;
    app.doKillVelloranEngine();
    const SuspendPlan plan = given ? *given : lPlanSuspend();
    app.currentSuspendedApps = plan.list;
    if (app.VelloranEngineIsNeeded == 1) app.doLaunchVelloranEngine();
    lSuspendListed(plan.listed);
}

void WindowMain::doResumeApps() {
    App& app = App::Instance();
    app.doKillVelloranEngine();
    // Listed first, then signalled one after the other.
    std::vector<int32_t> pids;
    ForEachRunningApplication([&](fw::ProcessMBS& p) { pids.push_back(p.ProcessID()); });
    fw::Shell shell;
    for (int32_t pid : pids) shell.Execute(ProcessCommands::ResumeCommand(pid));
    if (app.VelloranEngineIsNeeded == 1) app.doLaunchVelloranEngine();
}

void WindowMain::DoSuspendAppsOnCommand() {
    App& app = App::Instance();
    if (app.quitBegun()) return;
    app.doKillVelloranEngine();
    const auto front = CurrentFront();
    const auto listed = lListedRunning(AppNameList::Remove(app.suspendedApps, front.name), front.pid);
    std::string stopped;
    for (const auto& l : listed) stopped = AppNameList::Append(stopped, l.name);
    app.currentSuspendedApps = stopped;
    if (app.VelloranEngineIsNeeded == 1) app.doLaunchVelloranEngine();
    lSuspendListed(listed);
}

std::string WindowMain::lSuspendedRow(int32_t pid, const std::string& name) {
    std::string row = pidText(pid);
    if (row.size() < 8) row.append(8 - row.size(), ' ');
    return fw::LeftChars(row + "  " + name, 24);
}

void WindowMain::RefreshSuspendedApplicationsList() {
    App& app = App::Instance();
    app.updateDockBadge(); // hidden or not
    if (!Visible()) return;
    const std::string snapshot = app.currentSuspendedApps;
    const std::string cr = LibraryModule::CR();
    auto area = TextAreaSuspendedApplications();
    area->setText(kSuspendedHeader);
    std::string table = kSuspendedHeader + cr;
    std::string found;
    // With nothing recorded there is nothing to look for: no walk.
    if (!snapshot.empty()) {
        // The engine's table shows the header alone.
        const bool shows = app.program().reportsActivity;
        ForEachRunningApplication([&](fw::ProcessMBS& p) {
            if (!AppNameList::Contains(snapshot, p.Name())) return;
            if (shows) table += lSuspendedRow(p.ProcessID(), p.Name()) + cr;
            found = AppNameList::Append(found, p.Name());
        });
    }
    app.currentSuspendedApps = found;
    area->setText(table);
}

void WindowMain::HideSuspendedApp(const std::string& name) {
    if (!hidingOn()) return;
    fw::Shell shell;
    shell.Execute(ProcessCommands::SetVisibleCommand(name, false));
}

// ---- the window's events and buttons

void WindowMain::Event_Open() {
    App& app = App::Instance();
    if (app.VelloranEngineIsNeeded == 1) {
        // An engine left by an application that was killed would keep its
        // old list, and the new one would leave it alone: this display's go,
        // before this copy has one of its own.
        app.doEndLeftoverEngines();
        app.doLaunchVelloranEngine();
    }
    aevents = std::make_shared<MyCarbonApplicationEventsMBS>();
    aevents->Listen();
    // The engine keeps its window hidden and writes no log.
    if (app.program().reportsActivity) {
        LogMessage("Velloran Ready");
        LogMessage("Help is available at any time in the Help menu");
        if (fw::CountFields(app.suspendedApps, AppNameList::kSeparator) < 2) {
            LogMessage("");
            LogMessage("You can change this at any time in Velloran Preferences");
            LogMessage("You have no applications set to suspend");
        }
    }
    topCounter = 2;
    TimerMain()->setMode(fw::Timer::ModeSingle);
}

void WindowMain::Event_Activate() {
    auto& pref = App::Instance().Pref();
    pref.SetPrefNumber(PrefKeys::WindowMainActive, 1);
    pref.WritePrefFile();
}

bool WindowMain::Event_CancelClose(bool appQuitting) {
    if (appQuitting) {
        if (App::Instance().program().reportsActivity) {
            ClearMessages();
            LogMessage("Quitting Velloran");
        }
        return false;
    }
    auto& pref = App::Instance().Pref();
    pref.SetPrefNumber(PrefKeys::WindowMainActive, 0);
    pref.WritePrefFile();
    Hide();
    return true;
}

bool WindowMain::_FileClose_Action() {
    Hide();
    return true;
}

void WindowMain::PushButtonSuspendAll_Action() {
    App& app = App::Instance();
    if (app.quitBegun()) return;
    if (!app.suspendedApps.empty()) {
        LogTimedMessage(fw::Date().ShortTime(), " Suspending Applications");
        DoSuspendAppsOnCommand();
        return;
    }
    const std::string answer = OptionDialog::Instance()->Ask(
        "Velloran needs to be configured with applications to suspend.  Would you like to do this now?", "note",
        "D:OK|C:Cancel", "", false);
    if (answer == "OK") WindowPreferences::Instance()->Show();
}

void WindowMain::PushButtonResumeAll_Action() {
    App& app = App::Instance();
    if (app.quitBegun()) return;
    LogTimedMessage(fw::Date().ShortTime(), " Resuming Applications");
    app.UnHideSuspendedApps();
    app.currentSuspendedApps.clear();
    doResumeApps();
}

bool WindowMain::Canvas2_MouseDown(int, int) {
    // The quick reference of the operating mode.
    ShowHelpWindow();
    return true;
}

// ---- the message log

void WindowMain::LogMessage(const std::string& text) { ListboxMessages()->InsertRow(0, text); }

void WindowMain::LogTimedMessage(const std::string& time, const std::string& text) { LogMessage(time + text); }

void WindowMain::ClearMessages() { ListboxMessages()->DeleteAllRows(); }
