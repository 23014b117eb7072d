/*
 * Walks a copied list of applications, keeping a separate copy of the entry the cursor stands on.
 * GetFirstProcess takes the list and GetNextProcess uses it up, while placeOn drops it for a
 * single process. Visibility and quitting go by the stored id and ask the desktop backend afresh.
 */
#include "platform/ProcessMBS.h"

#include "platform/Services.h"

namespace fw {

void ProcessMBS::GetFirstProcess() {
    walk_ = desktopBackend().applications();
    next_ = 0;
    current_ = {};
    GetNextProcess();
}

bool ProcessMBS::GetNextProcess() {
    auto& desktop = desktopBackend();
    while (next_ < walk_.size()) {
        // The index moves on before the check, so no entry is visited twice: with ids 10, 20 and
        // 30 where 20 has ended, the walk gives 10, 30, then false.
        DesktopProcess& p = walk_[next_++];
        if (!desktop.isRunning(p.pid)) continue; // ended since the snapshot
        current_ = std::move(p);
        return true;
    }
    current_ = {};
    return false;
}

void ProcessMBS::placeOn(int32_t pid) {
    // Without a list, a following GetNextProcess returns false and empties the cursor.
    walk_.clear();
    next_ = 0;
    auto& desktop = desktopBackend();
    auto found = desktop.application(pid);
    if (!found) found = desktop.application(desktop.ownProcess());
    current_ = found ? *found : DesktopProcess{};
}

void ProcessMBS::GetFrontProcess() { placeOn(desktopBackend().frontProcess()); }

void ProcessMBS::GetCurrentProcess() { placeOn(desktopBackend().ownProcess()); }

bool ProcessMBS::Visible() const {
    if (current_.pid <= 0) return false;
    return desktopBackend().isVisible(current_.pid);
}

void ProcessMBS::setVisible(bool visible) {
    if (current_.pid <= 0) return;
    auto& desktop = desktopBackend();
    if (visible)
        desktop.showProcess(current_.pid, true);
    else
        desktop.hideProcess(current_.pid);
}

int32_t ProcessMBS::QuitProcess() {
    if (current_.pid <= 0) return procNotFound;
    auto& desktop = desktopBackend();
    if (current_.pid == desktop.ownProcess()) return desktop.requestOwnQuit() ? noErr : procNotFound;
    if (!desktop.isRunning(current_.pid)) return procNotFound;
    return desktop.requestQuit(current_.pid) ? noErr : procNotFound;
}

bool ProcessIsRunning(int32_t pid) { return pid > 0 && desktopBackend().isRunning(pid); }

} // namespace fw
