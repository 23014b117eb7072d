#include "monitor/WindowMain.h"

#include "app/App.h"
#include "app/AppNameList.h"
#include "platform/ProcessMBS.h"
#include "platform/Shell.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"

using ProcessCommands::CurrentFront;
using ProcessCommands::ForEachRunningApplication;
using ProcessCommands::MaySuspend;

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
    auto timer = addControl<fw::TimerControl>("TimerMain");
    timer->setPeriod(500);
    timer->setMode(fw::Timer::ModeOff);

    auto messages = addControl<fw::Listbox>("ListboxMessages");
    messages->setBounds(54, 375, 360, 141);
    messages->setHelpTag("This is where Velloran communicates its activity.");
    messages->setColumnCount(1);
    messages->setHasHeading(false);
    messages->setSelectionType(fw::Listbox::SelectionSingle);
    messages->setScrollbarVertical(true);
    messages->setScrollbarHorizontal(false);
}

std::shared_ptr<fw::TimerControl> WindowMain::TimerMain() const { return controlAs<fw::TimerControl>("TimerMain"); }

std::shared_ptr<fw::Listbox> WindowMain::ListboxMessages() const { return controlAs<fw::Listbox>("ListboxMessages"); }

std::string WindowMain::lSuspendListed(const std::string& list, int32_t frontPid) {
    std::string stopped;
    fw::Shell shell;
    ForEachRunningApplication([&](fw::ProcessMBS& p) {
        if (!AppNameList::Contains(list, p.Name()) || !MaySuspend(p.ProcessID(), p.Name(), frontPid)) return;
        HideSuspendedApp(p.Name());
        shell.Execute(ProcessCommands::SuspendCommand(p.ProcessID()));
        stopped = AppNameList::Append(stopped, p.Name());
    });
    return stopped;
}

void WindowMain::DoSuspendApps() {
    App& app = App::Instance();
    // Nothing is stopped again once the quit's clean-up may have resumed it.
    if (app.quitBegun()) return;
    app.doKillVelloranEngine();
    const auto front = CurrentFront();
    const std::string list = AppNameList::Remove(app.currentSuspendedApps, front.name);
    lSuspendListed(list, front.pid);
    app.currentSuspendedApps = list;
    if (app.VelloranEngineIsNeeded == 1) app.doLaunchVelloranEngine();
}

void WindowMain::doResumeApps() {
    App& app = App::Instance();
    app.doKillVelloranEngine();
    fw::Shell shell;
    ForEachRunningApplication(
        [&](fw::ProcessMBS& p) { shell.Execute(ProcessCommands::ResumeCommand(p.ProcessID())); });
    if (app.VelloranEngineIsNeeded == 1) app.doLaunchVelloranEngine();
}

void WindowMain::DoSuspendAppsOnCommand() {
    App& app = App::Instance();
    if (app.quitBegun()) return;
    app.doKillVelloranEngine();
    const auto front = CurrentFront();
    app.currentSuspendedApps = lSuspendListed(AppNameList::Remove(app.suspendedApps, front.name), front.pid);
    if (app.VelloranEngineIsNeeded == 1) app.doLaunchVelloranEngine();
}

void WindowMain::HideSuspendedApp(const std::string& name) {
    if (!App::Instance().Pref().GetPrefBoolean(PrefKeys::hideSuspendedApps, PrefDefaults::hideSuspendedApps)) return;
    fw::Shell shell;
    shell.Execute(ProcessCommands::SetVisibleCommand(name, false));
}

void WindowMain::LogMessage(const std::string& text) { ListboxMessages()->InsertRow(0, text); }

void WindowMain::LogTimedMessage(const std::string& time, const std::string& text) { LogMessage(time + text); }

void WindowMain::ClearMessages() { ListboxMessages()->DeleteAllRows(); }
