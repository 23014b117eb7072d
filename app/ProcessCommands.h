#pragma once
// The commands the application and the engine send to processes: one place,
// so that both send alike. They are built from what they are given: what the
// desktop says of processes is read in RunningProcesses.h.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ShellBackend.h"

namespace ProcessCommands {

// "/bin/kill -STOP <pid>" and "/bin/kill -CONT <pid>", as the requests the
// shell object sends itself; "/usr/bin/renice 0 <pid>".
fw::SignalRequest SuspendCommand(int32_t pid);
fw::SignalRequest ResumeCommand(int32_t pid);
std::string ReniceCommand(int32_t pid);

// "/usr/bin/renice <value> <pid>" when deniceValue is decimal digits alone
// giving 0 to 20 (written in decimal, "020" as 20); nothing otherwise.
std::optional<std::string> DeniceCommand(const std::string& deniceValue, int32_t pid);

// The System Events statement that shows or hides the application process of
// that name, as one shell word for /usr/bin/osascript -e: the name is an
// AppleScript string literal (backslash and double quote escaped) inside a
// single-quoted shell word, so no character of it can end either.
std::string SetVisibleCommand(const std::string& name, bool visible);

// This user's processes of one name, as the end commands need them: the
// user's short name, and each process with whether it runs on this program's
// X display (false where its environment cannot be read).
struct NamedProcess {
    int32_t pid = 0;
    bool onOwnDisplay = false;
};
struct OwnProcesses {
    std::string user;
    std::vector<NamedProcess> processes;
};

// The command that ends this user's processes named processName (the engine,
// the free-memory tool), never another account's: "/usr/bin/killall -u
// <user> <name>" while the user's short name is plain (letters, digits, "_",
// "." and "-", not first); otherwise "/bin/kill" with the pids of own, and
// nothing when there is none.
std::optional<std::string> EndOwnProcessesCommand(const std::string& processName, const OwnProcesses& own);

// The same for this user's processes on this program's X display only (the
// engine: one runs per user and display). While every one of them is on
// this display the command is EndOwnProcessesCommand's; where one runs for
// another display it is "/bin/kill" with the pids of this display's, and
// nothing when there is none. pids: the processes the command ends, for the
// wait after it.
struct DisplayProcessesEnd {
    std::optional<std::string> command;
    std::vector<int32_t> pids;
};
DisplayProcessesEnd EndDisplayProcessesCommand(const std::string& processName, const OwnProcesses& own);

} // namespace ProcessCommands
