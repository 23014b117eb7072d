#include "app/EngineKeeper.h"

#include <algorithm>
#include <optional>

#include "app/App.h"
#include "app/AppNameList.h"
#include "app/ProcessCommands.h"
#include "app/RunningProcesses.h"
#include "monitor/WindowMain.h"
#include "platform/Date.h"
#include "platform/EventLoop.h"
#include "platform/FolderItem.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/StoppedProcesses.h"
#include "platform/SystemBackend.h"
#include "platform/Text.h"
#include "platform/Timer.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"

namespace {

// How long a stopped engine gets to end once continued, before the kill.
constexpr int kContinuedWaitMillis = 1000;

std::string pidList(const std::vector<int32_t>& pids) {
    std::string out;
    for (int32_t pid : pids) out += (out.empty() ? "" : " ") + fw::Str(int64_t(pid));
    return out;
}

} // namespace

EngineKeeper::EngineKeeper(App& app) : app_(app) {}

EngineKeeper::~EngineKeeper() {
    if (watch_) watch_->setMode(fw::Timer::ModeOff);
}

template <class Done>
bool EngineKeeper::waitUntil(Done done, int millis) {
    auto& loop = fw::eventLoop();
    const int64_t deadline = loop.nowMicros() + int64_t(millis) * 1000;
    bool finished = done();
    while (!finished && loop.nowMicros() < deadline) {
        loop.yieldFor(-1, 10000);
        finished = done();
    }
    return finished;
}

void EngineKeeper::launch() {
    // One engine per copy: a start that comes while one of ours still runs
    // (a start from an event handled while a stop waited) hands that one
    // over first, rather than leaving it unwatched beside the new one.
    if (pid_ != 0) stop();
    app_.Pref().SetPrefString(PrefKeys::currentSuspendedApps, app_.currentSuspendedApps);
    app_.Pref().WritePrefFile();
    pid_ = fw::BundleResourceFolderMBS().Child("Parts").Child("VelloranEngine.app").Launch(true);
    adopted_ = 0;
    lost_ = false;
    startedMicros_ = fw::eventLoop().nowMicros();
    if (!watch_) {
        watch_ = std::make_shared<fw::Timer>();
        watch_->setPeriod(App::kEngineWatchMillis);
        watch_->onAction = [this] { watch(); };
    }
    if (watch_->Mode() != fw::Timer::ModeMultiple) watch_->setMode(fw::Timer::ModeMultiple);
}

void EngineKeeper::keepWhatTheEngineHolds() {
    // The engine stops the configured applications the user leaves and keeps
    // those it was handed: any of them may be stopped now. Kept here before
    // the engine lets go, so that no moment passes with nobody to resume them.
    ProcessCommands::ForEachRunningApplication([&](fw::ProcessMBS& p) {
        const std::string name = p.Name();
        if ((AppNameList::Contains(app_.currentSuspendedApps, name) || AppNameList::Contains(app_.suspendedApps, name)) &&
            ProcessCommands::MaySuspend(p.ProcessID(), name, 0))
            fw::RememberStopped(p.ProcessID());
    });
}

void EngineKeeper::stop() {
    if (watch_) watch_->setMode(fw::Timer::ModeOff);
    const int32_t pid = pid_;
    pid_ = 0;
    adopted_ = 0;
    lost_ = false;
    auto& system = fw::systemBackend();
    if (pid == 0 || !system.launchedRunning(pid)) return;
    keepWhatTheEngineHolds();
    if (!system.signalLaunched(pid, fw::LaunchedSignal::HandOver)) return;
    const auto gone = [&] { return !system.launchedRunning(pid); };
    if (waitUntil(gone, App::kEngineStopWaitMillis)) return;
    // A stopped engine acts on nothing; it would keep the engine's name, and
    // every engine started after it would end at once. What it kept is ours
    // already, so it may end without its own resume.
    fw::consoleLine("The Velloran Engine (" + fw::Str(int64_t(pid)) + ") did not end when asked: it is killed");
    system.signalLaunched(pid, fw::LaunchedSignal::Continue);
    system.signalLaunched(pid, fw::LaunchedSignal::Kill);
    waitUntil(gone, kContinuedWaitMillis);
}

