/*
 * Reads from the desktop what the process commands are built from, and decides which processes may
 * be stopped. Nothing is cached: each call asks the desktop backend or places a new cursor, so an
 * answer holds only for the moment it was read.
 */
#include "app/RunningProcesses.h"

#include "platform/EventLoop.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"

namespace ProcessCommands {

bool MaySuspend(int32_t pid, const std::string& name, int32_t frontPid) {
    // To kill, 0 or a negative number means a process group, so such an id must not reach the
    // command.
    if (pid <= 0 || name == "Velloran" || name == "VelloranEngine") return false;
    if (pid == fw::desktopBackend().ownProcess()) return false;
    return frontPid == 0 || pid != frontPid;
}

OwnProcesses OwnProcessesNamed(const std::string& processName, bool withDisplay) {
    auto& desktop = fw::desktopBackend();
    OwnProcesses own;
    own.user = desktop.userShortName();
    for (int32_t pid : desktop.userProcessesNamed(processName))
        own.processes.push_back({pid, withDisplay && desktop.onOwnDisplay(pid)});
    return own;
}

void ForEachRunningApplication(const std::function<void(fw::ProcessMBS&)>& visit) {
    fw::ProcessMBS cursor;
    cursor.GetFirstProcess();
    // A cursor that found no application has no positive id, so visit is not called.
    for (bool more = cursor.ProcessID() > 0; more;) {
        visit(cursor);
        more = cursor.GetNextProcess();
        // The system's other tasks get their turn between two applications;
        // no event runs here.
        if (more) fw::eventLoop().yieldFor(-1, 0);
    }
}

FrontProcess CurrentFront() {
    fw::ProcessMBS cursor;
    cursor.GetFrontProcess();
    return {cursor.ProcessID(), cursor.Name()};
}

} // namespace ProcessCommands
