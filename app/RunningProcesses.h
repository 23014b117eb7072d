#pragma once
// What the commands to processes are built from, read from the desktop: the
// running applications, the front one, this user's processes of a name, and
// who may be stopped (the application and the engine decide alike).
#include <cstdint>
#include <functional>
#include <string>

#include "app/ProcessCommands.h"

namespace fw {
class ProcessMBS;
}

namespace ProcessCommands {

// Whether the SuspendCommand may go to this process: never to the program's
// own process, to one named exactly "Velloran" or "VelloranEngine", nor, when
// frontPid is not 0, to the front process. Stopping any of them would freeze
// the program, its engine or the application the user is working in.
bool MaySuspend(int32_t pid, const std::string& name, int32_t frontPid);

// This user's processes named processName as the desktop lists them now;
// their display is looked at only withDisplay.
OwnProcesses OwnProcessesNamed(const std::string& processName, bool withDisplay);

// Walks a fresh process cursor from the first running application to the
// last, calling visit for each; between two applications it yields to the
// system without handling events.
void ForEachRunningApplication(const std::function<void(fw::ProcessMBS&)>& visit);

// The front application as a cursor placed with GetFrontProcess sees it now.
struct FrontProcess {
    int32_t pid = 0;
    std::string name;
};
FrontProcess CurrentFront();

} // namespace ProcessCommands