void EngineKeeper::endLeftovers() {
    auto& desktop = fw::desktopBackend();
    // Left over: an engine whose Velloran has gone. One that another copy of
    // Velloran on this display started and still owns is that copy's to end.
    auto engines = ProcessCommands::OwnProcessesNamed(kEngineProcessName, true);
    std::optional<std::vector<int32_t>> owners;
    for (auto& engine : engines.processes) {
        const auto owner = engine.onOwnDisplay ? desktop.handOverOwner(engine.pid) : std::nullopt;
        if (!owner || *owner == desktop.ownProcess()) continue;
        if (!owners) owners = desktop.userProcessesNamed(kApplicationProcessName);
        if (std::find(owners->begin(), owners->end(), *owner) != owners->end()) engine.onOwnDisplay = false;
    }
    fw::Shell shell;
    const auto end = ProcessCommands::EndDisplayProcessesCommand(kEngineProcessName, engines);
    if (end.command) shell.Execute(*end.command);
    // The command does not wait for them to end: an engine started while
    // one still runs would find the engine's name taken.
    const auto remaining = [&] {
        const auto running = desktop.userProcessesNamed(kEngineProcessName);
        std::vector<int32_t> left;
        for (int32_t pid : end.pids)
            if (std::find(running.begin(), running.end(), pid) != running.end()) left.push_back(pid);
        return left;
    };
    if (waitUntil([&] { return remaining().empty(); }, App::kEngineStopWaitMillis)) return;
    // Stopped ones take the end signal once continued, and resume what
    // they kept as they go; what does not go even then is killed.
    shell.Execute("/bin/kill -CONT " + pidList(remaining()));
    if (waitUntil([&] { return remaining().empty(); }, kContinuedWaitMillis)) return;
    const auto left = remaining();
    fw::consoleLine("Velloran Engine left over (" + pidList(left) + ") did not end: it is killed");
    shell.Execute("/bin/kill -KILL " + pidList(left));
}

std::vector<int32_t> EngineKeeper::otherEnginesHere() {
    auto& desktop = fw::desktopBackend();
    std::vector<int32_t> out;
    for (int32_t pid : desktop.userProcessesNamed(kEngineProcessName))
        if (pid != pid_ && desktop.onOwnDisplay(pid)) out.push_back(pid);
    return out;
}

void EngineKeeper::watch() {
    if (pid_ != 0 && !fw::systemBackend().launchedRunning(pid_)) {
        pid_ = 0;
        lost_ = true;
    }
    if (adopted_ != 0 && !fw::desktopBackend().isRunning(adopted_)) {
        adopted_ = 0;
        lost_ = true;
    }
    if (!lost_) return;
    if (app_.VelloranEngineIsNeeded != 1) {
        lost_ = false;
        watch_->setMode(fw::Timer::ModeOff);
        return;
    }
    // The quit resumes everything itself; a quit refused watches again.
    if (app_.quitBegun() || app_.quitPending()) return;
    // Without a display the engine sees no application and ends at once:
    // none is started again until one is there.
    if (!fw::desktopBackend().hasDisplay()) return;
    if (fw::eventLoop().nowMicros() - startedMicros_ < int64_t(App::kEngineRestartMillis) * 1000) return;
    lost_ = false;
    // One that ended because another engine holds the engine's name for
    // this display did not fail: that engine does the work, and is looked
    // after in place of ours. Ending it instead would have its own
    // application replace it in turn.
    if (const auto others = otherEnginesHere(); !others.empty()) {
        adopted_ = others.front();
        fw::consoleLine("Another Velloran Engine (" + fw::Str(int64_t(adopted_)) +
                        ") runs for this display: it is left to keep the applications");
        return;
    }
    auto main = WindowMain::Instance();
    main->LogTimedMessage(fw::Date().ShortTime(), " Velloran Engine ended unexpectedly, restarting it");
    // What it stopped runs again, as its own end would have left it; the new
    // engine stops each one again as the user leaves it.
    app_.currentSuspendedApps.clear();
    main->doResumeApps();
}

void EngineKeeper::quitBegins() {
    if (watch_) watch_->setMode(fw::Timer::ModeOff);
}

void EngineKeeper::quitRefused() {
    if (watch_ && app_.VelloranEngineIsNeeded == 1) watch_->setMode(fw::Timer::ModeMultiple);
}
