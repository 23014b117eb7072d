#include "app/AppNameList.h"

#include <cctype>

#include "platform/EventLoop.h"
#include "platform/FolderItem.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/Text.h"

namespace AppNameList {

namespace {
// The entries of a list, in order, each with the separator that follows it
// ("" for a last entry written without one).
template <class Fn>
void forEachEntry(const std::string& list, Fn&& fn) {
    const std::string sep = kSeparator;
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = list.find(sep, at);
        if (end == std::string::npos) {
            fn(list.substr(at), std::string());
            return;
        }
        fn(list.substr(at, end - at), sep);
        at = end + sep.size();
    }
}
} // namespace

bool Contains(const std::string& list, const std::string& name) {
    if (name.empty() || name.find(kSeparator) != std::string::npos) return false;
    bool found = false;
    forEachEntry(list, [&](const std::string& entry, const std::string&) {
        if (!entry.empty() && fw::EqualsCI(entry, name)) found = true;
    });
    return found;
}

std::string Remove(const std::string& list, const std::string& name) {
    if (name.empty()) return list;
    std::string out;
    forEachEntry(list, [&](const std::string& entry, const std::string& sep) {
        if (!fw::EqualsCI(entry, name)) out += entry + sep;
    });
    return out;
}

std::string Append(const std::string& list, const std::string& name) {
    const std::string sep = kSeparator;
    const bool open = !list.empty() && (list.size() < sep.size() || list.compare(list.size() - sep.size(), sep.size(), sep) != 0);
    return list + (open ? sep : std::string()) + name + sep;
}

std::vector<std::string> Entries(const std::string& list) {
    std::vector<std::string> out;
    forEachEntry(list, [&](const std::string& entry, const std::string&) {
        if (!entry.empty()) out.push_back(entry);
    });
    return out;
}

} // namespace AppNameList

namespace ProcessCommands {

std::string SuspendCommand(int32_t pid) { return "/bin/kill -STOP " + fw::Str(int64_t(pid)); }

std::string ResumeCommand(int32_t pid) { return "/bin/kill -CONT " + fw::Str(int64_t(pid)); }

std::string ReniceCommand(int32_t pid) { return "/usr/bin/renice 0 " + fw::Str(int64_t(pid)); }

std::optional<std::string> DeniceCommand(const std::string& deniceValue, int32_t pid) {
    if (deniceValue.empty() || deniceValue.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    int value = 0;
    for (char c : deniceValue) {
        value = value * 10 + (c - '0');
        if (value > 20) return std::nullopt;
    }
    return "/usr/bin/renice " + fw::Str(int64_t(value)) + " " + fw::Str(int64_t(pid));
}

std::string SetVisibleCommand(const std::string& name, bool visible) {
    std::string literal;
    for (char c : name) {
        if (c == '\\' || c == '"') literal += '\\';
        literal += c;
    }
    const std::string statement = "tell application \"System Events\" to set visible of application process \"" +
                                  literal + "\" to " + (visible ? "true" : "false");
    return "/usr/bin/osascript -e " + fw::ShellQuote(statement);
}

namespace {
bool plainUserName(const std::string& name) {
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

std::optional<std::string> EndOwnProcessesCommand(const std::string& processName) {
    auto& desktop = fw::desktopBackend();
    const std::string user = desktop.userShortName();
    if (plainUserName(user)) return "/usr/bin/killall -u " + user + " " + processName;
    return killCommand(desktop.userProcessesNamed(processName));
}

DisplayProcessesEnd EndDisplayProcessesCommand(const std::string& processName) {
    auto& desktop = fw::desktopBackend();
    const auto all = desktop.userProcessesNamed(processName);
    DisplayProcessesEnd end;
    for (int32_t pid : all)
        if (desktop.onOwnDisplay(pid)) end.pids.push_back(pid);
    end.command = end.pids.size() == all.size() ? EndOwnProcessesCommand(processName) : killCommand(end.pids);
    return end;
}

bool MaySuspend(int32_t pid, const std::string& name, int32_t frontPid) {
    if (pid <= 0 || name == "Velloran" || name == "VelloranEngine") return false;
    if (pid == fw::desktopBackend().ownProcess()) return false;
    return frontPid == 0 || pid != frontPid;
}

void ForEachRunningApplication(const std::function<void(fw::ProcessMBS&)>& visit) {
    fw::ProcessMBS cursor;
    cursor.GetFirstProcess();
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
