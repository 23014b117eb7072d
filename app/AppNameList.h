#pragma once
// What the application and the engine share about the lists of applications
// and the commands they send to processes: one place, so that both decide
// alike who is listed and who may be stopped.
//
// An AppNameList is a text of application names, each followed by "<|>"
// ("Safari<|>Mail<|>"). A name is listed only as a whole entry: "Mail" is not
// in "Mailplane<|>", so an application nobody configured is never stopped or
// left alone because its name happens to be part of another.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fw {
class ProcessMBS;
}

namespace AppNameList {

inline constexpr const char* kSeparator = "<|>";

// Whether name equals, ignoring letter case, a non-empty entry of list (the
// text after the last separator counts as an entry too, so "Notes" without its
// separator still names Notes). An empty name, or one holding the separator,
// is in no list.
bool Contains(const std::string& list, const std::string& name);

// The list without every entry equal to name (ignoring letter case); the
// other entries keep their order and separators.
std::string Remove(const std::string& list, const std::string& name);

// The list with name and its separator added at the end. A last entry
// stored without its separator gets one first, so that it keeps its name.
std::string Append(const std::string& list, const std::string& name);

// The non-empty entries of the list, in order (the last one too when it has
// no separator): every name the list holds.
std::vector<std::string> Entries(const std::string& list);

} // namespace AppNameList

namespace ProcessCommands {

// "/bin/kill -STOP <pid>", "/bin/kill -CONT <pid>", "/usr/bin/renice 0 <pid>".
std::string SuspendCommand(int32_t pid);
std::string ResumeCommand(int32_t pid);
std::string ReniceCommand(int32_t pid);

// "/usr/bin/renice <value> <pid>" when deniceValue is decimal digits alone
// giving 0 to 20 (written in decimal, "020" as 20); nothing otherwise.
std::optional<std::string> DeniceCommand(const std::string& deniceValue, int32_t pid);

// The System Events statement that shows or hides the application process of
// that name, as one shell word for /usr/bin/osascript -e: the name is an
// AppleScript string literal (backslash and double quote escaped) inside a
// single-quoted shell word, so no character of it can end either.
std::string SetVisibleCommand(const std::string& name, bool visible);

// The command that ends this user's processes named processName (the engine,
// the free-memory tool), never another account's: "/usr/bin/killall -u
// <user> <name>" while the user's short name is plain (letters, digits, "_",
// "." and "-", not first); otherwise "/bin/kill" with the pids this user's
// processes of that name have, and nothing when there is none.
std::optional<std::string> EndOwnProcessesCommand(const std::string& processName);

// The same for this user's processes on this program's X display only (the
// engine: one runs per user and display). While every one of them is on
// this display the command is EndOwnProcessesCommand's; where one runs for
// another display (or its environment cannot be read) it is "/bin/kill" with
// the pids of this display's, and nothing when there is none. pids: the
// processes the command ends, for the wait after it.
struct DisplayProcessesEnd {
    std::optional<std::string> command;
    std::vector<int32_t> pids;
};
DisplayProcessesEnd EndDisplayProcessesCommand(const std::string& processName);

// Whether the SuspendCommand may go to this process: never to the program's
// own process, to one named exactly "Velloran" or "VelloranEngine", nor, when
// frontPid is not 0, to the front process. Stopping any of them would freeze
// the program, its engine or the application the user is working in.
bool MaySuspend(int32_t pid, const std::string& name, int32_t frontPid);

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
