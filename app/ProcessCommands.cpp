/*
 * Builds the signals and shell commands that act on processes but runs none of them; the caller
 * sends or executes what it gets. An empty optional means that there is no command to run.
 */
#include "app/ProcessCommands.h"

#include <signal.h>

#include <cctype>

#include "platform/FolderItem.h"
#include "platform/Text.h"

namespace ProcessCommands {

fw::SignalRequest SuspendCommand(int32_t pid) { return {SIGSTOP, pid, false}; }

fw::SignalRequest ResumeCommand(int32_t pid) { return {SIGCONT, pid, false}; }

std::string ReniceCommand(int32_t pid) { return "/usr/bin/renice 0 " + fw::Str(int64_t(pid)); }

std::optional<std::string> DeniceCommand(const std::string& deniceValue, int32_t pid) {
    // Digits only: a sign is refused, so a negative priority never reaches the command.
    if (deniceValue.empty() || deniceValue.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    int value = 0;
    for (char c : deniceValue) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so a long run of digits cannot overflow; "007" gives 7 and "21"
        // is refused.
        if (value > 20) return std::nullopt;
    }
    return "/usr/bin/renice " + fw::Str(int64_t(value)) + " " + fw::Str(int64_t(pid));
}

std::string SetVisibleCommand(const std::string& name, bool visible) {
    std::string literal;
    for (char c : name) {
        // Escapes for the AppleScript string; ShellQuote below then covers the shell around the
        // whole statement.
        if (c == '\\' || c == '"') literal += '\\';
        literal += c;
    }
    const std::string statement = "tell application \"System Events\" to set visible of application process \"" +
                                  literal + "\" to " + (visible ? "true" : "false");
    return "/usr/bin/osascript -e " + fw::ShellQuote(statement);
}

namespace {
bool plainUserName(const std::string& name) {
    // A leading '-' would make killall read the name as an option.
    if (name.empty() || name.size() > 32 || name[0] == '-' || name[0] == '.') return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-')) return false;
    return true;
}
} // namespace

namespace {
std::optional<std::string> killCommand(const std::vector<int32_t>& pids) {
    if (pids.empty()) return std::nullopt;
    std::string command = "/bin/kill";
    for (int32_t pid : pids) command += " " + fw::Str(int64_t(pid));
    return command;
}
} // namespace

std::optional<std::string> EndOwnProcessesCommand(const std::string& processName, const OwnProcesses& own) {
    // killall selects by name when it runs, so it needs no pids and gives a command even for an
    // empty list. Other user names fall back to the listed pids.
    if (plainUserName(own.user)) return "/usr/bin/killall -u " + own.user + " " + processName;
    std::vector<int32_t> pids;
    for (const auto& p : own.processes) pids.push_back(p.pid);
    return killCommand(pids);
}

DisplayProcessesEnd EndDisplayProcessesCommand(const std::string& processName, const OwnProcesses& own) {
    DisplayProcessesEnd end;
    for (const auto& p : own.processes)
        if (p.onOwnDisplay) end.pids.push_back(p.pid);
    // Equal counts mean that no listed process belongs to another display, so the selection by
    // name may be used. With three listed and two here, only those two pids are named.
    end.command = end.pids.size() == own.processes.size() ? EndOwnProcessesCommand(processName, own)
                                                           : killCommand(end.pids);
    return end;
}

} // namespace ProcessCommands
