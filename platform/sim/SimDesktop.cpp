/*
 * Plays a desktop in memory: a map holds the processes by pid, a vector beside it keeps the order
 * they are listed in, and one pid marks the front process. Requests such as hide, show and quit
 * are recorded before they take effect, so even one for an unknown pid leaves a trace. Stopped
 * processes are remembered by pid and start number together. Dock menus and commands go through
 * the registered listeners, inside EventLoop::dispatch.
 */
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <stdexcept>

#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/EventLoop.h"
#include "platform/MenuMBS.h"

namespace fw::sim {

SimDesktop::SimDesktop() {
    addProcess("Velloran", "/Applications/Velloran.app/Contents/MacOS/Velloran", ownPid_);
    front_ = ownPid_;
}

int32_t SimDesktop::addProcess(const std::string& name, const std::string& path, int32_t pid) {
    // A pid of 0 or less asks for a fresh one. If 500 was already given by hand, the search moves
    // on to 501 and leaves 502 as the next candidate.
    if (pid <= 0) {
        while (procs_.count(nextPid_)) ++nextPid_;
        pid = nextPid_++;
    }
    if (procs_.count(pid)) throw std::logic_error("SimDesktop: pid " + std::to_string(pid) + " already used");
    SimProcess p;
    p.pid = pid;
    p.name = name;
    p.path = path;
    // Start numbers only grow: if a process got 2 and its pid is removed and added again, the
    // newcomer gets 3, so the two can be told apart.
    p.started = ++starts_;
    procs_[pid] = p;
    // The map and this vector must hold the same pids, as the listings look each one up with at(),
    // which throws when it is missing.
    order_.push_back(pid);
    return pid;
}

// The front pid is left alone here; frontProcess falls back to the own process while that pid is
// unknown.
void SimDesktop::removeProcess(int32_t pid) {
    procs_.erase(pid);
    order_.erase(std::remove(order_.begin(), order_.end(), pid), order_.end());
}

StopMemory SimDesktop::rememberStopped(int32_t pid) {
    auto it = procs_.find(pid);
    if (it == procs_.end()) return StopMemory::Gone;
    // Dropping the old entry first keeps one entry per pid and refreshes its start number. With a
    // capacity of 2 and 500 and 501 remembered, adding 502 succeeds if 500 has ended, but gives
    // NoRoom if both still run.
    forgetStopped(pid);
    if (remembered_.size() >= stopMemoryCapacity) {
        // As the Linux guard: those no longer the process kept are let go first.
        remembered_.erase(std::remove_if(remembered_.begin(), remembered_.end(),
                                         [&](auto& r) {
                                             auto p = procs_.find(r.first);
                                             return p == procs_.end() || p->second.started != r.second;
                                         }),
                          remembered_.end());
        if (remembered_.size() >= stopMemoryCapacity) return StopMemory::NoRoom;
    }
    remembered_.emplace_back(pid, it->second.started);
    return StopMemory::Kept;
}

void SimDesktop::forgetStopped(int32_t pid) {
    remembered_.erase(std::remove_if(remembered_.begin(), remembered_.end(), [&](auto& r) { return r.first == pid; }),
                      remembered_.end());
}

std::vector<int32_t> SimDesktop::rememberedStopped() {
    std::vector<int32_t> out;
    for (auto& r : remembered_) out.push_back(r.first);
    return out;
}

void SimDesktop::resumeRemembered() {
    for (auto& [pid, started] : remembered_) {
        auto it = procs_.find(pid);
        // A process that merely reuses the pid has another start number and is not resumed. The
        // list is emptied afterwards either way.
        if (it == procs_.end() || it->second.started != started) continue;
        it->second.suspended = false;
        resumedRemembered.push_back(pid);
    }
    remembered_.clear();
}

SimProcess& SimDesktop::process(int32_t pid) {
    auto it = procs_.find(pid);
    if (it == procs_.end()) throw std::logic_error("SimDesktop: no process " + std::to_string(pid));
    return it->second;
}

int SimDesktop::keepAwakeCount() const {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [](const DesktopRequest& r) { return r.kind == DesktopRequest::KeepAwake; }));
}

std::vector<DesktopProcess> SimDesktop::applications() {
    // Each listing restarts the step count, so the next isRunning hands 0 to onCursorStep.
    steps_ = 0;
    std::vector<DesktopProcess> out;
    for (int32_t pid : order_) {
        const SimProcess& p = procs_.at(pid);
        if ((p.application && display) || pid == ownPid_) out.push_back({p.pid, p.name, p.path});
    }
    return out;
}

std::optional<DesktopProcess> SimDesktop::application(int32_t pid) {
    auto it = procs_.find(pid);
    if (it == procs_.end() || ((!it->second.application || !display) && pid != ownPid_)) return std::nullopt;
    return DesktopProcess{it->second.pid, it->second.name, it->second.path};
}

bool SimDesktop::isRunning(int32_t pid) {
    // The hook runs before the lookup, so a process it removes is reported as not running by this
    // same call.
    if (onCursorStep) onCursorStep(steps_++);
    return procs_.count(pid) != 0;
}

