/*
 * Runs the periodic step that resumes a configured application coming to the front and stops the
 * one left behind. Start arms a one-shot timer; Tick does its steps and arms it again. Between
 * ticks the state lives in counter here and in the last process and suspended lists held by App.
 */
#include "engine/EngineCycle.h"

#include <exception>

#include "app/App.h"
#include "app/AppNameList.h"
#include "monitor/WindowMain.h"
#include "platform/Exceptions.h"
#include "platform/Keyboard.h"
#include "platform/MacGlobalIdleTimeMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/TimerControl.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"

namespace EngineCycle {

namespace {
int32_t counter = 0;
constexpr int kCapsLockKey = 0x39;
} // namespace

void Start(WindowMain& main) {
    counter = 0;
    auto timer = main.TimerMain();
    timer->onAction = [&main] { Tick(main); };
    timer->setMode(fw::Timer::ModeSingle);
}

int32_t breatheCounter() { return counter; }

void Tick(WindowMain& main) {
    App& app = App::Instance();
    app.EngineWatchdog();
    if (fw::Keyboard::AsyncKeyDown(kCapsLockKey)) fw::UpdateSystemActivity(1);
    try {
        FrontAppChange(main);
    } catch (const fw::HarnessFailure&) {
        // Caught ahead of std::exception so that it leaves Tick instead of being logged and turned
        // into a quit.
        throw;
    } catch (const std::exception& e) {
        fw::consoleLine(std::string("The front-application step failed: ") + e.what());
        app.Quit(1);
    }
    BreatheCycle(main);
    main.TimerMain()->setMode(fw::Timer::ModeSingle);
}

void FrontAppChange(WindowMain& main) {
    App& app = App::Instance();
    const auto front = ProcessCommands::CurrentFront();
    if (app.lastPID == front.pid) return;
    fw::Shell shell;
    if (AppNameList::Contains(app.suspendedApps, front.name)) {
        shell.Execute(ProcessCommands::ResumeCommand(front.pid));
        app.currentSuspendedApps = AppNameList::Remove(app.currentSuspendedApps, front.name);
    }
    // With Shift held the application left behind is not stopped, and since lastPID moves on
    // below, this function does not consider it again until it has been in front once more.
    if (AppNameList::Contains(app.suspendedApps, app.lastName) && !fw::Keyboard::AsyncShiftKey() &&
        ProcessCommands::MaySuspend(app.lastPID, app.lastName, front.pid)) {
        main.HideSuspendedApp(app.lastName);
        shell.Execute(ProcessCommands::SuspendCommand(app.lastPID));
        app.currentSuspendedApps =
            AppNameList::Append(AppNameList::Remove(app.currentSuspendedApps, app.lastName), app.lastName);
    }
    app.lastPID = front.pid;
    app.lastName = front.name;
}

void BreatheCycle(WindowMain& main) {
    App& app = App::Instance();
    ++counter;
    const bool hiding = app.Pref().GetPrefBoolean(PrefKeys::hideSuspendedApps, PrefDefaults::hideSuspendedApps);
    // The preference is read on each tick: if hiding is turned on at a count of 30, the next tick
    // makes 31, above 20, and breathes at once.
    if (counter <= (hiding ? 20 : 35)) return;
    counter = 0;
    main.doResumeApps();
    if (app.suspendedApps.find(AppNameList::kSeparator) != std::string::npos) main.DoSuspendApps();
}

} // namespace EngineCycle