std::vector<int32_t> SimDesktop::userProcessesNamed(const std::string& name) {
    // Called before the walk over order_, which the hook may change by ending a process.
    if (onNamedQuery) onNamedQuery(name);
    std::vector<int32_t> out;
    for (int32_t pid : order_)
        if (procs_.at(pid).name == name && !name.empty()) out.push_back(pid);
    return out;
}

// Nothing is returned both for a process that is gone and for one whose environment cannot be
// read; the caller cannot tell them apart.
std::optional<std::string> SimDesktop::processDisplay(int32_t pid) {
    auto it = procs_.find(pid);
    if (it == procs_.end()) return std::nullopt;
    return it->second.displayName;
}

std::optional<int32_t> SimDesktop::handOverOwner(int32_t pid) {
    auto it = procs_.find(pid);
    if (it == procs_.end()) return std::nullopt;
    return it->second.handOverOwner;
}

int32_t SimDesktop::frontProcess() { return display && procs_.count(front_) ? front_ : ownPid_; }

bool SimDesktop::isVisible(int32_t pid) {
    auto it = procs_.find(pid);
    return it != procs_.end() && it->second.visible;
}

void SimDesktop::hideProcess(int32_t pid) {
    requests.push_back({DesktopRequest::Hide, pid, false, {}});
    if (procs_.count(pid)) procs_[pid].visible = false;
}

void SimDesktop::showProcess(int32_t pid, bool activate) {
    requests.push_back({DesktopRequest::Show, pid, activate, {}});
    // An unknown pid is recorded above but never becomes the front process.
    if (!procs_.count(pid)) return;
    procs_[pid].visible = true;
    if (activate) front_ = pid;
}

// True means that the process existed to receive the request, not that it quit: with
// processesAcceptQuit false it stays and the result is still true.
bool SimDesktop::requestQuit(int32_t pid) {
    requests.push_back({DesktopRequest::Quit, pid, false, {}});
    if (!procs_.count(pid)) return false;
    if (processesAcceptQuit) removeProcess(pid);
    return true;
}

bool SimDesktop::ownFrontmost() { return frontProcess() == ownPid_; }

void SimDesktop::setOwnFrontmost(bool front) {
    requests.push_back({DesktopRequest::SetFrontmost, ownPid_, front, {}});
    // Passing false is only recorded; the front process does not change.
    if (front) front_ = ownPid_;
}

void SimDesktop::keepAwake() {
    requests.push_back({DesktopRequest::KeepAwake, 0, false, {}});
    idleNanos = 0;
}

void SimDesktop::createApplicationMarker(const std::string& windowClass) {
    requests.push_back({DesktopRequest::Marker, ownPid_, false, windowClass});
}

// Listeners are held as plain pointers, each at most once, so one must be taken off the list
// before it is destroyed.
void SimDesktop::listenApplicationEvents(CarbonApplicationEventsMBS& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) listeners_.push_back(&listener);
}

void SimDesktop::stopApplicationEvents(CarbonApplicationEventsMBS& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void SimDesktop::setDockBadge(const std::string& label) {
    dockBadge = label;
    ++dockBadgeSets;
}

std::vector<SimDesktop::DockMenuItem> SimDesktop::openDockMenu() {
    std::vector<DockMenuItem> items;
    // A handler may add or remove listeners, so the loop walks a copy and checks each pointer
    // against the live list before using it. One added meanwhile is not asked in this round.
    for (CarbonApplicationEventsMBS* l : std::vector<CarbonApplicationEventsMBS*>(listeners_)) {
        if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue; // gone meanwhile
        int32_t handle = 0;
        EventLoop::dispatch("Dock menu request", [&] { handle = l->ApplicationGetDockTileMenu(); });
        // Read at once, as the Dock does: the menu may be replaced later.
        if (const MenuMBS* menu = MenuMBS::FromHandle(handle)) {
            // Menu items count from 1. The first listener whose handle leads to a menu settles the
            // answer, even if that menu is empty.
            for (int i = 1; i <= menu->CountItems(); ++i) items.push_back({menu->ItemText(i), menu->CommandID(i)});
            break;
        }
    }
    return items;
}

bool SimDesktop::sendCommand(int32_t command) {
    bool handled = false;
    for (CarbonApplicationEventsMBS* l : std::vector<CarbonApplicationEventsMBS*>(listeners_)) {
        if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue; // gone meanwhile
        EventLoop::dispatch("Dock command", [&] { handled = l->ProcessCommand(0, command, 0, 0); });
        // The first listener that handles the command ends the round; later ones do not see it.
        if (handled) break;
    }
    return handled;
}

// With several items of the same text the first one counts. Its command is offered to the
// listeners from the start of the list, not just to the one that supplied the menu, and the result
// is false too when none handles it.
bool SimDesktop::chooseDockMenuItem(const std::string& text) {
    for (const DockMenuItem& item : openDockMenu())
        if (item.text == text) return sendCommand(item.command);
    return false;
}

} // namespace fw::sim
